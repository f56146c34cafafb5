// check-log's findings: their kinds, the one finding of each line, and their
// output, FILE:LINE:COLUMN: error|warning: message [kind], one a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shown.h"

// check-log's exit statuses.
inline constexpr int kClean = 0;
inline constexpr int kFound = 1;
inline constexpr int kCannotCheck = 2;

// Says on standard error that the log cannot be checked (`what`, `name` and the
// `reason`, if any) and ends the process with kCannotCheck.
[[noreturn]] void give_up(std::string_view what, std::string_view name, const char* reason);

// The 1-based column of `part`, a view into `line`.
inline std::size_t column_of(std::string_view line, std::string_view part) {
  return static_cast<std::size_t>(part.data() - line.data()) + 1;
}

// The kinds of finding, one for each row of docs/check-log.md's table: stable
// names that a user can look up and a tool can filter on.
namespace kind {
inline constexpr std::string_view kNotCommand = "not-a-command";
inline constexpr std::string_view kUnknownCommand = "unknown-command";
inline constexpr std::string_view kMissingDir = "missing-dir";
inline constexpr std::string_view kLoneDir = "lone-dir";
inline constexpr std::string_view kSizeNotNumber = "size-not-number";
inline constexpr std::string_view kIndentedCommand = "indented-command";
inline constexpr std::string_view kSizeNotWhole = "size-not-whole";
inline constexpr std::string_view kNoName = "no-name";
inline constexpr std::string_view kSizeRange = "size-out-of-range";
inline constexpr std::string_view kExtraWords = "extra-words";
inline constexpr std::string_view kBlankLine = "blank-line";
inline constexpr std::string_view kDirSeparator = "dir-separator";
inline constexpr std::string_view kDirSpace = "dir-name-space";
inline constexpr std::string_view kDuplicate = "duplicate";
inline constexpr std::string_view kRelisting = "relisting";
inline constexpr std::string_view kCdUpRoot = "cd-up-root";
inline constexpr std::string_view kEmptyName = "empty-name";
inline constexpr std::string_view kLiteralName = "literal-name";
inline constexpr std::string_view kPrompt = "prompt";
inline constexpr std::string_view kTotalWraps = "total-wraps";
inline constexpr std::string_view kFirstLine = "first-line";
inline constexpr std::string_view kLineEnds = "line-ends";
}  // namespace kind

// The findings, one a line: the one of the line being read, and the output of
// those before it, gathered into large writes (a log can have a finding on every
// line), or written one by one when the log comes from a pipe or a terminal, whose
// writer may be waiting for them. A write that fails gives up.
//
// What is found first on a line leads its finding, and what else is found on the
// line follows it; an error leads whatever came before it, since it ends the run.
class Findings {
 public:
  Findings(std::string_view file, bool write_each) : file_(file), write_each_(write_each) {}

  Text warn(std::size_t column, std::string_view kind) {
    if (active_) return more();
    return start(false, column, kind);
  }
  // What is found is counted and its fixes kept, but not written: for a diff.
  void keep_quiet() { quiet_ = true; }
  // What is found on line `line` and before is neither counted nor written: a
  // second reading of the lines that the first has said.
  void quiet_through(std::uint64_t line) { said_through_ = line; }
  Text fail(std::size_t column, std::string_view kind) {
    if (active_ && error_) return more();
    if (active_) more_.insert(0, "; " + text_);
    return start(true, column, kind);
  }
  // Says the fix of what was just said: " (fix: PHRASE)".
  void fix(std::string_view phrase) {
    (more_last_ ? more_ : text_).append(" (fix: ").append(phrase).append(")");
  }
  // What follows on the line is said of the line as its fix leaves it: the finding
  // stays where the mistake is.
  void keep_column() { column_kept_ = active_; }
  // Forgets the line's finding, for one that explains the line better.
  void drop() { active_ = false; }
  // The message of the finding that leads, to say more of it.
  Text lead() {
    more_last_ = false;
    return Text(text_);
  }
  bool active() const { return active_; }

  // Ends the finding of `line`, if it has one.
  void close(std::uint64_t line);
  // Writes what is gathered.
  void flush();
  std::uint64_t count() const { return count_; }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 16;

  Text start(bool error, std::size_t column, std::string_view kind) {
    if (!active_) more_.clear();
    active_ = true;
    error_ = error;
    if (!column_kept_) column_ = column;
    kind_ = kind;
    text_.clear();
    more_last_ = false;
    return Text(text_);
  }
  Text more() {
    more_last_ = true;
    return Text(more_.append("; "));
  }

  std::string file_;
  bool write_each_;
  std::string out_;
  std::uint64_t count_ = 0;
  // The line's finding.
  bool active_ = false;
  bool error_ = false;
  std::size_t column_ = 0;
  std::string_view kind_;
  std::string text_;        // what leads
  std::string more_;        // what follows
  bool more_last_ = false;  // what was said last went to more_
  bool quiet_ = false;
  std::uint64_t said_through_ = 0;
  bool column_kept_ = false;
};
