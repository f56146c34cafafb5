// The tree of directory names that the executable builds from the log, without
// its files, and the first listing that gave each directory entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
  // `cds`, if given, gets the cd lines, a name each, that go the same way.
  Dir* walk(Dir* dir, std::string_view name, std::vector<std::string>* cds = nullptr);

  // The child named `name` with white space after it, one or two of blanks, tabs
  // and carriage returns: a name that a listing gave with its line's end or a
  // trailing blank in it.
  Dir* find_padded(Dir* dir, std::string_view name);

  // The first child whose name is an edit from `name`, two for a longer name (a
  // letter in, out, changed, two swapped; a name's case is one): a typo's meaning.
  const Dir* nearest(const Dir* dir, std::string_view name);

  // How many cd .. reach the root from `dir`.
  static std::size_t depth(const Dir* dir) {
    std::size_t depth = 0;
    for (; dir->parent != nullptr; dir = dir->parent) ++depth;
    return depth;
  }

  // A child that a listing gives, or that none gave, made past the end of the run
  // for what follows.
  Dir* add(Dir* dir, std::string_view name) {
    Dir* const made = new_dir(dir, name);
    dir->subdirs.push_back(made);
    return made;
  }

  // The first listing of a directory that gave it entries: its line, and in a diff
  // what it held, to tell a listing that repeats it line for line.
  struct Listing {
    std::uint64_t line;
    std::uint64_t digest;
    std::uint64_t entries;
  };
  // `held`: what the listing held is kept too.
  void listed(const Dir* dir, const Listing& listing, bool held);
  std::optional<Listing> listing_of(const Dir* dir) const;

 private:
  Dir* const root_;
  NameIndex index_;
  // What is left of the edits that nearest() may weigh in one run, so that no log
  // can make its typos cost more than a few seconds.
  std::uint64_t edits_left_ = std::uint64_t{1} << 27;
  // The line of each directory's first listing, in a table of its own: every
  // directory may have one, and a map's node for each would cost more memory than
  // the executable spends on the tree (bench/check-log, subdirs).
  struct Slot {
    const Dir* dir;  // null: empty
    std::uint64_t line;
  };
  std::size_t slot_of(const Dir* dir) const;
  std::vector<Slot> first_lines_;
  std::size_t listed_ = 0;
  std::unordered_map<const Dir*, Listing> held_;
};
