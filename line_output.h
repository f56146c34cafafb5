// Output lines: each assembled in one buffer and written whole with one write, and
// what happens when standard output or standard error cannot take one.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string_view>
#include <vector>

// Every output line is assembled here first, so that it reaches its destination
// whole and at once.
struct LineBuffer {
  std::vector<char> bytes = std::vector<char>(256);
  std::size_t used = 0;
};

inline LineBuffer& line_buffer() {
  static LineBuffer buffer;
  return buffer;
}

inline void append_part(LineBuffer& line, std::string_view part) {
  if (line.used + part.size() > line.bytes.size()) {
    line.bytes.resize(std::max(line.bytes.size() * 2, line.used + part.size()));
  }
  std::memcpy(line.bytes.data() + line.used, part.data(), part.size());
  line.used += part.size();
}

inline void append_part(LineBuffer& line, std::uint32_t value) {
  char digits[std::numeric_limits<std::uint32_t>::digits10 + 1];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  append_part(line, std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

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

template <typename... Parts>
void write_line(std::ostream& out, const Parts&... parts) {
  LineBuffer& line = line_buffer();
  line.used = 0;
  (append_part(line, parts), ...);
  append_part(line, "\n");
  flush_line(out, line.bytes.data(), line.used);
}
