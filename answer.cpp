#include "answer.h"

#include <string_view>

#include "log_lines.h"
#include "name_index.h"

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

// Through `index` where one is shared across the lookups of a tree; without one,
// child by child, as building a table for a single lookup would cost more.
Dir* find_subdir(Dir* dir, std::string_view name, NameIndex* index) {
  Dir* found = index != nullptr ? find_child(*index, dir, name) : first_child_named(dir, name);
  if (found == nullptr) no_such_subdir(dir, name);
  return found;
}

// `line` and the lines that `log` (a LineReader or StreamLines) returns are views
// into its buffer: each is used up before the next line is read.
template <typename Lines>
Dir* run_commands(Dir* current, std::string_view line, Lines& log, NameIndex* index) {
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
  return run_commands(current, line, lines, nullptr);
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
    current = run_commands(current, line, lines, &index);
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
