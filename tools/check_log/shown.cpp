#include "shown.h"

#include <algorithm>
#include <charconv>

std::size_t printable_sequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte, narrower for some leads
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  std::uint32_t code = lead & (0xff >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if (i > 1 && (byte(i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3f);
  }
  if (code <= 0x9f) return 0;  // the C1 controls
  // Valid characters that act on a terminal or an editor, or show as nothing:
  // the format characters (bidirectional controls, joiners, a byte-order mark,
  // tags), the line and paragraph separators, the fillers and the noncharacters.
  struct Range {
    std::uint32_t first, last;
  };
  static constexpr Range kInvisible[] = {
      {0x00ad, 0x00ad},   {0x034f, 0x034f},   {0x0600, 0x0605},   {0x061c, 0x061c},
      {0x06dd, 0x06dd},   {0x070f, 0x070f},   {0x08e2, 0x08e2},   {0x115f, 0x1160},
      {0x17b4, 0x17b5},   {0x180b, 0x180f},   {0x200b, 0x200f},   {0x2028, 0x202e},
      {0x2060, 0x206f},   {0x3164, 0x3164},   {0xfdd0, 0xfdef},   {0xfe00, 0xfe0f},
      {0xfeff, 0xfeff},   {0xffa0, 0xffa0},   {0xfff0, 0xfffb},   {0x110bd, 0x110bd},
      {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a},
      {0xe0000, 0xe0fff},
  };
  if ((code & 0xfffe) == 0xfffe) return 0;  // U+FFFE and U+FFFF of every plane
  for (const Range& range : kInvisible) {
    if (code >= range.first && code <= range.last) return 0;
  }
  return length;
}

namespace {

void append_hex(std::string& text, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  text.append("\\x");
  text += kHex[byte >> 4];
  text += kHex[byte & 0xf];
}

// Appends "... (N bytes)" after a name that was cut.
void append_cut(std::string& text, std::size_t taken, std::string_view name) {
  if (taken < name.size())
    text.append("... (").append(std::to_string(name.size())).append(" bytes)");
}

}  // namespace

std::size_t append_escaped(std::string& text, std::string_view name, bool quoted,
                           std::size_t most) {
  std::size_t at = 0;
  while (at < name.size()) {
    const char c = name[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const std::size_t length = printable_sequence(name.substr(at));
      if (at + std::max<std::size_t>(length, 1) > most) break;
      if (length == 0) {
        append_hex(text, byte);
        ++at;
      } else {
        text.append(name.substr(at, length));
        at += length;
      }
      continue;
    }
    if (at + 1 > most) break;
    if (quoted && (c == '\\' || c == '\'')) {
      text += '\\';
      text += c;
    } else if (c == '\r') {
      text.append("\\r");
    } else if (c == '\t') {
      text.append("\\t");
    } else if (byte < 0x20 || byte == 0x7f) {
      append_hex(text, byte);
    } else {
      text += c;
    }
    ++at;
  }
  return at;
}

void append_quoted(std::string& text, std::string_view name) {
  text += '\'';
  const std::size_t taken = append_escaped(text, name, true, kMostQuoted);
  text += '\'';
  append_cut(text, taken, name);
}

std::string shown_path(std::string_view path) {
  std::string shown;
  append_escaped(shown, path, false, path.size());
  return shown;
}

Text& Text::operator<<(std::uint64_t number) {
  char digits[20];  // the most a 64-bit number has
  const auto written = std::to_chars(digits, digits + sizeof digits, number);
  text_->append(digits, written.ptr);
  return *this;
}

Text& Text::operator<<(Shown shown) {
  append_cut(*text_, append_escaped(*text_, shown.name, false, kMostQuoted), shown.name);
  return *this;
}
