// The tree of directory names that the executable builds from the log, without
// its files, and what check-log knows of each directory beside: which children it
// made up past the end of the run, and which directories a listing gave files only.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "answer.h"
#include "name_index.h"

class NameTree {
 public:
  explicit NameTree(Dir* root) : root_(root) {}

  Dir* root() const { return root_; }

  // The first child of `dir` named exactly `name`, or null.
  Dir* find(Dir* dir, std::string_view name) { return find_child(index_, dir, name); }

  // The directory that `name` leads to from `dir` read as a path of names between
  // slashes, '.' and '..' as a shell reads them, if there is one; null where it is
  // no such path or no path at all.
  Dir* walk(Dir* dir, std::string_view name);

  // A child that a listing gives.
  Dir* add_listed(Dir* dir, std::string_view name);
  // A child that no listing gave, made past the end of the run for what follows.
  Dir* add_missing(Dir* dir, std::string_view name);

  // The listing of `dir` that just ended gave `files`.
  void listed(const Dir* dir, bool files);
  // Whether a listing has given `dir` entries.
  bool has_entries(const Dir* dir) const {
    return listed_children(dir) > 0 || files_only_.count(dir) != 0;
  }

 private:
  // The children of `dir` that a listing gave.
  std::size_t listed_children(const Dir* dir) const;

  Dir* const root_;
  NameIndex index_;
  // Directories that a listing gave files but no subdirectory: with the nodes'
  // children, what tells a directory that a listing has given entries.
  std::unordered_set<const Dir*> files_only_;
  // How many children of a directory were made past the end of the run.
  std::unordered_map<const Dir*, std::size_t> made_children_;
};
