// Where two texts part, for the drivers' failure messages: the first line that
// differs, with its number and both versions, so that a mismatch says what broke.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// A line as a message can show it: control and high bytes as \xNN, at most 200 bytes.
inline std::string shown_line(std::string_view line) {
  constexpr std::size_t kShown = 200;
  std::string out;
  for (const unsigned char c : line.substr(0, kShown)) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char* const kHex = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (line.size() > kShown) out += "... (" + std::to_string(line.size()) + " bytes)";
  return out;
}

// Empty when the texts are equal; otherwise "line N: expected '...', got '...'",
// where a text that has ended shows as "(the end)" and a last line without its
// line feed says so.
inline std::string first_difference(std::string_view expected, std::string_view actual) {
  const auto mismatch =
      std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  if (mismatch.first == expected.end() && mismatch.second == actual.end()) return {};
  const auto at = static_cast<std::size_t>(mismatch.first - expected.begin());
  const std::size_t start = at == 0 ? 0 : expected.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  const std::size_t number =
      1 + static_cast<std::size_t>(std::count(expected.begin(), expected.begin() + start, '\n'));
  const auto line_at = [start](std::string_view text) -> std::string {
    if (start >= text.size()) return "(the end)";
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      return "'" + shown_line(text.substr(start)) + "' (no line feed)";
    return "'" + shown_line(text.substr(start, end - start)) + "'";
  };
  return "line " + std::to_string(number) + ": expected " + line_at(expected) + ", got " +
         line_at(actual);
}
