// check-log: which lines of a session log the executable reads in a way that its
// writer may not have meant, and the line at which its run would end, read with the
// executable's own reader (interpreter.h); past that line it reads on, as a compiler
// does after an error, so that one run names every mistake. Its usage, statuses and
// findings: docs/check-log.md.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "answer.h"
#include "command_steps.h"
#include "counted_lines.h"
#include "findings.h"
#include "interpreter.h"
#include "line_ends.h"
#include "line_output.h"
#include "listing_steps.h"
#include "log_lines.h"
#include "name_tree.h"
#include "shown.h"

namespace {

// The steps that the interpreter runs: the command lines' and the listings'.
struct CheckSteps {
  CommandSteps& commands;
  ListingSteps& listings;

  void command(const Dir* /*current*/, std::string_view line) { commands.command(line); }
  void name_read(std::string_view name, WordReader& words) { commands.name_read(name, words); }
  Dir* subdir(Dir* dir, std::string_view name, std::string_view verb) {
    return commands.subdir(dir, name, verb);
  }
  void listing(const Dir* target) { listings.listing(target); }
  void add_dir(const Dir* /*current*/, Dir* target, std::string_view line) {
    listings.add_dir(target, line);
  }
  void add_file(const Dir* target, std::string_view line) { listings.add_file(target, line); }
  void listed(const Dir* target) { listings.listed(target); }
  void cd(std::string_view /*name*/) {}
  void cd_up(const Dir* current, const Dir* /*up*/) { commands.cd_up(current); }
  void invalid(std::string_view verb) { commands.invalid(verb); }
};

int check(int fd, std::string_view path, bool regular) {
  Source source{fd, regular, 0};
  if (regular) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at > 0) source.start = static_cast<std::uint64_t>(at);
  }
  LogFile log(fd);
  LineReader reader(log.stream);
  Findings findings(path, !regular);
  LineEnds ends;
  CountedLines lines(reader, source, findings, ends);
  NameTree tree(new_dir(nullptr, "/"));
  ListingSteps listings(lines, findings, ends, tree);
  CommandSteps commands(lines, findings, ends, tree, listings);
  CheckSteps steps{commands, listings};
  try {
    run_log(steps, tree.root(), lines);
  } catch (const std::exception& failure) {
    // A line longer than memory holds, as the executable's own reader fails on it:
    // what was found before it is written first.
    findings.close(lines.number());
    findings.flush();
    const std::string where = std::string(path) + " at line " + std::to_string(lines.number() + 1);
    give_up("cannot check ", where, failure.what());
  }
  findings.close(lines.number());
  findings.flush();
  if (log.buffer.read_error() != 0) {
    give_up("cannot read ", path, std::strerror(log.buffer.read_error()));
  }
  return findings.count() == 0 ? kClean : kFound;
}

constexpr std::string_view kUsage = "usage: check-log [--] FILE  (- for standard input)\n";

}  // namespace

int main(int argc, char** argv) {
  // "--" ends the options, so that a FILE may start with '-'.
  const bool dashes = argc == 3 && std::string_view(argv[1]) == "--";
  if (dashes) {
    --argc;
    ++argv;
  }
  if (argc != 2 || argv[1][0] == '\0') {
    static_cast<void>(write_bytes(STDERR_FILENO, kUsage.data(), kUsage.size()));
    return kCannotCheck;
  }
  const std::string_view file = argv[1];
  if (!dashes && (file == "-h" || file == "--help")) {
    if (write_bytes(STDOUT_FILENO, kUsage.data(), kUsage.size()) != 0) return kCannotCheck;
    return kClean;
  }
  if (!dashes && file.size() > 1 && file[0] == '-') {
    give_up("unknown option: ", shown_path(file), "a FILE that starts with '-' comes after --");
  }
  int fd = STDIN_FILENO;
  std::string shown = "<stdin>";
  if (file != "-") {  // "-" is standard input after "--" too, as cat reads it
    shown = shown_path(file);
    fd = ::open(argv[1], O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) give_up("cannot open ", shown, std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) give_up("cannot read ", shown, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) give_up("cannot read ", shown, std::strerror(EISDIR));
  // Findings appended to the log being read would be read back as lines, without end.
  struct stat out {};
  if (S_ISREG(info.st_mode) && ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == info.st_dev &&
      out.st_ino == info.st_ino) {
    give_up("cannot check ", shown, "it is also standard output");
  }
  try {
    return check(fd, shown, S_ISREG(info.st_mode));
  } catch (const std::exception& failure) {
    give_up("cannot check ", shown, failure.what());  // memory for its first tables
  }
}
