#include "answer.h"

#include <fstream>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace {

// The tree's total is compared with this much space.
constexpr std::uint32_t kSpaceWanted = 30000000;

// Every bit set: larger than any total, so the first qualifying total replaces it.
constexpr std::uint32_t kNoneFound = 0xFFFFFFFF;

// A directory line is "dir", one separator character, then the name.
constexpr std::size_t kDirNameStart = 4;

}  // namespace

Dir* new_dir(Dir* parent, std::string name) {
  // Outlives every Dir and Input value (it is destroyed at exit, also after a
  // fatal stop), so the nodes can be shared freely while the program runs.
  static std::vector<std::unique_ptr<Dir>> nodes;
  nodes.push_back(std::make_unique<Dir>(parent, std::move(name)));
  return nodes.back().get();
}

Dir* get_subdir(Dir* dir, const std::string& name) {
  for (Dir* child : dir->subdirs) {
    if (child->name == name) return child;
  }
  write_line(std::cerr, "'", name, "' not in ", dir->name);
  error("couldn't find subdir");
}

namespace {

// The two tests on listing lines, without the copy that the by-value interface makes.
bool starts_dir(std::string_view line) { return line.substr(0, 3) == "dir"; }
bool starts_command(std::string_view line) { return !line.empty() && line[0] == '$'; }

}  // namespace

// Both take their line by value, as their callers expect.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
bool is_dir(std::string line) { return starts_dir(line); }

// NOLINTNEXTLINE(performance-unnecessary-value-param)
bool is_command(std::string line) { return starts_command(line); }

namespace {

// The white space of the classic locale, where formatted extraction stops.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string WordReader::next() {
  if (fail) return std::string();
  while (pos < text.size() && is_space(text[pos])) ++pos;
  if (pos == text.size()) {
    eof = fail = true;
    return std::string();
  }
  const std::size_t start = pos;
  while (pos < text.size() && !is_space(text[pos])) ++pos;
  if (pos == text.size()) eof = true;
  return text.substr(start, pos - start);
}

File parse_file_line(const std::string& line) {
  // The decimal extraction of an unsigned integer: an optional sign, then digits;
  // no digits gives 0, too many gives the largest value, and both fail the
  // stream, so no name is read. A minus sign negates modulo 2^32.
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::size_t end = line.size();
  std::size_t pos = 0;
  while (pos < end && is_space(line[pos])) ++pos;
  if (pos == end) return File{0, std::string()};
  const bool negative = line[pos] == '-';
  if (negative || line[pos] == '+') ++pos;
  bool any_digit = false;
  bool overflow = false;
  std::uint32_t value = 0;
  for (; pos < end && line[pos] >= '0' && line[pos] <= '9'; ++pos) {
    const std::uint32_t digit = static_cast<std::uint32_t>(line[pos] - '0');
    any_digit = true;
    if (value > kMax / 10 || value * 10 > kMax - digit) {
      overflow = true;
    } else {
      value = value * 10 + digit;
    }
  }
  if (!any_digit) return File{0, std::string()};
  if (overflow) return File{kMax, std::string()};
  if (negative) value = 0u - value;
  if (pos == end) return File{value, std::string()};  // end of line: no name to read
  WordReader rest(line);
  rest.pos = pos;
  return File{value, rest.next()};
}

namespace {

// Adds one listing line (a directory line or a file line) to `target`.
void add_entry(Dir* current, Dir* target, const std::string& line) {
  if (starts_dir(line)) {
    // A line of exactly "dir" throws std::out_of_range here, before anything is added.
    std::string name = line.substr(kDirNameStart);
    write_line(std::cout, "Adding dir '", name, "' to ", current->name);
    target->subdirs.push_back(new_dir(target, std::move(name)));
    return;
  }
  target->files.push_back(parse_file_line(line));
}

}  // namespace

namespace {

// Directories with at least this many children are searched through an index.
constexpr std::size_t kIndexFrom = 32;

// Finds children by name in directories with many of them, with the result of
// get_subdir. Valid while one tree is being read and nothing else changes it:
// its nodes are never freed or renamed, and children are only ever appended.
struct NameIndex {
  struct Children {
    std::size_t indexed = 0;  // how many of the directory's children are in `first`
    std::unordered_map<std::string_view, Dir*> first;
  };
  std::unordered_map<const Dir*, Children> dirs;
};

Dir* find_subdir(Dir* dir, const std::string& name, NameIndex& index) {
  if (dir->subdirs.size() < kIndexFrom) return get_subdir(dir, name);
  NameIndex::Children& children = index.dirs[dir];
  for (; children.indexed < dir->subdirs.size(); ++children.indexed) {
    Dir* child = dir->subdirs[children.indexed];
    children.first.emplace(child->name, child);  // keeps the first of a name
  }
  const auto found = children.first.find(name);
  return found != children.first.end() ? found->second : get_subdir(dir, name);
}

Dir* run_commands(Dir* current, const std::string& line, std::istream& log, NameIndex& index) {
  // A listing that ends at a command line hands that line over to the next turn
  // of this loop rather than to a nested call, so a long run of consecutive ls
  // commands cannot exhaust the stack.
  std::string next;
  std::string buffer;
  const std::string* command = &line;
  for (;;) {
    write_line(std::cout, "CWD: ", current->name);
    write_line(std::cout, "Handling cmd: '", *command, "'");

    WordReader words(*command);
    words.next();  // the prompt, never looked at
    const std::string verb = words.next();

    if (verb == "ls") {
      Dir* target = current;
      if (!words.eof) target = find_subdir(current, words.next(), index);
      bool ended_by_command = false;
      while (std::getline(log, buffer)) {
        if (starts_command(buffer)) {
          ended_by_command = true;
          break;
        }
        add_entry(current, target, buffer);
      }
      write_line(std::cout, "After reading, the cwd looks like");
      std::cout << *target;
      write_line(std::cout);
      if (!ended_by_command) return current;
      next.swap(buffer);
      command = &next;
      continue;
    }

    if (verb == "cd") {
      const std::string name = words.next();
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
  NameIndex index;
  return run_commands(current, line, log, index);
}

Input get_input(const char* path) {
  std::ifstream log(path);
  std::string line;
  Dir* root = new_dir(nullptr, "/");
  Dir* current = root;
  NameIndex index;          // serves every command of this tree
  std::getline(log, line);  // the first line is never interpreted
  while (std::getline(log, line)) {
    current = run_commands(current, line, log, index);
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
