// Output lines: each assembled in one buffer and written whole with one write, and
// what happens when standard output or standard error cannot take one.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <ostream>
#include <string_view>
#include <vector>

// Every output line is assembled here first, so that it reaches its destination
// whole and at once. Grown on demand, never shrunk.
struct LineBuffer {
  std::vector<char> bytes = std::vector<char>(256);

  // Room for at least `size` bytes.
  char* room(std::size_t size) {
    if (size > bytes.size()) bytes.resize(std::max(size, 2 * bytes.size()));
    return bytes.data();
  }
};

inline LineBuffer line_buffer;

// Copies `size` bytes, from one to two words' worth, as two words that may overlap.
template <typename Word>
void copy_ends(char* to, const char* from, std::size_t size) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
}

// Copies a few bytes without a call: most parts of a line are short.
inline char* put_bytes(char* to, const char* from, std::size_t size) {
  if (size > 16) {
    std::memcpy(to, from, size);
  } else if (size >= 8) {
    copy_ends<std::uint64_t>(to, from, size);
  } else if (size >= 4) {
    copy_ends<std::uint32_t>(to, from, size);
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
  return to + size;
}

// The most bytes a part can take, and the part written at `to`. A character array
// is a string literal, whose length is known without looking for its end.
template <std::size_t N>
constexpr std::size_t most_bytes(const char (&/*literal*/)[N]) {
  return N - 1;
}
inline std::size_t most_bytes(std::string_view part) { return part.size(); }
inline std::size_t most_bytes(std::uint32_t /*value*/) {
  return std::numeric_limits<std::uint32_t>::digits10 + 1;
}
template <std::size_t N>
char* put_part(char* to, const char (&literal)[N]) {
  return put_bytes(to, literal, N - 1);
}
inline char* put_part(char* to, std::string_view part) {
  return put_bytes(to, part.data(), part.size());
}
// Decimal digits, two at a time from the last.
inline char* put_part(char* to, std::uint32_t value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[std::numeric_limits<std::uint32_t>::digits10 + 1];
  char* const last = digits + sizeof digits;
  char* first = last;
  while (value >= 100) {
    first -= 2;
    std::memcpy(first, kPairs + std::size_t{2} * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    first -= 2;
    std::memcpy(first, kPairs + std::size_t{2} * value, 2);
  } else {
    *--first = static_cast<char>('0' + value);
  }
  return put_bytes(to, first, static_cast<std::size_t>(last - first));
}

// Where standard output stands, for the fast path of write_line: the buffer that
// std::cout writes through once the standard streams are set up, and how many
// bytes that buffer holds, which must go out before the next line.
struct StandardOutput {
  std::streambuf* buffer = nullptr;
  std::size_t held = 0;
};

inline StandardOutput standard_output;

// Completes a line on standard output after a write that did not take all of it,
// or stops the process as flush_line does.
void finish_standard_output_line(const char* data, std::size_t size, ssize_t written);

// Writes one assembled line to `out` and flushes it.
// - On standard output, the line goes out in one write(2) after whatever the
//   stream still holds. If it cannot be written (a full disk, a closed descriptor,
//   a vanished reader with SIGPIPE ignored, a stream already failed, ...), the
//   process reports that on standard error and ends at once with status 1.
// - On standard error, a failure is let go: the stream goes bad and nothing else changes.
// - On any other stream, what write() then flush() do: a stream that is not good
//   writes nothing, and a failure sets its badbit.
// Writes that would block wait until the descriptor takes them.
void flush_line(std::ostream& out, const char* data, std::size_t size);

// Assembles the parts (texts and unsigned numbers) and a line feed into one line,
// then writes it: in the common case straight to standard output, as flush_line
// would, and otherwise with flush_line.
template <typename... Parts>
void write_line(std::ostream& out, const Parts&... parts) {
  char* const start = line_buffer.room((std::size_t{1} + ... + most_bytes(parts)));
  char* at = start;
  ((at = put_part(at, parts)), ...);
  *at++ = '\n';
  const auto size = static_cast<std::size_t>(at - start);
  // The common case, a trace line on a good standard output that holds nothing of
  // its own, costs one write(2) and these few tests.
  if (&out == &std::cout && standard_output.held == 0 &&
      std::cout.rdbuf() == standard_output.buffer &&
      std::cout.rdstate() == std::ios_base::goodbit && std::cout.tie() == nullptr) {
    const ssize_t written = ::write(STDOUT_FILENO, start, size);
    if (written != static_cast<ssize_t>(size)) finish_standard_output_line(start, size, written);
    return;
  }
  flush_line(out, start, size);
}
