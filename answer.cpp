#include "answer.h"

#include <string_view>

#include "interpreter.h"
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

// The executable's steps: the trace of every command and listing, the tree with
// its files, and a fatal stop at a line that cannot be interpreted. `index` finds
// children in large directories when it serves many lookups; without one, each
// lookup searches the children one by one.
struct TraceSteps {
  NameIndex* index;

  std::string_view command(const Dir* current, std::string_view line) {
    write_line(std::cout, "CWD: ", current->name);
    write_line(std::cout, "Handling cmd: '", line, "'");
    return line;
  }
  Dir* subdir(Dir* dir, std::string_view name, std::string_view /*verb*/) {
    Dir* found = index != nullptr ? find_child(*index, dir, name) : first_child_named(dir, name);
    if (found == nullptr) no_such_subdir(dir, name);
    return found;
  }
  void name_read(std::string_view /*name*/, WordReader& /*words*/) {}
  void listing(Dir* /*target*/) {}
  void add_dir(Dir* current, Dir* target, std::string_view line) {
    // A line of exactly "dir" throws std::out_of_range here, before anything is added.
    const std::string_view name = dir_line_name(line);
    write_line(std::cout, "Adding dir '", name, "' to ", current->name);
    target->subdirs.push_back(new_dir(target, name));
  }
  void add_file(Dir* target, std::string_view line) {
    const FileLine file = parse_file_line(line);
    target->files.push_back(File{file.size, std::string(file.name)});
  }
  void listed(Dir* target) {
    write_line(std::cout, "After reading, the cwd looks like");
    std::cout << *target;
    write_line(std::cout);
  }
  void cd(std::string_view name) { write_line(std::cout, "cd-ing to ", name); }
  void cd_up(const Dir* /*current*/, const Dir* up) {
    write_line(std::cout, "\t thus to ", up->name);
  }
  [[noreturn]] void invalid(std::string_view verb) {
    write_line(std::cerr, "Invalid cmd: ", verb);
    error("Invalid command");
  }
};

}  // namespace

Dir* handle_command(Dir* current, const std::string& line, std::istream& log) {
  // Line by line, so that what follows the lines it handles stays in the stream.
  // One call makes one or two lookups: an index built for them would cost more
  // than it saves, so they search the children one by one.
  StreamLines lines{log};
  TraceSteps steps{nullptr};
  return run_commands(steps, current, line, lines);
}

Input get_input(const char* path) {
  LogFile log(path);
  LineReader lines(log.stream);
  Dir* root = new_dir(nullptr, "/");
  NameIndex index;  // serves every command of this tree
  TraceSteps steps{&index};
  Dir* current = run_log(steps, root, lines);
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
