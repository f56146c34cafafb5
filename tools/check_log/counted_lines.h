// The log's lines as check-log reads them: numbered, each line's finding written
// once the next line is read, a line held back behind an `$ ls` that check-log
// hands on where one is missing, and the end of the executable's run.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "findings.h"
#include "line_ends.h"
#include "log_lines.h"

// Whether `line` reads as a listing's entry, a directory or a number first.
bool looks_listed(std::string_view line);

// Says a line-ends finding, if there is one; returns whether there was.
bool say(LineFinding& finding, const std::optional<LineEndAdvice>& advice);

class CountedLines {
 public:
  CountedLines(LineReader& reader, LineFinding& finding, LineEnds& ends)
      : reader_(reader), finding_(finding), ends_(ends) {}

  // The next line, or the `$ ls` handed on before it; false at the end.
  bool next(std::string_view& line);

  // The number of the line last read.
  std::uint64_t number() const { return number_; }
  // The bytes of the lines read, their line feeds included.
  std::uint64_t consumed() const { return consumed_; }

  // Whether the line last returned is an `$ ls` that check-log handed on, and the
  // line that it stands on.
  bool handed_on() const { return handed_on_; }
  std::uint64_t handed_on_at() const { return handed_on_at_; }

  // The next line, if it reads as a listing's entry, is read as the first of a
  // listing of the current directory: what follows a line that is not a command
  // is most often the output that an ls there would have.
  void read_next_as_listing() { list_next_ = true; }
  // Reads `line`, the one just returned, again, as the first line of a listing of
  // the current directory: a listing line where a command was expected.
  void replay(std::string_view line);

 private:
  void hand_on(std::string_view& line, std::uint64_t at);
  void first(std::string_view line);

  LineReader& reader_;
  LineFinding& finding_;
  LineEnds& ends_;
  std::uint64_t number_ = 0;
  std::uint64_t consumed_ = 0;
  bool list_next_ = false;
  bool handed_on_ = false;
  std::uint64_t handed_on_at_ = 0;
  bool replaying_ = false;  // an `$ ls` comes next, then held_line_
  bool held_ = false;       // held_line_ comes next
  std::string_view held_line_;
};

// Where the log comes from, for saying how much of it the executable never reads.
struct Source {
  int fd;
  bool regular;
  std::uint64_t start;  // the offset the log starts at: standard input may stand further on
};

// The end of the executable's run, at its first error: said in that finding, with
// how much of the log the executable never reads.
class RunEnd {
 public:
  RunEnd(const Source& source, const CountedLines& lines, LineFinding& finding, LineEnds& ends)
      : source_(source), lines_(lines), finding_(finding), ends_(ends) {}

  // At an error of the line being read: the run ends there, unless it has ended.
  void end();
  bool ended() const { return ended_; }

 private:
  const Source& source_;
  const CountedLines& lines_;
  LineFinding& finding_;
  LineEnds& ends_;
  bool ended_ = false;
};
