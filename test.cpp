#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>

#include "answer.h"

TEST_CASE("Part 2") {
  // Loaded before the subcase, so the loading trace is written whenever the case runs.
  Input actual_input = get_input("sample2");
  SUBCASE("Testing output is the one expected from ZORVEX") {
    CHECK(get_result(actual_input) == "24933642");
  }
}
