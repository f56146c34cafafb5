// Finding a child by name: one by one, or through a directory's NameTable.
#include "name_index.h"

#include <algorithm>
#include <cstdint>

#include "answer.h"

Dir* first_child_named(const Dir* dir, std::string_view name) {
  for (Dir* child : dir->subdirs) {
    if (child->name == name) return child;
  }
  return nullptr;
}

Dir* find_child(NameIndex& index, Dir* dir, std::string_view name) {
  if (dir->subdirs.size() < kIndexFrom) return first_child_named(dir, name);
  NameIndex::Children& children =
      index.dirs.try_emplace(dir, index.key ? *index.key : run_key()).first->second;
  const auto name_of = [dir](std::uint32_t position) -> std::string_view {
    return dir->subdirs[position]->name;
  };
  // The children appended since the last call; a repeated name keeps its first.
  const std::size_t count = std::min(dir->subdirs.size(), NameTable::kMost);
  for (; children.indexed < count; ++children.indexed) {
    children.table.find_or_insert(dir->subdirs[children.indexed]->name, children.indexed, name_of);
  }
  if (const std::uint32_t found = children.table.find(name, name_of);
      found != NameTable::kNotFound) {
    return dir->subdirs[found];
  }
  // Children past what a table holds are searched one by one.
  for (std::size_t i = count; i < dir->subdirs.size(); ++i) {
    if (dir->subdirs[i]->name == name) return dir->subdirs[i];
  }
  return nullptr;
}
