// Unit tests of the line syntax (log_lines.*) as the interpreter asks it, and of
// the data file's stream on a descriptor that would block. The reading and parsing of lines are
// checked against std::getline and formatted extraction by tests/parse_diff.cpp.
#include "log_lines.h"

#include <doctest/doctest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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

// The state letter of process `pid` in /proc/PID/stat ('S': asleep), or 0.
static char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  return text[close + 2];
}

TEST_CASE("the data file's stream waits on a descriptor that would block") {
  // Standard input may come non-blocking from another program. A read that would
  // block is waited on: the writer here writes only once the reader sleeps, which
  // a reader that took the would-block for a failure never does.
  int ends[2];
  REQUIRE(pipe(ends) == 0);
  REQUIRE(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK) == 0);
  const pid_t reader = getpid();
  const pid_t writer = fork();
  REQUIRE(writer >= 0);
  if (writer == 0) {
    close(ends[0]);
    for (int i = 0; i < 6000 && process_state(reader) != 'S'; ++i) usleep(10000);
    const char text[] = "first\nsecond";
    _exit(write(ends[1], text, sizeof text - 1) == sizeof text - 1 ? 0 : 1);
  }
  close(ends[1]);
  std::vector<std::string> got;
  {
    LogFile log(ends[0]);
    LineReader lines(log.stream);
    for (std::string_view line; lines.next(line);) got.emplace_back(line);
    CHECK(log.buffer.read_error() == 0);
  }
  int status = 0;
  REQUIRE(waitpid(writer, &status, 0) == writer);
  CHECK(WIFEXITED(status));
  CHECK(got == std::vector<std::string>{"first", "second"});
}
