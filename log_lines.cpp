#include "log_lines.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// A directory line is "dir", one separator character, then the name.
constexpr std::size_t kDirNameStart = 4;

// The white space of the classic locale, where formatted extraction stops.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool LineReader::next(std::string_view& line) {
  if (exact) {
    if (!std::getline(in, whole)) return false;
    line = whole;
    return true;
  }
  for (;;) {
    const char* first = bytes.data() + begin;
    const std::size_t held = end - begin;
    if (const void* feed = std::memchr(first, '\n', held)) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - first);
      line = std::string_view(first, length);
      begin += length + 1;
      return true;
    }
    if (at_end) {
      if (held == 0) return false;
      line = std::string_view(first, held);
      begin = end;
      return true;
    }
    fill();
  }
}

void LineReader::fill() {
  // What is left of the block is a line without its end yet: it moves to the start,
  // and the block grows when that line fills it.
  const std::size_t held = end - begin;
  if (begin > 0) {
    std::memmove(bytes.data(), bytes.data() + begin, held);
    begin = 0;
    end = held;
  }
  if (end == bytes.size()) bytes.resize(bytes.size() * 2);
  std::streambuf* const source = in.rdbuf();
  const std::streamsize got =
      in.good() && source != nullptr
          ? source->sgetn(bytes.data() + end, static_cast<std::streamsize>(bytes.size() - end))
          : 0;
  if (got <= 0) {
    at_end = true;
  } else {
    end += static_cast<std::size_t>(got);
  }
}

std::string_view WordReader::next() {
  if (fail) return {};
  while (pos < text.size() && is_space(text[pos])) ++pos;
  if (pos == text.size()) {
    eof = fail = true;
    return {};
  }
  const std::size_t start = pos;
  while (pos < text.size() && !is_space(text[pos])) ++pos;
  if (pos == text.size()) eof = true;
  return text.substr(start, pos - start);
}

std::string dir_line_name(std::string_view line) {
  // The standard string's own exception, message included, for a line too short.
  if (line.size() < kDirNameStart) return std::string(line).substr(kDirNameStart);
  return std::string(line.substr(kDirNameStart));
}

File parse_file_line(std::string_view line) {
  // The decimal extraction of an unsigned integer: an optional sign, then digits;
  // no digits gives 0, too many gives the largest value, and both fail the
  // stream, so no name is read. A minus sign negates modulo 2^32.
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::size_t end = line.size();
  std::size_t pos = 0;
  while (pos < end && is_space(line[pos])) ++pos;
  if (pos == end) return File{0, std::string()};
  const bool negative = line[pos] == '-';
  if (negative || line[pos] == '+') ++pos;
  bool any_digit = false;
  bool overflow = false;
  std::uint32_t value = 0;
  for (; pos < end && line[pos] >= '0' && line[pos] <= '9'; ++pos) {
    const auto digit = static_cast<std::uint32_t>(line[pos] - '0');
    any_digit = true;
    if (value > kMax / 10 || value * 10 > kMax - digit) {
      overflow = true;
    } else {
      value = value * 10 + digit;
    }
  }
  if (!any_digit) return File{0, std::string()};
  if (overflow) return File{kMax, std::string()};
  if (negative) value = 0U - value;
  if (pos == end) return File{value, std::string()};  // end of line: no name to read
  WordReader rest(line);
  rest.pos = pos;
  return File{value, std::string(rest.next())};
}
