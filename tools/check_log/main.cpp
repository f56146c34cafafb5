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
#include <cstdlib>
#include <cstring>
#include <exception>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "answer.h"
#include "command_steps.h"
#include "counted_lines.h"
#include "findings.h"
#include "fixes.h"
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

  std::string_view command(Dir* current, std::string_view line) {
    return commands.command(current, line);
  }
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

// One reading of the log, with the objects it needs: as the executable reads it,
// or each line as its fixes leave it.
struct Reading {
  Reading(LineReader& reader, const Source& source, Findings& findings, Fixes& fixes)
      : lines(reader, source, findings, ends, fixes),
        tree(new_dir(nullptr, "/")),
        listings(lines, findings, ends, tree, fixes),
        commands(lines, findings, ends, tree, listings, fixes),
        steps{commands, listings} {}

  // Reads the log to its end (or to where the reading stops), the findings said.
  void run(std::string_view path, Findings& findings) {
    try {
      run_log(steps, tree.root(), lines);
    } catch (const std::exception& failure) {
      // A line longer than memory holds, as the executable's own reader fails on
      // it: what was found before it is written first.
      findings.close(lines.number());
      findings.flush();
      const std::string where =
          std::string(path) + " at line " + std::to_string(lines.number() + 1);
      give_up("cannot check ", where, failure.what());
    }
    findings.close(lines.number());
    findings.flush();
  }

  LineEnds ends;
  CountedLines lines;
  NameTree tree;
  ListingSteps listings;
  CommandSteps commands;
  CheckSteps steps;
};

// A stream over text in memory.
struct TextBuffer final : std::streambuf {
  explicit TextBuffer(std::string& text) {
    setg(text.data(), text.data(), text.data() + text.size());
  }
};

void check_read(const LogFile& log, std::string_view path) {
  if (log.buffer.read_error() != 0) {
    give_up("cannot read ", path, std::strerror(log.buffer.read_error()));
  }
}

// The findings of the log on `fd`, as they are found. Where fixes of lines before
// the run's end change what follows it, the log is read a second time, each line
// as fixed, and that reading says what follows the end.
int check_findings(int fd, std::string_view path, bool regular) {
  Source source{fd, regular, 0};
  if (regular) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at > 0) source.start = static_cast<std::uint64_t>(at);
  }
  LogFile log(fd);
  LineReader reader(log.stream);
  Findings findings(path, !regular);
  Fixes fixes;
  Reading first(reader, source, findings, fixes);
  if (!regular) first.lines.keep_read();
  first.run(path, findings);
  check_read(log, path);
  if (first.lines.stopped()) {
    findings.quiet_through(first.lines.number());
    Fixes unkept;
    const auto read_again = [&](LineReader& again, LineReader* then) {
      Reading second(again, source, findings, unkept);
      second.lines.read_as_fixed();
      if (then != nullptr) second.lines.then_read(*then);
      second.run(path, findings);
    };
    if (regular) {
      const int again = ::dup(fd);
      if (again < 0 || ::lseek(again, static_cast<off_t>(source.start), SEEK_SET) < 0) {
        give_up("cannot read ", path, std::strerror(errno));
      }
      LogFile log_again(again);
      LineReader reader_again(log_again.stream);
      read_again(reader_again, nullptr);
      check_read(log_again, path);
    } else {
      std::string read = first.lines.kept_read();
      TextBuffer buffer(read);
      std::istream in(&buffer);
      LineReader reader_again(in);
      read_again(reader_again, &reader);
      check_read(log, path);
    }
  }
  return findings.count() == 0 ? kClean : kFound;
}

// FILE as the diff names it, relative to where check-log runs where it can be, so
// that patch -p1 and git apply apply it there.
std::string diff_path(std::string_view file) {
  std::string path(file);
  if (path.front() == '/') {
    if (char* const here = ::getcwd(nullptr, 0)) {
      const std::string prefix = std::string(here) + "/";
      std::free(here);
      if (path.compare(0, prefix.size(), prefix) == 0) path.erase(0, prefix.size());
    }
  }
  while (path.compare(0, 2, "./") == 0) path.erase(0, path.find_first_not_of('/', 2));
  return path;
}

// The diff that makes the certain fixes of the log on `fd`, read whole first, each
// line as the fixes of the lines before it leave it.
int check_diff(int fd, std::string_view shown, std::string_view file) {
  std::string text;
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) give_up("cannot read ", shown, std::strerror(errno));
    if (got == 0) break;
    text.append(block.data(), static_cast<std::size_t>(got));
  }
  Fixes fixes;
  fixes.keep_for(text);
  TextBuffer buffer(text);
  std::istream in(&buffer);
  LineReader reader(in);
  Findings findings(shown, false);
  findings.keep_quiet();
  Reading reading(reader, Source{fd, false, 0}, findings, fixes);
  reading.lines.read_as_fixed();
  reading.run(shown, findings);
  fixes.convert_ends(reading.ends.conversion());
  const std::string diff = fixes.diff(diff_path(file));
  if (const int failure = write_bytes(STDOUT_FILENO, diff.data(), diff.size()); failure != 0) {
    give_up("cannot write the diff to standard output", "", std::strerror(failure));
  }
  return findings.count() == 0 ? kClean : kFound;
}

constexpr std::string_view kUsage = "usage: check-log [--diff] [--] FILE  (- for standard input)\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    if (write_bytes(STDOUT_FILENO, kUsage.data(), kUsage.size()) != 0) return kCannotCheck;
    return kClean;
  }
  std::size_t at = 0;
  const bool diff = at < args.size() && args[at] == "--diff";
  if (diff) ++at;
  // "--" ends the options, so that a FILE may start with '-'.
  const bool dashes = at < args.size() && args[at] == "--";
  if (dashes) ++at;
  if (args.size() != at + 1 || args[at].empty()) {
    static_cast<void>(write_bytes(STDERR_FILENO, kUsage.data(), kUsage.size()));
    return kCannotCheck;
  }
  const std::string_view file = args[at];
  if (!dashes && file.size() > 1 && file[0] == '-') {
    give_up("unknown option: ", shown_path(file), "a FILE that starts with '-' comes after --");
  }
  int fd = STDIN_FILENO;
  std::string shown = "<stdin>";
  if (file == "-") {  // standard input after "--" too, as cat reads it
    if (diff) give_up("--diff needs a FILE", "", "a diff names the file it changes");
  } else {
    shown = shown_path(file);
    fd = ::open(argv[argc - 1], O_RDONLY | O_CLOEXEC | O_NOCTTY);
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
    return diff ? check_diff(fd, shown, file) : check_findings(fd, shown, S_ISREG(info.st_mode));
  } catch (const std::exception& failure) {
    give_up("cannot check ", shown, failure.what());  // memory for its first tables
  }
}
