#include "name_tree.h"

Dir* NameTree::walk(Dir* dir, std::string_view name) {
  if (name != "." && name != ".." && name.find('/') == std::string_view::npos) return nullptr;
  std::size_t at = 0;
  if (name.front() == '/') dir = root_;
  while (dir != nullptr && at < name.size()) {
    std::size_t stop = name.find('/', at);
    if (stop == std::string_view::npos) stop = name.size();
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

Dir* NameTree::add_listed(Dir* dir, std::string_view name) {
  Dir* const made = new_dir(dir, name);
  dir->subdirs.push_back(made);
  return made;
}

Dir* NameTree::add_missing(Dir* dir, std::string_view name) {
  ++made_children_[dir];
  return add_listed(dir, name);
}

void NameTree::listed(const Dir* dir, bool files) {
  if (files && listed_children(dir) == 0) files_only_.insert(dir);
}

std::size_t NameTree::listed_children(const Dir* dir) const {
  const auto made = made_children_.find(dir);
  return dir->subdirs.size() - (made == made_children_.end() ? 0 : made->second);
}
