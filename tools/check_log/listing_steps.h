// check-log's steps for an ls's listing: what each directory and file line gives,
// where that may not be what its writer meant, and the names the listing gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "answer.h"
#include "counted_lines.h"
#include "findings.h"
#include "fixes.h"
#include "line_ends.h"
#include "listing_names.h"
#include "log_lines.h"
#include "name_tree.h"

class ListingSteps {
 public:
  ListingSteps(CountedLines& lines, Findings& findings, LineEnds& ends, NameTree& tree,
               Fixes& fixes)
      : lines_(lines), findings_(findings), ends_(ends), tree_(tree), fixes_(fixes) {}

  // An ls of `target`, before its listing lines.
  void listing(const Dir* target);
  void add_dir(Dir* target, std::string_view line);
  void add_file(const Dir* target, std::string_view line);
  // The end of the listing.
  void listed(const Dir* target);

  // The line of the latest listing that gives a file `name` in `dir`, if that
  // listing is the latest one read.
  std::optional<std::uint64_t> file_line(const Dir* dir, std::string_view name) const;

 private:
  // Says what a file line with a number for its size gives; returns whether its
  // name is the one its writer gave.
  // `fix`: the line as its fix leaves it, if there is one.
  bool said_of_number(std::string_view line, const FileLineReading& read,
                      std::string_view size_word, std::size_t word_stop, std::string& fix);
  // Records an entry; returns whether it gives a line of the listing again.
  bool enter(const Dir* dir, std::string_view name, std::size_t column, bool is_dir,
             bool as_written, std::uint32_t size);
  // Says the fix of the line being read and keeps it for a diff; past the end of the
  // run, reads the line as the fix leaves it, and returns true: the line itself is
  // then not read.
  bool fix_line(const std::string& text);
  bool remove_line();
  // A line that the listing holds once its fixes are made.
  void hold(std::string_view line);

  CountedLines& lines_;
  Findings& findings_;
  LineEnds& ends_;
  NameTree& tree_;
  Fixes& fixes_;
  ListingNames names_;
  const Dir* names_of_ = nullptr;             // the directory whose listing `names_` holds
  std::uint64_t listing_line_ = 0;            // the line of the ls whose listing is being read
  std::uint64_t ls_line_ = 0;                 // that line, where the log has it (0: handed on)
  std::optional<NameTree::Listing> earlier_;  // the listing that one repeats, if any
  bool listing_added_ = false;                // that listing has added an entry
  // What it holds, in a diff: its lines, and what they hash to.
  NameTree::Listing held_{};
  std::uint64_t first_entry_ = 0;
  std::uint64_t last_entry_ = 0;
  bool wrapped_ = false;     // the tree's total has passed 32 bits
  std::uint64_t total_ = 0;  // every file's size so far, until it passes 32 bits
};
