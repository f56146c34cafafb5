// How the log's lines end: what its carriage returns say of the program that wrote
// it, told once with the command that converts the log, and past the end of the
// run the lines as that command leaves them. The steps tell it what they saw and
// ask it what to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whether the carriage return at `at` in `text` has more than returns after it:
// lines ended by carriage returns alone, read as one. Returns at the end only
// (CR LF, or CR CR LF) end the line as Windows writes it.
bool return_inside(std::string_view text, std::size_t at);
inline bool returns_inside(std::string_view text) { return return_inside(text, text.find('\r')); }

// `text` without the carriage returns at its end.
std::string_view without_returns(std::string_view text);

// What the advice on line ends does to each line of the log.
enum class Conversion {
  kNone,
  kStripReturn,     // sed 's/\r$//'
  kStripReturns,    // sed 's/\r*$//'
  kReturnsToFeeds,  // tr '\r' '\n'
};

// A finding on line ends: its column and its message.
struct LineEndAdvice {
  std::size_t column;
  std::string message;
};

class LineEnds {
 public:
  // The first line, dropped unread. True when carriage returns inside it end lines:
  // then first_advice says so once the next read tells whether more follows.
  bool saw_first(std::string_view line);
  bool first_pending() const { return first_pending_; }
  LineEndAdvice first_advice(bool more_lines);

  // Line `number`, just read, after the first. Advice when it is a command line
  // with returns alone inside it. A listing line is checked by its step, which
  // scans the line anyway: check_dir or check_file.
  std::optional<LineEndAdvice> saw_line(std::uint64_t number, std::string_view line);
  // The command line just read, when it was not one as read (a listing line where a
  // command is expected): checked whole.
  std::optional<LineEndAdvice> check_command(std::string_view line);
  // The directory line just read, whose name starts after its fourth character.
  std::optional<LineEndAdvice> check_dir(std::string_view line, std::string_view name);
  // The file line just read; checked only where it has a finding, which its returns
  // may explain better.
  std::optional<LineEndAdvice> check_file(std::string_view line, bool has_finding);

  // A line whose carriage return at its end changes how it reads: CR LF, said the
  // first time, with the command that converts the log.
  std::optional<LineEndAdvice> saw_return_feed(std::string_view line);

  // The executable's run has ended: from here on the lines are read as the advice
  // converts them.
  void run_ended() { run_ended_ = true; }
  std::string_view as_read(std::string_view line) const;

  // What the advice said does to the log.
  Conversion conversion() const;

  // Whether the line ends are known (and said).
  bool known() const { return ends_ != Ends::kUnknown; }
  // Whether returns alone were said on line `number`.
  bool alone_said_on(std::uint64_t number) const {
    return ends_ == Ends::kReturnAlone && alone_at_ == number;
  }

 private:
  enum class Ends {
    kUnknown,
    kReturnFeed,   // CR LF: a carriage return ends the line before its line feed
    kReturnAlone,  // carriage returns alone: several lines of the writer in one
  };

  std::optional<LineEndAdvice> alone_inside(std::string_view line);
  LineEndAdvice say_alone(std::size_t column);

  Ends ends_ = Ends::kUnknown;
  bool unchecked_ = false;  // the line just read is a listing line, not checked yet
  std::uint64_t line_ = 0;  // the line just read
  std::uint64_t alone_at_ = 0;
  bool first_pending_ = false;
  std::size_t first_return_ = 0;  // the column of the first line's first return
  bool run_ended_ = false;
  bool several_ = false;  // CR CR LF: every return at the end goes
};
