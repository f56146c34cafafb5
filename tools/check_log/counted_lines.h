// The log's lines as check-log reads them: numbered, each line's finding written
// once the next line is read, a line held back behind an `$ ls` that check-log
// hands on where one is missing, and the line where the executable's run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "findings.h"
#include "fixes.h"
#include "line_ends.h"
#include "log_lines.h"

// Whether `line` reads as a listing's entry, a directory or a number first.
bool looks_listed(std::string_view line);

// Says a line-ends finding, if there is one; returns whether there was.
bool say(Findings& findings, const std::optional<LineEndAdvice>& advice);

// Where the log comes from, for saying how much of it the executable never reads.
struct Source {
  int fd;
  bool regular;
  std::uint64_t start;  // the offset the log starts at: standard input may stand further on
};

class CountedLines {
 public:
  CountedLines(LineReader& reader, const Source& source, Findings& findings, LineEnds& ends,
               const Fixes& fixes)
      : reader_(&reader), source_(source), findings_(findings), ends_(ends), fixes_(fixes) {}

  // Every line is read as the fixes of the findings before it leave it, from the
  // first on: the run is taken as ended before the log starts.
  void read_as_fixed() {
    run_ended_ = true;
    ends_.run_ended();
  }
  // Once `reader` has no more lines, they come from `more`.
  void then_read(LineReader& more) { more_ = &more; }
  // Keeps the lines read until the run ends, for a second reading of a log that
  // cannot be read again; past kMostKept bytes of them, there is no second
  // reading, and what follows the end is read on as the first reading goes.
  void keep_read() { keep_read_ = true; }
  const std::string& kept_read() const { return kept_read_; }
  // Whether the reading stopped after the line where the run ends, as the fixes
  // of lines before it change what follows: what follows is read anew, as fixed.
  bool stopped() const { return stopped_; }

  // The next line, or the `$ ls` handed on before it; false at the end.
  bool next(std::string_view& line);

  // The number of the line last read.
  std::uint64_t number() const { return number_; }

  // At an error of the line being read, the first: the executable's run ends there,
  // said in its finding with how much of the log the executable never reads.
  void end_run();
  bool run_ended() const { return run_ended_; }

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
  // The `$ ls` that stands before `line`, the one just returned, read as the
  // first line of its listing: for a command that reads the ls in its place.
  std::string_view hand_on_before(std::string_view line);
  // Reads `text` next in place of the line just returned: that line as its fix
  // leaves it, past the end of the run.
  void reread(std::string text);

 private:
  void hand_on(std::string_view& line, std::uint64_t at);
  void first(std::string_view line);

  LineReader* reader_;
  LineReader* more_ = nullptr;
  const Source& source_;
  Findings& findings_;
  LineEnds& ends_;
  const Fixes& fixes_;
  std::uint64_t end_line_ = 0;  // the line where the run ends
  bool stopped_ = false;
  static constexpr std::size_t kMostKept = std::size_t{64} << 20;
  bool keep_read_ = false;
  bool read_once_ = false;  // the lines kept were too many: no second reading
  std::string kept_read_;
  std::uint64_t number_ = 0;
  std::uint64_t consumed_ = 0;  // bytes of the lines read, their line feeds included
  bool run_ended_ = false;
  bool list_next_ = false;
  bool handed_on_ = false;
  std::uint64_t handed_on_at_ = 0;
  bool replaying_ = false;  // an `$ ls` comes next, then held_line_
  bool held_ = false;       // held_line_ comes next
  std::string_view held_line_;
  bool rereading_ = false;  // reread_ comes next
  std::string reread_;
};
