// How check-log shows what a log holds: names and paths escaped so that no byte
// can drive a terminal or split a finding's line, quoted and cut where a message
// quotes them, and the messages built from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The most bytes of a name that a message quotes: a line can be as long as the log.
inline constexpr std::size_t kMostQuoted = 200;

// The length of the UTF-8 sequence at the start of `text` if it is a valid one of
// a character that a terminal shows as itself, else 0.
std::size_t printable_sequence(std::string_view text);

// Appends `name` as a terminal can show it: printable ASCII and printable UTF-8
// characters as they are, a carriage return as \r and a tab as \t, every other
// byte as \xNN. In a quoted name, quotes and backslashes get a backslash too, so
// that it reads as it is stored. At most `most` bytes of it, never half a
// character; returns how many were taken.
std::size_t append_escaped(std::string& text, std::string_view name, bool quoted, std::size_t most);

// Appends `name` between single quotes, escaped; a longer name is cut, with its
// length after it.
void append_quoted(std::string& text, std::string_view name);

// FILE as findings and messages show it: escaped, so that a name cannot drive the
// terminal or split a line, but not quoted, so that an editor opens it.
std::string shown_path(std::string_view path);

// A name to quote in a message.
struct Quoted {
  std::string_view name;
};

// A name to show in a message as it would be typed, escaped but not quoted.
struct Shown {
  std::string_view name;
};

// Builds a message with <<: text, numbers, quoted and shown names.
class Text {
 public:
  explicit Text(std::string& text) : text_(&text) {}
  Text& operator<<(std::string_view part) {
    text_->append(part);
    return *this;
  }
  Text& operator<<(std::uint64_t number);
  Text& operator<<(Quoted quoted) {
    append_quoted(*text_, quoted.name);
    return *this;
  }
  Text& operator<<(Shown shown);

 private:
  std::string* text_;
};
