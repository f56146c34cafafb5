#include "answer.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "log_lines.h"

namespace {

// The threshold is the tree's total minus this much space.
constexpr std::uint32_t kSpaceWanted = 30000000;

// Every bit set: larger than any total, so the first qualifying total replaces it.
constexpr std::uint32_t kNoneFound = 0xFFFFFFFF;

}  // namespace

Dir* new_dir(Dir* parent, std::string_view name) {
  // Each node is allocated by itself with a link to the node allocated before it,
  // so that every node stays reachable until the process ends and none is ever
  // reported as leaked; the link takes room that the allocator would have rounded
  // up to anyway. None is freed: releasing a large tree node by node at exit would
  // only cost time, as the system reclaims the memory at once.
  struct Node {
    const Node* before;
    Dir dir;
  };
  static Node* last = nullptr;
  last = new Node{last, Dir(parent, name)};
  return &last->dir;
}

namespace {

Dir* first_child_named(Dir* dir, std::string_view name) {
  for (Dir* child : dir->subdirs) {
    if (child->name == name) return child;
  }
  return nullptr;
}

[[noreturn]] void no_such_subdir(const Dir* dir, std::string_view name) {
  write_line(std::cerr, "'", name, "' not in ", dir->name);
  error("couldn't find subdir");
}

}  // namespace

Dir* get_subdir(Dir* dir, const std::string& name) {
  if (Dir* child = first_child_named(dir, name)) return child;
  no_such_subdir(dir, name);
}

// Both take their line by value: that is their declared interface. The interpreter
// itself tests views of its lines with starts_dir and starts_command.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
bool is_dir(std::string line) { return starts_dir(line); }

// NOLINTNEXTLINE(performance-unnecessary-value-param)
bool is_command(std::string line) { return starts_command(line); }

namespace {

// Adds one listing line (a directory line or a file line) to `target`.
void add_entry(Dir* current, Dir* target, std::string_view line) {
  if (starts_dir(line)) {
    // A line of exactly "dir" throws std::out_of_range here, before anything is added.
    const std::string_view name = dir_line_name(line);
    write_line(std::cout, "Adding dir '", name, "' to ", current->name);
    target->subdirs.push_back(new_dir(target, name));
    return;
  }
  const FileLine file = parse_file_line(line);
  target->files.push_back(File{file.size, std::string(file.name)});
}

// Directories with at least this many children are searched through an index.
constexpr std::size_t kIndexFrom = 32;

// Finds children by name in directories with many of them, with the result of
// get_subdir. Valid while one tree is being read and nothing else changes it:
// its nodes are never freed or renamed, and children are only ever appended.
// Each directory's index is a flat table of 4-byte positions in its `subdirs`,
// hashed by name: at most 11 bytes a child, where a node a child took 53.
struct NameIndex {
  struct Children {
    std::vector<std::uint32_t> slots;  // a power of two of them; 0 is empty, else position + 1
    std::size_t indexed = 0;           // how many of the directory's children are in `slots`
  };
  std::unordered_map<const Dir*, Children> dirs;
};

// Positions that a slot can hold; children past them are searched one by one.
constexpr std::size_t kMostIndexed = 0xFFFFFFFE;

// The slot of `name` in `children`: the one that holds it, or the empty one where
// it would go.
std::uint32_t& slot_of(NameIndex::Children& children, const Dir* dir, std::string_view name) {
  const std::size_t mask = children.slots.size() - 1;
  const std::size_t hash = std::hash<std::string_view>{}(name);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    std::uint32_t& slot = children.slots[at];
    if (slot == 0 || dir->subdirs[slot - 1]->name == name) return slot;
  }
}

// Takes the children that are not in the index yet into it, keeping the first of
// a name; the table doubles before it is three quarters full.
void index_children(NameIndex::Children& children, const Dir* dir) {
  const std::size_t count = std::min(dir->subdirs.size(), kMostIndexed);
  if (children.indexed == count) return;
  std::size_t size = std::max<std::size_t>(children.slots.size(), 2 * kIndexFrom);
  while (4 * count >= 3 * size) size *= 2;
  if (size != children.slots.size()) {
    children.slots.assign(size, 0);
    children.indexed = 0;
  }
  for (; children.indexed < count; ++children.indexed) {
    std::uint32_t& slot = slot_of(children, dir, dir->subdirs[children.indexed]->name);
    if (slot == 0) slot = static_cast<std::uint32_t>(children.indexed + 1);
  }
}

Dir* find_subdir(Dir* dir, std::string_view name, NameIndex& index) {
  Dir* found = nullptr;
  if (dir->subdirs.size() < kIndexFrom) {
    found = first_child_named(dir, name);
  } else {
    NameIndex::Children& children = index.dirs[dir];
    index_children(children, dir);
    if (const std::uint32_t slot = slot_of(children, dir, name); slot != 0) {
      found = dir->subdirs[slot - 1];
    } else {
      for (std::size_t i = kMostIndexed; i < dir->subdirs.size() && found == nullptr; ++i) {
        if (dir->subdirs[i]->name == name) found = dir->subdirs[i];
      }
    }
  }
  if (found == nullptr) no_such_subdir(dir, name);
  return found;
}

// `line` and the lines that `log` (a LineReader or StreamLines) returns are views
// into its buffer: each is used up before the next line is read.
template <typename Lines>
Dir* run_commands(Dir* current, std::string_view line, Lines& log, NameIndex& index) {
  // A listing that ends at a command line hands that line over to the next turn
  // of this loop rather than to a nested call, so a long run of consecutive ls
  // commands cannot exhaust the stack.
  std::string_view command = line;
  for (;;) {
    write_line(std::cout, "CWD: ", current->name);
    write_line(std::cout, "Handling cmd: '", command, "'");

    WordReader words(command);
    words.next();  // the prompt, never looked at
    const std::string_view verb = words.next();

    if (verb == "ls") {
      Dir* target = current;
      if (!words.eof) target = find_subdir(current, words.next(), index);
      bool ended_by_command = false;
      std::string_view entry;
      while (log.next(entry)) {
        if (starts_command(entry)) {
          ended_by_command = true;
          break;
        }
        add_entry(current, target, entry);
      }
      write_line(std::cout, "After reading, the cwd looks like");
      std::cout << *target;
      write_line(std::cout);
      if (!ended_by_command) return current;
      command = entry;
      continue;
    }

    if (verb == "cd") {
      const std::string_view name = words.next();
      write_line(std::cout, "cd-ing to ", name);
      if (name == "..") {
        // The root has no parent: there `cd ..` stays in the root.
        Dir* up = current->parent != nullptr ? current->parent : current;
        write_line(std::cout, "\t thus to ", up->name);
        return up;
      }
      return find_subdir(current, name, index);
    }

    write_line(std::cerr, "Invalid cmd: ", verb);
    error("Invalid command");
  }
}

}  // namespace

Dir* handle_command(Dir* current, const std::string& line, std::istream& log) {
  // Line by line, so that what follows the lines it handles stays in the stream.
  StreamLines lines{log};
  NameIndex index;
  return run_commands(current, line, lines, index);
}

Input get_input(const char* path) {
  LogFile log(path);
  LineReader lines(log.stream);
  Dir* root = new_dir(nullptr, "/");
  Dir* current = root;
  NameIndex index;  // serves every command of this tree
  std::string_view line;
  lines.next(line);  // the first line is never interpreted
  while (lines.next(line)) {
    current = run_commands(current, line, lines, index);
  }
  write_line(std::cout, "current");
  std::cout << *current;
  write_line(std::cout);
  write_line(std::cout, "root");
  std::cout << *root;
  write_line(std::cout);
  return Input(*root);
}

std::string get_result(Input input) {
  const std::uint32_t total = input.get_size();
  const std::uint32_t threshold = total - kSpaceWanted;  // wraps below kSpaceWanted
  write_line(std::cout, threshold);

  // Breadth-first, entering only directories that reach the threshold.
  std::vector<Dir*> work{&input};
  std::uint32_t best = kNoneFound;
  for (std::size_t index = 0; index < work.size(); ++index) {
    Dir& entry = *work[index];
    // What the total of a copy of the entry would be: an uncached total is not
    // stored in the entry itself, only in the directories below it.
    const std::uint32_t entry_total = entry.size != 0 ? entry.size : uncached_total(entry);
    if (entry_total < threshold) continue;
    if (entry_total < best) best = entry_total;
    work.insert(work.end(), entry.subdirs.begin(), entry.subdirs.end());
    for (const Dir* d : work) write_line(std::cout, d->name);
  }
  return std::to_string(best);
}
