// The certain fixes of a log's lines and the unified diff that makes them, which
// check-log --diff prints: each fix says what its line is to read, and no fix
// guesses.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "line_ends.h"

class Fixes {
 public:
  // Fixes are kept only for a diff of `log`, the whole text of the log.
  void keep_for(std::string_view log);
  bool kept() const { return keep_; }
  // The first line that a fix was made for, kept or not; 0 for none.
  std::uint64_t first_line() const { return first_line_; }

  // Line `line` is to read `lines`, none to remove it; a later fix of a line
  // replaces an earlier one, as it is made from the line the earlier one left.
  void replace(std::uint64_t line, std::vector<std::string> lines);
  void remove(std::uint64_t line) { replace(line, {}); }
  // `text` is to stand before line `line`.
  void insert_before(std::uint64_t line, std::string text);
  // Every line is to be converted as the advice on line ends says; fixes made
  // before that advice are converted too. A line split at its returns takes no
  // other fix: it was read as one.
  void convert_ends(Conversion conversion) { conversion_ = conversion; }

  // The unified diff that makes the fixes in `path`; empty when there is none.
  std::string diff(std::string_view path) const;

 private:
  // The lines that line `line` becomes.
  void fixed_lines(std::size_t line, std::vector<std::string>& out) const;

  // Notes that line `line` has a fix.
  void note(std::uint64_t line) {
    if (first_line_ == 0) first_line_ = line;
  }

  bool keep_ = false;
  std::uint64_t first_line_ = 0;
  std::vector<std::string_view> lines_;  // the log's, lines_[0] its first
  bool open_end_ = false;                // the last line has no line feed
  std::map<std::uint64_t, std::vector<std::string>> replaced_;
  std::map<std::uint64_t, std::string> inserted_;
  Conversion conversion_ = Conversion::kNone;
};
