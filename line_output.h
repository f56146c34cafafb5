// Output lines: each assembled in one buffer and written whole with one write, and
// what happens when standard output or standard error cannot take one.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <ostream>
#include <string_view>
#include <type_traits>
#include <vector>

// What a line is made of: texts (literals, std::string, std::string_view) and
// unsigned 32-bit numbers. Nothing that merely converts to a number is one: a
// char, a signed number or a wider integer would be printed as something else.
template <typename Part>
inline constexpr bool is_line_part =
    std::is_same_v<Part, std::uint32_t> || std::is_convertible_v<const Part&, std::string_view>;

// A line of up to this many bytes is assembled here first, so that it reaches its
// destination whole and at once; a longer one goes out from its parts where they
// lie, in one writev(2), so that no line is ever copied whole (a long name would
// otherwise take a second buffer of its size, which then stayed).
inline constexpr std::size_t kLineBufferBytes = std::size_t{1} << 16;
inline char line_buffer[kLineBufferBytes];

// The most bytes a part can take, and the part written at `to`. A character array
// is text up to its first NUL, as any C string: for a literal the compiler folds
// that length.
inline std::size_t most_bytes(std::string_view part) { return part.size(); }
constexpr std::size_t most_bytes(std::uint32_t /*value*/) {
  return std::numeric_limits<std::uint32_t>::digits10 + 1;
}
inline char* put_part(char* to, std::string_view part) { return to + part.copy(to, part.size()); }
inline char* put_part(char* to, std::uint32_t value) {
  return std::to_chars(to, to + most_bytes(value), value).ptr;
}

// Writes one line, the texts of `parts` one after another, to `out` and flushes it.
// - On standard output, the line goes out in one write(2) after whatever the
//   stream still holds. If it cannot be written (a full disk, a closed descriptor,
//   a vanished reader with SIGPIPE ignored, a stream already failed, ...), the
//   process reports that on standard error and ends at once with status 1.
// - On standard error, a failure is let go: the stream goes bad and nothing else changes.
// - On any other stream, what write() then flush() do: a stream that is not good
//   writes nothing, and a failure sets its badbit.
// Writes that would block wait until the descriptor takes them.
void flush_line(std::ostream& out, const std::string_view* parts, std::size_t count);

// Writes all `size` bytes to `fd`, again after a short or interrupted write and,
// where the descriptor would block, once it takes more. Returns 0, or the errno
// of the failure.
int write_bytes(int fd, const char* data, std::size_t size);

// The most parts a line has, its line feed included.
inline constexpr std::size_t kMostLineParts = 15;

inline std::string_view part_text(std::string_view part, char* /*digits*/) { return part; }
inline std::string_view part_text(std::uint32_t value, char* digits) {
  return std::string_view(digits, static_cast<std::size_t>(put_part(digits, value) - digits));
}

// A line too long for the line buffer, written from its parts.
template <typename... Parts>
[[gnu::noinline]] void write_long_line(std::ostream& out, const Parts&... parts) {
  static_assert(sizeof...(Parts) < kMostLineParts);
  [[maybe_unused]] char digits[sizeof...(Parts) + 1]
                              [most_bytes(std::uint32_t{})];  // + 1: no part at all
  std::string_view texts[sizeof...(Parts) + 1];
  std::size_t count = 0;
  ((texts[count] = part_text(parts, digits[count]), ++count), ...);
  texts[count++] = "\n";
  flush_line(out, texts, count);
}

// Writes a line in the common case, which write_line tests for inline: std::cout
// good and untied, on this program's buffer, which holds nothing. One write(2),
// whose result it returns as it is, so a line costs one call and one return beyond
// the system call. The test stays outside, in write_line, where it is cheapest.
std::ptrdiff_t write_standard_output(const char* data, std::size_t size);

// After write_standard_output wrote `written` (-1: failed) of `size` bytes: writes
// the rest, or reports the failure and ends the process, as flush_line does.
void finish_standard_output_line(const char* data, std::size_t size, std::ptrdiff_t written);

// Where std::cout stands for that test: the buffer that this program puts under it
// once the standard streams are set up, and how many bytes that buffer holds.
struct StandardOutput {
  const std::streambuf* buffer = nullptr;
  const std::size_t* held = nullptr;  // set with `buffer`
};

inline StandardOutput standard_output;

// Assembles the parts and a line feed into one line, then writes it: in the common
// case with write_standard_output, otherwise with flush_line. Inlined at every
// call, where a literal's length and its copy fold to constants instead of a
// strlen and a copy of unknown size.
template <typename... Parts, std::enable_if_t<(is_line_part<Parts> && ...), int> = 0>
[[gnu::always_inline]] inline void write_line(std::ostream& out, const Parts&... parts) {
  if ((std::size_t{1} + ... + most_bytes(parts)) > kLineBufferBytes) {
    write_long_line(out, parts...);
    return;
  }
  char* const start = line_buffer;
  char* at = start;
  ((at = put_part(at, parts)), ...);
  *at++ = '\n';
  const auto size = static_cast<std::size_t>(at - start);
  // A good stream has a buffer, so `held` is set once `buffer` matches.
  if (&out == &std::cout && std::cout.rdstate() == std::ios_base::goodbit &&
      std::cout.rdbuf() == standard_output.buffer && *standard_output.held == 0 &&
      std::cout.tie() == nullptr) {
    const std::ptrdiff_t written = write_standard_output(start, size);
    if (written != static_cast<std::ptrdiff_t>(size))
      finish_standard_output_line(start, size, written);
    return;
  }
  const std::string_view whole(start, size);
  flush_line(out, &whole, 1);
}
