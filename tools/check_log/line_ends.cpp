/*
 * Works out from the log's carriage returns how its lines end, and words the advice. saw_line
 * checks a command line at once but marks a listing line unchecked, and the check made by that
 * line's step clears the mark. Whichever path finds the answer sets ends_, which silences saw_line
 * and saw_return_feed from then on and decides what conversion and as_read give.
 */
#include "line_ends.h"

#include "log_lines.h"

bool return_inside(std::string_view text, std::size_t at) {
  // `ab\r\r` gives false, as only returns follow the first one; `ab\rcd` gives true, as `c`
  // follows.
  return at != std::string_view::npos && text.find_first_not_of('\r', at) != std::string_view::npos;
}

std::string_view without_returns(std::string_view text) {
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

namespace {

constexpr std::string_view kReturnsAlone =
    "carriage returns alone end the lines of this log, and only a line feed ends a line";
constexpr std::string_view kTranslate = "tr '\\r' '\\n' converts it";

}  // namespace

bool LineEnds::saw_first(std::string_view line) {
  line_ = 1;
  // Without a return, npos + 1 wraps to 0, which is no column.
  first_return_ = line.find('\r') + 1;
  if (!returns_inside(line)) return false;
  first_pending_ = true;
  ends_ = Ends::kReturnAlone;
  return true;
}

LineEndAdvice LineEnds::first_advice(bool more_lines) {
  first_pending_ = false;
  std::string message(kReturnsAlone);
  if (!more_lines) message.append(": it is all one line, the dropped first one");
  message.append("; ").append(kTranslate);
  return {first_return_, message};
}

std::optional<LineEndAdvice> LineEnds::saw_line(std::uint64_t number, std::string_view line) {
  line_ = number;
  if (known()) return std::nullopt;
  if (!starts_command(line)) {
    unchecked_ = true;
    return std::nullopt;
  }
  return alone_inside(line);
}

std::optional<LineEndAdvice> LineEnds::check_command(std::string_view line) {
  if (!unchecked_) return std::nullopt;
  unchecked_ = false;
  return alone_inside(line);
}

std::optional<LineEndAdvice> LineEnds::alone_inside(std::string_view line) {
  if (!returns_inside(line)) return std::nullopt;
  return say_alone(line.find('\r') + 1);
}

std::optional<LineEndAdvice> LineEnds::check_dir(std::string_view line, std::string_view name) {
  if (!unchecked_) return std::nullopt;
  unchecked_ = false;
  // The return may stand just before the name: `dir\rab` gives column 4. Inside the name, its
  // index is counted from the name's start: `dir a\rb` has it at 1, so column 4 + 1 + 1 = 6.
  if (line[kDirNameStart - 1] == '\r' && !name.empty()) return say_alone(kDirNameStart);
  const std::size_t at = name.find('\r');
  if (return_inside(name, at)) return say_alone(kDirNameStart + 1 + at);
  return std::nullopt;
}

std::optional<LineEndAdvice> LineEnds::check_file(std::string_view line, bool has_finding) {
  if (!unchecked_) return std::nullopt;
  unchecked_ = false;
  // A carriage return inside a file line makes it read leniently: it explains the
  // line's finding in its place.
  const std::size_t at = has_finding ? line.find('\r') : std::string_view::npos;
  if (return_inside(line, at)) return say_alone(at + 1);
  return std::nullopt;
}

std::optional<LineEndAdvice> LineEnds::saw_return_feed(std::string_view line) {
  if (known()) return std::nullopt;
  ends_ = Ends::kReturnFeed;
  // For `ab\r\r` the second last character is a return too, so the command must strip the whole
  // run; the column is 3, the first return of that run.
  several_ = line.size() > 1 && line[line.size() - 2] == '\r';
  std::string message = "the line ends in CR LF (Windows line ends): ";
  message.append(several_ ? "sed 's/\\r*$//'" : "sed 's/\\r$//'").append(" converts the log");
  return LineEndAdvice{without_returns(line).size() + 1, message};
}

Conversion LineEnds::conversion() const {
  switch (ends_) {
    case Ends::kUnknown:
      return Conversion::kNone;
    case Ends::kReturnFeed:
      return several_ ? Conversion::kStripReturns : Conversion::kStripReturn;
    case Ends::kReturnAlone:
      break;
  }
  return Conversion::kReturnsToFeeds;
}

std::string_view LineEnds::as_read(std::string_view line) const {
  // Lines joined by returns alone come back whole, since one view cannot stand for several lines.
  return run_ended_ && ends_ == Ends::kReturnFeed ? without_returns(line) : line;
}

LineEndAdvice LineEnds::say_alone(std::size_t column) {
  unchecked_ = false;
  ends_ = Ends::kReturnAlone;
  // Takes the number that saw_line stored, so saw_line must come before the checks of the same
  // line.
  alone_at_ = line_;
  return {column, std::string(kReturnsAlone).append(": ").append(kTranslate)};
}
