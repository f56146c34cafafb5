// Directory tree rebuilt from a session log, and the operations the test uses.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "line_output.h"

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

  Dir(Dir* parent_dir, std::string_view dir_name)
      : parent(parent_dir), name(dir_name), subdirs(), files(), size(0) {}

  // Total of everything below, modulo 2^32. Caches the total here and in every
  // directory below whose cache was empty; a total of 0 stays uncached.
  std::uint32_t get_size();
};

// A whole tree as a value: the root's members, sharing its child nodes.
struct Input : Dir {
  explicit Input(const Dir& root) : Dir(root) {}
};

// Writes the message to standard error and ends the process with status 1.
[[noreturn]] inline void error(const char* message);

// The directory listing: header, each child's listing after a tab and followed by
// an empty line, then the files.
inline std::ostream& operator<<(std::ostream& out, Dir& dir);

// Allocates one tree node. Nodes stay valid until the process ends and are never
// freed, so no Dir or Input value ever frees one.
Dir* new_dir(Dir* parent, std::string_view name);

// The first subdirectory named exactly `name`; ends the process when there is none.
Dir* get_subdir(Dir* dir, const std::string& name);

bool is_dir(std::string line);
bool is_command(std::string line);

// Handles one command line, reading any listing that follows from `log`, and
// returns the directory that is current afterwards. When a listing ends at the
// next command line, that command is handled too, before returning.
Dir* handle_command(Dir* current, const std::string& line, std::istream& log);

// What the test calls: the tree of a session log file, with the trace of its
// loading, and the smallest directory total that reaches the threshold, as text.
Input get_input(const char* path);
std::string get_result(Input input);

// Inline definitions.

// The total of `dir` as Dir::get_size computes it, caching the totals of the
// directories below but not that of `dir` itself, as a copy of `dir` would.
// Walks with an explicit stack so that no depth of tree can overflow the call stack.
// The stack is a deque: it grows by blocks without copying, and reuses the blocks
// the listing gave back, where a doubling vector would touch fresh pages.
inline std::uint32_t uncached_total(Dir& dir) {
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
  std::deque<Frame> stack{{&dir, 0, files_total(dir)}};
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
    const std::uint32_t total = top.total;
    if (stack.size() == 1) return total;
    top.dir->size = total;
    stack.pop_back();
    stack.back().total += total;
  }
}

inline std::uint32_t Dir::get_size() {
  if (size == 0) size = uncached_total(*this);
  return size;
}

// exit() flushes the streams and runs the handlers registered for exit.
[[noreturn]] inline void error(const char* message) {
  write_line(std::cerr, message);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // The fuzzing build runs input after input in one process: there the stop
  // unwinds to the test framework, which reports it, and the next input runs.
  throw std::runtime_error(message);
#else
  std::exit(1);
#endif
}

// An explicit stack, like uncached_total's, so that no depth of tree can overflow
// the call stack.
inline std::ostream& operator<<(std::ostream& out, Dir& dir) {
  const auto header = [&out](std::string_view indent, const Dir& d) {
    if (d.parent != nullptr) {
      write_line(out, indent, "- ", d.name, " (dir, parent=", d.parent->name, ")");
    } else {
      write_line(out, indent, "- ", d.name, " (dir)");
    }
  };
  struct Frame {
    const Dir* dir;
    std::size_t next_child;
  };
  // Kept from one listing to the next, as every ls writes one; a listing never
  // starts while another is being written. A deque, as in uncached_total: its
  // blocks are given back as it shrinks, and then serve the next walk.
  static std::deque<Frame> stack;
  header("", dir);
  stack.assign(1, Frame{&dir, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next_child < top.dir->subdirs.size()) {
      const Dir* child = top.dir->subdirs[top.next_child++];
      header("\t", *child);
      stack.push_back({child, 0});
      continue;
    }
    for (const File& f : top.dir->files) {
      write_line(out, "  - ", f.name, " (file, size=", f.size, ")");
    }
    stack.pop_back();
    if (!stack.empty()) write_line(out);  // the empty line that closes a child's listing
  }
  return out;
}
