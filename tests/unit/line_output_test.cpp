// Unit tests of line output (line_output.*): the parts a line takes, the digits of
// a number, lines across the line buffer's end, one write a line on standard
// output, and what a failed or failing stream does to a line and to the run.
#include "line_output.h"

#include <doctest/doctest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "answer.h"
#include "fixtures.h"

namespace {

// Whether write_line takes a part of this type: texts and unsigned 32-bit numbers
// only, and nothing that merely converts to one.
template <typename Part, typename = void>
struct Writable : std::false_type {};
template <typename Part>
struct Writable<Part, std::void_t<decltype(write_line(std::declval<std::ostream&>(),
                                                      std::declval<const Part&>()))>>
    : std::true_type {};
template <typename... Parts>
constexpr bool all_writable = (Writable<Parts>::value && ...);
template <typename... Parts>
constexpr bool none_writable = !(Writable<Parts>::value || ...);
static_assert(all_writable<std::uint32_t, char[4], const char*, std::string, std::string_view>);
static_assert(none_writable<char, bool, int, std::int64_t, std::uint64_t, std::uint16_t>);
// On a 32-bit target std::size_t is std::uint32_t, and so a number of the line.
static_assert(std::is_same_v<std::size_t, std::uint32_t> || none_writable<std::size_t>);

std::string file_line(const File& f) {
  return "  - " + f.name + " (file, size=" + std::to_string(f.size) + ")\n";
}

// Takes the first `room` bytes written to it and refuses the rest, like a full disk.
struct FillingBuf : std::streambuf {
  std::string text;
  std::size_t room;
  int tries_when_full = 0;  // writes offered once nothing more fitted
  explicit FillingBuf(std::size_t bytes) : room(bytes) {}
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (text.size() == room) ++tries_when_full;
    const std::size_t taken = std::min(room - text.size(), static_cast<std::size_t>(n));
    text.append(s, taken);
    return static_cast<std::streamsize>(taken);
  }
  int_type overflow(int_type c) override {
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_CASE("sizes in a listing are the decimal digits of the value") {
  // Every value below a million (every digit at each of the low places), then the
  // powers of ten with their neighbours and the widest values.
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = 0; v < 1000000; ++v) values.push_back(v);
  for (std::uint64_t p = 10; p <= 1000000000; p *= 10) {
    for (const std::uint64_t v : {p - 1, p, p + 1}) values.push_back(static_cast<std::uint32_t>(v));
  }
  for (const std::uint32_t v : {2147483647u, 2147483648u, 4294967294u, 4294967295u}) {
    values.push_back(v);
  }
  constexpr std::size_t kPerListing = 100000;
  for (std::size_t first = 0; first < values.size(); first += kPerListing) {
    Dir d(nullptr, "n");
    std::string expected = "- n (dir)\n";
    for (std::size_t i = first; i < values.size() && i < first + kPerListing; ++i) {
      d.files.push_back({values[i], "f"});
      expected += file_line(d.files.back());
    }
    CAPTURE(values[first]);
    CHECK(listing(d) == expected);
  }
}

TEST_CASE("listing lines of every length across the line buffer's end") {
  // Ten-digit sizes fill the room a line reserves for its number, so a line takes
  // all the room it asked for: the longest that is assembled in the line buffer
  // fills it exactly (the sanitizer build sees a single byte written past it),
  // and the next goes out from its parts.
  Dir d(nullptr, "lengths");
  std::string expected = "- lengths (dir)\n";
  const std::size_t fixed = file_line({4000000000u, ""}).size();
  for (std::size_t length = kLineBufferBytes - 3; length <= kLineBufferBytes + 3; ++length) {
    d.files.push_back({4000000000u, std::string(length - fixed, 'x')});
    expected += file_line(d.files.back());
  }
  for (std::size_t length = 200; length <= 600; ++length) {
    d.files.push_back({4000000000u, std::string(length - fixed, 'y')});
    expected += file_line(d.files.back());
  }
  CHECK(listing(d) == expected);
}

TEST_CASE("a line longer than the line buffer reaches standard output in one write") {
  // A socket of packets takes each write as one message.
  int ends[2];
  REQUIRE(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) == 0);
  const int big = 1 << 20;
  setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  std::cout.flush();
  const int saved = dup(STDOUT_FILENO);
  REQUIRE(dup2(ends[0], STDOUT_FILENO) == STDOUT_FILENO);
  close(ends[0]);

  const std::string name(kLineBufferBytes, 'n');
  std::cout << "held ";  // text of the framework's, still held
  write_line(std::cout, "a ", name, " of ", 4294967295u);
  write_line(std::cout, name);

  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::vector<std::string> messages;
  std::vector<char> room(3 * kLineBufferBytes);
  for (;;) {
    const ssize_t got = recv(ends[1], room.data(), room.size(), MSG_DONTWAIT);
    if (got <= 0) break;
    messages.emplace_back(room.data(), static_cast<std::size_t>(got));
  }
  close(ends[1]);
  REQUIRE(messages.size() == 2);
  CHECK(messages[0] == "held a " + name + " of 4294967295\n");
  CHECK(messages[1] == name + "\n");
}

TEST_CASE("a listing into a failed stream writes nothing and keeps the failure") {
  DocsTree t;
  std::ostringstream out;
  out.setstate(std::ios_base::failbit);
  out << *t.root;
  CHECK(out.str().empty());
  CHECK(out.fail());
}

TEST_CASE("a stream that fails during a listing keeps the failure and is not written again") {
  DocsTree t;
  const std::string full = listing(*t.root);
  for (const std::size_t room :
       {std::size_t{0}, std::size_t{10}, std::size_t{40}, full.size() - 1}) {
    CAPTURE(room);
    FillingBuf sink(room);
    std::ostream out(&sink);
    out << *t.root;
    CHECK(out.bad());
    CHECK(sink.text == full.substr(0, room));
    CHECK(sink.tries_when_full <= 1);  // the line that met the end, and nothing after it
  }
}

TEST_CASE("standard output passes on every byte, however it is written") {
  // As the framework writes, between the trace's own lines: single characters and
  // short texts past the stream buffer's capacity, and one write larger than it.
  const TempFile sink;
  const std::string& path = sink.path;
  std::cout.flush();
  const int saved = dup(STDOUT_FILENO);
  const int file = open(path.c_str(), O_WRONLY | O_TRUNC);
  REQUIRE(saved >= 0);
  REQUIRE(file >= 0);
  REQUIRE(dup2(file, STDOUT_FILENO) == STDOUT_FILENO);
  close(file);

  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    std::cout.put(c);
    expected += c;
  }
  write_line(std::cout, "a trace line after ", 5000u, " characters");
  expected += "a trace line after 5000 characters\n";
  for (int i = 0; i < 3000; ++i) {
    std::cout << "<" << i << ">";
    expected += "<" + std::to_string(i) + ">";
  }
  const std::string large(10000, 'L');
  std::cout << large;
  expected += large;
  write_line(std::cout, "the last line");
  expected += "the last line\n";
  std::cout << large << std::flush;
  expected += large;

  dup2(saved, STDOUT_FILENO);
  close(saved);
  const std::string written = read_file(path);
  CHECK(written.size() == expected.size());
  CHECK(written == expected);
}

TEST_CASE(
    "a line on standard output waits for the stream tied to it, and a failed one ends the run") {
  // A stream whose flush writes a mark to standard output itself.
  struct MarkOnFlush : std::streambuf {
    int sync() override { return write(STDOUT_FILENO, "[tied]", 6) == 6 ? 0 : -1; }
  };
  const ChildRun tied = run_in_child([] {
    MarkOnFlush mark;
    std::ostream other(&mark);
    std::cout.tie(&other);
    write_line(std::cout, "after the tie");
    std::cout.tie(nullptr);
    write_line(std::cout, "untied");
  });
  CHECK(tied.status == 0);
  CHECK(tied.out == "[tied]after the tie\nuntied\n");
  CHECK(tied.err.empty());

  const ChildRun failed = run_in_child([] {
    std::cout.setstate(std::ios_base::failbit);
    write_line(std::cout, "never written");
  });
  CHECK(failed.status == 1);
  CHECK(failed.out.empty());
  CHECK(failed.err == "cannot write the trace to standard output: the stream had failed\n");
}

TEST_CASE("a character array in a line is its text up to the first NUL") {
  char filled[32] = "abc";  // room beyond the text, all of it NUL
  std::ostringstream out;
  write_line(out, filled, "|", std::string("n\0ul", 4));
  CHECK(out.str() == std::string("abc|n\0ul\n", 9));
}

TEST_CASE("a line on a stream whose flush fails leaves the stream bad") {
  struct FailingSync : std::stringbuf {
    int sync() override { return -1; }
  };
  FailingSync buf;
  std::ostream out(&buf);
  write_line(out, "kept");
  CHECK(buf.str() == "kept\n");
  CHECK(out.bad());
}

TEST_CASE("at exit, a failed standard output fails the run, and another stream does not") {
  const ChildRun failed = run_in_child([] {
    std::cout.setstate(std::ios_base::failbit);
    std::exit(0);
  });
  CHECK(failed.status == 1);
  CHECK(failed.out.empty());
  CHECK(failed.err == "cannot write the trace to standard output: the stream had failed\n");

  const ChildRun elsewhere = run_in_child([] {
    static std::stringbuf other;
    std::cout.rdbuf(&other);
    std::cout.setstate(std::ios_base::failbit);
    std::exit(0);
  });
  CHECK(elsewhere.status == 0);
  CHECK(elsewhere.err.empty());
}
