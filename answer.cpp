#include "answer.h"

#include <fstream>
#include <memory>
#include <sstream>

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
  std::cerr << "'" << name << "' not in " << dir->name << std::endl;
  error("couldn't find subdir");
}

bool is_dir(std::string line) { return line.substr(0, 3) == "dir"; }

bool is_command(std::string line) { return !line.empty() && line[0] == '$'; }

namespace {

// Adds one listing line (a directory line or a file line) to `target`.
void add_entry(Dir* current, Dir* target, const std::string& line) {
  if (is_dir(line)) {
    // A line of exactly "dir" throws std::out_of_range here, before anything is added.
    std::string name = line.substr(kDirNameStart);
    std::cout << "Adding dir '" << name << "' to " << current->name << std::endl;
    target->subdirs.push_back(new_dir(target, std::move(name)));
    return;
  }
  std::istringstream fields(line);
  std::uint32_t size = 0;  // stays 0 for an empty or blank line, where nothing is parsed
  std::string name;
  fields >> size >> name;
  target->files.push_back(File{size, std::move(name)});
}

}  // namespace

Dir* handle_command(Dir* current, const std::string& line, std::istream& log) {
  // A listing that ends at a command line hands that line over to the next turn
  // of this loop rather than to a nested call, so a long run of consecutive ls
  // commands cannot exhaust the stack.
  std::string next;
  std::string buffer;
  const std::string* command = &line;
  for (;;) {
    std::cout << "CWD: " << current->name << std::endl;
    std::cout << "Handling cmd: '" << *command << "'" << std::endl;

    std::istringstream words(*command);
    std::string prompt;
    std::string verb;
    words >> prompt >> verb;

    if (verb == "ls") {
      Dir* target = current;
      if (!words.eof()) {
        std::string name;
        words >> name;
        target = get_subdir(current, name);
      }
      bool ended_by_command = false;
      while (std::getline(log, buffer)) {
        if (is_command(buffer)) {
          ended_by_command = true;
          break;
        }
        add_entry(current, target, buffer);
      }
      std::cout << "After reading, the cwd looks like" << std::endl;
      std::cout << *target << std::endl;
      if (!ended_by_command) return current;
      next.swap(buffer);
      command = &next;
      continue;
    }

    if (verb == "cd") {
      std::string name;
      words >> name;
      std::cout << "cd-ing to " << name << std::endl;
      if (name == "..") {
        // The root has no parent: there `cd ..` stays in the root.
        Dir* up = current->parent != nullptr ? current->parent : current;
        std::cout << "\t thus to " << up->name << std::endl;
        return up;
      }
      return get_subdir(current, name);
    }

    std::cerr << "Invalid cmd: " << verb << std::endl;
    error("Invalid command");
  }
}

Input get_input(const char* path) {
  std::ifstream log(path);
  std::string line;
  Dir* root = new_dir(nullptr, "/");
  Dir* current = root;
  std::getline(log, line);  // the first line is never interpreted
  while (std::getline(log, line)) {
    current = handle_command(current, line, log);
  }
  std::cout << "current" << std::endl;
  std::cout << *current << std::endl;
  std::cout << "root" << std::endl;
  std::cout << *root << std::endl;
  return Input(*root);
}

std::string get_result(Input input) {
  const std::uint32_t total = input.get_size();
  const std::uint32_t threshold = total - kSpaceWanted;  // wraps below kSpaceWanted
  std::cout << threshold << std::endl;

  // Breadth-first, entering only directories that reach the threshold.
  std::vector<Dir*> work{&input};
  std::uint32_t best = kNoneFound;
  for (std::size_t index = 0; index < work.size(); ++index) {
    Dir entry = *work[index];  // its own total is cached in this copy only
    const std::uint32_t entry_total = entry.get_size();
    if (entry_total < threshold) continue;
    if (entry_total < best) best = entry_total;
    work.insert(work.end(), entry.subdirs.begin(), entry.subdirs.end());
    for (const Dir* d : work) std::cout << d->name << std::endl;
  }
  return std::to_string(best);
}
