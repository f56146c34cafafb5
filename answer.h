// Directory tree rebuilt from a session log, and the operations the test uses.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct File {
  std::uint32_t size;
  std::string name;
};

// One directory node. Copies share the child nodes: `subdirs` never owns them.
struct Dir {
  Dir* parent;
  std::string name;
  std::vector<Dir*> subdirs;
  std::vector<File> files;
  std::uint32_t size;  // cached total; 0 means not computed yet

  Dir(Dir* parent_dir, std::string dir_name)
      : parent(parent_dir), name(std::move(dir_name)), subdirs(), files(), size(0) {}

  // Total of everything below, modulo 2^32. Caches the total here and in every
  // directory below whose cache was empty; a total of 0 stays uncached.
  // Walks with an explicit stack so that no depth of tree can overflow the call stack.
  std::uint32_t get_size() {
    if (size != 0) return size;
    struct Frame {
      Dir* dir;
      std::size_t next_child;
      std::uint32_t total;
    };
    const auto files_total = [](const Dir& d) {
      std::uint32_t total = 0;
      for (const File& f : d.files) total += f.size;
      return total;
    };
    std::vector<Frame> stack{{this, 0, files_total(*this)}};
    for (;;) {
      Frame& top = stack.back();
      if (top.next_child < top.dir->subdirs.size()) {
        Dir* child = top.dir->subdirs[top.next_child++];
        if (child->size != 0) {
          top.total += child->size;
        } else {
          stack.push_back({child, 0, files_total(*child)});
        }
        continue;
      }
      top.dir->size = top.total;
      const std::uint32_t total = top.total;
      stack.pop_back();
      if (stack.empty()) return total;
      stack.back().total += total;
    }
  }
};

// A whole tree as a value: the root's members, sharing its child nodes.
struct Input : Dir {
  explicit Input(const Dir& root) : Dir(root) {}
};

// Writes the message and ends the process with status 1; exit() flushes the streams.
[[noreturn]] inline void error(const char* message) {
  std::cerr << message << std::endl;
  std::exit(1);
}

// The directory listing: header, each child's listing after a tab and followed by
// an empty line, then the files. Uses an explicit stack, like Dir::get_size.
inline std::ostream& operator<<(std::ostream& out, Dir& dir) {
  const auto header = [&out](const Dir& d) {
    out << "- " << d.name << " (dir";
    if (d.parent != nullptr) out << ", parent=" << d.parent->name;
    out << ")" << std::endl;
  };
  struct Frame {
    const Dir* dir;
    std::size_t next_child;
  };
  header(dir);
  std::vector<Frame> stack{{&dir, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next_child < top.dir->subdirs.size()) {
      const Dir* child = top.dir->subdirs[top.next_child++];
      out << '\t';
      header(*child);
      stack.push_back({child, 0});
      continue;
    }
    for (const File& f : top.dir->files) {
      out << "  - " << f.name << " (file, size=" << f.size << ")" << std::endl;
    }
    stack.pop_back();
    if (!stack.empty()) out << std::endl;  // closes a child's listing
  }
  return out;
}

// Allocates one tree node. Nodes stay valid until the process ends; one owner
// reclaims them all then, so no Dir or Input value ever frees one.
Dir* new_dir(Dir* parent, std::string name);

// The first subdirectory named exactly `name`; ends the process when there is none.
Dir* get_subdir(Dir* dir, const std::string& name);

bool is_dir(std::string line);
bool is_command(std::string line);

// Handles one command line, reading any listing that follows from `log`, and
// returns the directory that is current afterwards. When a listing ends at the
// next command line, that command is handled too, before returning.
Dir* handle_command(Dir* current, const std::string& line, std::istream& log);

Input get_input(const char* path);
std::string get_result(Input input);
