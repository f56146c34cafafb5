// check-log's steps for command lines: a cd or an ls and the directory it names,
// where that may not be what its writer meant, and a line that is no command. Past
// the end of the run they read each line as its fix leaves it, and else as the rest
// of the log most likely means.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "answer.h"
#include "counted_lines.h"
#include "findings.h"
#include "fixes.h"
#include "line_ends.h"
#include "listing_steps.h"
#include "log_lines.h"
#include "name_tree.h"

class CommandSteps {
 public:
  CommandSteps(CountedLines& lines, Findings& findings, LineEnds& ends, NameTree& tree,
               const ListingSteps& listings, Fixes& fixes)
      : lines_(lines),
        findings_(findings),
        ends_(ends),
        tree_(tree),
        listings_(listings),
        fixes_(fixes) {}

  // The line to read for the command `line` in `current`: past the end of the run,
  // the line as its fix leaves it.
  std::string_view command(Dir* current, std::string_view line);
  void name_read(std::string_view name, WordReader& words);
  // The child that cd NAME or ls NAME names; past the end of the run, where there
  // is none, the directory that the rest of the log most likely means.
  Dir* subdir(Dir* dir, std::string_view name, std::string_view verb);
  void cd_up(const Dir* current);
  // A line that is neither a cd nor an ls: read as its fix leaves it, or skipped
  // with the listing lines that follow it read as the current directory's.
  void invalid(std::string_view verb);

 private:
  void said_of_found(const Dir* dir, std::string_view name, std::string_view verb,
                     std::size_t column);
  // Why a cd or ls NAME may have missed the directory it meant; the directory it
  // meant where the log's fixes tell, and in `fix` the line's own fix.
  Dir* hint_missing(Dir* dir, std::string_view name, std::string_view verb,
                    std::vector<std::string>& fix);
  // Whether the command line, read as the executable reads it, finds its directory.
  bool finds_its_directory(Dir* current) const;
  // Takes `line` as the command line being read.
  void parse(std::string_view line);
  // The line read in place of the one given, past the end of the run.
  std::string_view read_instead(std::string_view line);
  // The command line with the blank after its '$' or the '$' it lacks, or empty.
  std::string prompt_fixed() const;
  // Says that the line is to read `lines` in its place, and keeps that fix.
  void fix_to(const std::vector<std::string>& lines);
  void insert_listing();

  CountedLines& lines_;
  Findings& findings_;
  LineEnds& ends_;
  NameTree& tree_;
  const ListingSteps& listings_;
  Fixes& fixes_;
  std::string_view command_;  // the command line being read
  std::string_view prompt_;   // its first word
  std::string_view verb_;     // its second
  std::size_t verb_end_ = 0;
  std::string_view name_;  // the name of the cd or ls NAME
  bool listed_ = false;    // the line is a listing line read as a command
  std::string fixed_;      // the line as its fix leaves it, read in its place
};
