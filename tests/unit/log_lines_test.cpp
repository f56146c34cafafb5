// Unit tests of the line syntax (log_lines.*) as the interpreter asks it. The
// reading and parsing of lines are checked against std::getline and formatted
// extraction by tests/parse_diff.cpp.
#include <doctest/doctest.h>

#include "answer.h"

TEST_CASE("listing-line predicates") {
  struct Row {
    const char* line;
    bool dir;
    bool command;
  };
  const Row rows[] = {
      {"dir a", true, false},   {"dir", true, false}, {"dirx", true, false},
      {"di", false, false},     {"", false, false},   {"Dir a", false, false},
      {"$ ls", false, true},    {"$", false, true},   {" $ ls", false, false},
      {"12 dir", false, false},
  };
  for (const Row& r : rows) {
    CAPTURE(r.line);
    CHECK(is_dir(r.line) == r.dir);
    CHECK(is_command(r.line) == r.command);
  }
}
