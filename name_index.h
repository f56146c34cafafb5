// Children found by name over the tree's Dir: one by one, or through an index.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "name_table.h"

struct Dir;

// The first child of `dir` named exactly `name`, searched one by one; null when
// there is none.
Dir* first_child_named(const Dir* dir, std::string_view name);

// Finds children by name in directories with many of them, with the result of
// first_child_named. Valid while one tree is being read and nothing else changes
// it: its nodes are never freed or renamed, and children are only ever appended.
// Each directory's index is a NameTable of positions in its `subdirs`, beside one
// map entry a directory. Worth building only where it serves many lookups: one
// lookup costs less searched one by one.
struct NameIndex {
  struct Children {
    NameTable table;
    std::size_t indexed = 0;  // how many of the directory's children went into `table`

    explicit Children(const SipKey& key) : table(key) {}
  };
  std::unordered_map<const Dir*, Children> dirs;
  // Unset: the run's key, drawn when the first table is built. Set: this key, so
  // that a test knows the layout.
  std::optional<SipKey> key;

  NameIndex() = default;
  explicit NameIndex(const SipKey& fixed) : key(fixed) {}
};

// Directories with at least this many children are searched through the index.
constexpr std::size_t kIndexFrom = 32;

// The first child of `dir` named exactly `name`, or null; takes the children that
// were appended since the last call into the index first.
Dir* find_child(NameIndex& index, Dir* dir, std::string_view name);
