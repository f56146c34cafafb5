// check-log's steps for command lines: a cd or an ls and the directory it names,
// where that may not be what its writer meant, and a line that is no command. Past
// the end of the run they go on as the rest of the log most likely means.
#pragma once

#include <cstddef>
#include <string_view>

#include "answer.h"
#include "counted_lines.h"
#include "findings.h"
#include "line_ends.h"
#include "listing_steps.h"
#include "log_lines.h"
#include "name_tree.h"

class CommandSteps {
 public:
  CommandSteps(CountedLines& lines, Findings& findings, LineEnds& ends, NameTree& tree,
               const ListingSteps& listings)
      : lines_(lines), findings_(findings), ends_(ends), tree_(tree), listings_(listings) {}

  void command(std::string_view line);
  void name_read(std::string_view name, WordReader& words);
  // The child that cd NAME or ls NAME names; past the end of the run, where there
  // is none, the directory that the rest of the log most likely means.
  Dir* subdir(Dir* dir, std::string_view name, std::string_view verb);
  void cd_up(const Dir* current);
  // A line that is neither a cd nor an ls: skipped, and the listing lines that
  // follow it read as the current directory's.
  void invalid(std::string_view verb);

 private:
  void said_of_found(const Dir* dir, std::string_view name, std::string_view verb,
                     std::size_t column);
  void hint_missing(Dir* dir, std::string_view name, std::string_view verb);

  CountedLines& lines_;
  Findings& findings_;
  LineEnds& ends_;
  NameTree& tree_;
  const ListingSteps& listings_;
  std::string_view command_;  // the command line being read
  std::string_view prompt_;   // its first word
  std::string_view verb_;     // its second
  std::size_t verb_end_ = 0;
  std::string_view name_;  // the name of the cd or ls NAME
};
