// The tree of directory names that the executable builds from the log, without
// its files, and what check-log knows of each directory beside: the children it
// made up past the end of the run, and the directories a listing gave files only.
#pragma once

#include <algorithm>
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

  // The directory that `name` leads to from `dir` as a shell reads a path (names
  // between slashes, '.' and '..'); null where it is no path or leads nowhere.
  Dir* walk(Dir* dir, std::string_view name) {
    if (name != "." && name != ".." && name.find('/') == std::string_view::npos) return nullptr;
    if (name.front() == '/') dir = root_;
    for (std::size_t at = 0; dir != nullptr && at < name.size();) {
      const std::size_t stop = std::min(name.find('/', at), name.size());
      const std::string_view part = name.substr(at, stop - at);
      if (part == "..") {
        if (dir->parent != nullptr) dir = dir->parent;
      } else if (!part.empty() && part != ".") {
        dir = find(dir, part);
      }
      at = stop + 1;
    }
    return dir;
  }

  // A child that a listing gives.
  Dir* add_listed(Dir* dir, std::string_view name) {
    Dir* const made = new_dir(dir, name);
    dir->subdirs.push_back(made);
    return made;
  }
  // A child that no listing gave, made past the end of the run for what follows.
  Dir* add_missing(Dir* dir, std::string_view name) {
    ++made_children_[dir];
    return add_listed(dir, name);
  }

  // The listing of `dir` that just ended gave `files`.
  void listed(const Dir* dir, bool files) {
    if (files && listed_children(dir) == 0) files_only_.insert(dir);
  }
  // Whether a listing has given `dir` entries.
  bool has_entries(const Dir* dir) const {
    return listed_children(dir) > 0 || files_only_.count(dir) != 0;
  }

 private:
  std::size_t listed_children(const Dir* dir) const {
    const auto made = made_children_.find(dir);
    return dir->subdirs.size() - (made == made_children_.end() ? 0 : made->second);
  }

  Dir* const root_;
  NameIndex index_;
  std::unordered_set<const Dir*> files_only_;
  std::unordered_map<const Dir*, std::size_t> made_children_;
};
