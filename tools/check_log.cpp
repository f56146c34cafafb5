// check-log: which lines of a session log the executable reads in a way that its
// writer may not have meant, and the line at which its run would end. It reads the
// log through the executable's own reader (interpreter.h, log_lines.h) and rebuilds
// the same tree of directory names, so it finds what the executable would find.
//
// usage: check_log FILE        (- reads standard input)
//   One finding a line on standard output, in line order: FILE:LINE: message.
//   Status 0: nothing found; 1: findings; 2: wrong arguments, FILE cannot be read,
//   or the findings cannot be written (a message on standard error).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "answer.h"
#include "interpreter.h"
#include "line_output.h"
#include "log_lines.h"
#include "name_index.h"

namespace {

constexpr int kClean = 0;
constexpr int kFound = 1;
constexpr int kCannotCheck = 2;

[[noreturn]] void give_up(std::string_view what, std::string_view name, const char* reason) {
  std::string message = "check-log: ";
  message.append(what).append(name);
  if (reason != nullptr) message.append(": ").append(reason);
  message += '\n';
  static_cast<void>(write_bytes(STDERR_FILENO, message.data(), message.size()));
  std::exit(kCannotCheck);
}

// The most bytes of a name that a finding quotes: a line can be as long as the log.
constexpr std::size_t kMostQuoted = 200;

// Appends `name` between single quotes, its control characters, quotes and
// backslashes escaped, so that every name reads as it is stored; a longer name is
// cut, with its length after it.
void append_quoted(std::string& text, std::string_view name) {
  text += '\'';
  for (const char c : name.substr(0, kMostQuoted)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'') {
      text += '\\';
      text += c;
    } else if (c == '\r') {
      text.append("\\r");
    } else if (c == '\t') {
      text.append("\\t");
    } else if (byte < 0x20 || byte == 0x7f) {
      constexpr char kHex[] = "0123456789abcdef";
      text.append("\\x");
      text += kHex[byte >> 4];
      text += kHex[byte & 0xf];
    } else {
      text += c;
    }
  }
  text += '\'';
  if (name.size() > kMostQuoted)
    text.append("... (").append(std::to_string(name.size())).append(" bytes)");
}

// The findings, gathered into large writes: a log can have a finding on every line.
class Findings {
 public:
  explicit Findings(std::string_view file) : file_(file) {}

  // Starts a finding at `line`; the message follows with add(), and end() closes it.
  Findings& at(std::uint64_t line) {
    ++count_;
    text_.append(file_).append(":").append(std::to_string(line)).append(": ");
    return *this;
  }
  Findings& add(std::string_view part) {
    text_.append(part);
    return *this;
  }
  Findings& add(std::uint64_t number) {
    text_.append(std::to_string(number));
    return *this;
  }
  // A name between single quotes, escaped as append_quoted does.
  Findings& quoted(std::string_view name) {
    append_quoted(text_, name);
    return *this;
  }
  void end() {
    text_ += '\n';
    if (text_.size() >= kFlushAt) flush();
  }

  void flush() {
    if (const int failure = write_bytes(STDOUT_FILENO, text_.data(), text_.size()); failure != 0) {
      give_up("cannot write the findings to standard output", "", std::strerror(failure));
    }
    text_.clear();
  }

  std::uint64_t count() const { return count_; }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 16;
  std::string_view file_;
  std::string text_;
  std::uint64_t count_ = 0;
};

// The files of the listing being read, by name, so that a name given twice in it
// is found with the line that gave it first. One listing is enough: entries
// reach a directory only through its listings, and a listing that repeats one is
// reported as a whole. Hashed under the run's key, as the name index is, so that
// no log can choose names that fall in one place.
class ListingNames {
 public:
  struct Entry {
    const char* name;  // a copy in `blocks_` or `large_`
    std::size_t length;
    std::uint64_t line;
  };

  ListingNames() : slots_(kFewest, 0) {}

  // Forgets every entry, for the next listing.
  void clear() {
    entries_.clear();
    if (slots_.size() > kFewest) {
      slots_.assign(kFewest, 0);
      slots_.shrink_to_fit();
    } else {
      std::fill(slots_.begin(), slots_.end(), 0);
    }
    blocks_.resize(std::min<std::size_t>(blocks_.size(), 1));
    large_.clear();
    used_ = 0;
  }

  // The entry of that name, or null.
  const Entry* find(std::string_view name) const {
    const std::uint32_t slot = slots_[slot_of(name)];
    return slot == 0 ? nullptr : &entries_[slot - 1];
  }

  // Adds a name that is not in the table yet, with the line that gave it.
  void add(std::string_view name, std::uint64_t line) {
    if (entries_.size() >= kMost) return;  // past what a slot can hold: not checked
    if (4 * (entries_.size() + 1) >= 3 * slots_.size()) grow();
    entries_.push_back(Entry{keep(name), name.size(), line});
    slots_[slot_of(name)] = static_cast<std::uint32_t>(entries_.size());
  }

 private:
  static constexpr std::size_t kFewest = 64;
  static constexpr std::size_t kMost = 0xFFFFFFFE;
  static constexpr std::size_t kBlock = std::size_t{1} << 16;

  std::size_t slot_of(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t hash = siphash<1, 3>(run_key(), name);
    for (auto at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0) return at;
      const Entry& e = entries_[slot - 1];
      if (std::string_view(e.name, e.length) == name) return at;
    }
  }

  void grow() {
    slots_.assign(2 * slots_.size(), 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      slots_[slot_of(std::string_view(e.name, e.length))] = static_cast<std::uint32_t>(i + 1);
    }
  }

  // A copy of a file's name, which lives in the line buffer only until the next line.
  const char* keep(std::string_view name) {
    if (name.size() > kBlock / 4) {
      large_.push_back(std::make_unique<char[]>(name.size()));
      name.copy(large_.back().get(), name.size());
      return large_.back().get();
    }
    if (blocks_.empty() || used_ + name.size() > kBlock) {
      blocks_.push_back(std::make_unique<char[]>(kBlock));
      used_ = 0;
    }
    char* const at = blocks_.back().get() + used_;
    name.copy(at, name.size());
    used_ += name.size();
    return at;
  }

  std::vector<std::uint32_t> slots_;  // a power of two of them; 0 is empty, else index + 1
  std::deque<Entry> entries_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> large_;
  std::size_t used_ = 0;
};

// Directories that a listing gave files but no subdirectory: with the nodes'
// children, what tells a directory that a listing has given entries. A flat set
// of the nodes' addresses, which no log chooses.
class FilesOnly {
 public:
  bool contains(const Dir* dir) { return slot_of(dir) == dir; }

  void add(const Dir* dir) {
    if (4 * (count_ + 1) >= 3 * slots_.size()) grow();
    const Dir*& slot = slot_of(dir);
    if (slot == nullptr) ++count_;
    slot = dir;
  }

 private:
  const Dir*& slot_of(const Dir* dir) {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t mixed = reinterpret_cast<std::uintptr_t>(dir) * 0x9e3779b97f4a7c15ULL;
    for (auto at = static_cast<std::size_t>(mixed >> 32) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == nullptr || slots_[at] == dir) return slots_[at];
    }
  }

  void grow() {
    std::vector<const Dir*> old(2 * slots_.size(), nullptr);
    old.swap(slots_);
    for (const Dir* d : old) {
      if (d != nullptr) slot_of(d) = d;
    }
  }

  std::vector<const Dir*> slots_ = std::vector<const Dir*>(64, nullptr);
  std::size_t count_ = 0;
};

// The log's lines, counted, with the one report of how its lines end, and of its
// first line.
struct CountedLines {
  LineReader& reader;
  Findings& findings;
  std::uint64_t number = 0;
  bool carriage_return_seen = false;
  bool first_has_returns = false;  // the first line holds "\r$", as lines ended by \r alone do
  bool checking = true;

  bool next(std::string_view& line) {
    if (!reader.next(line)) return false;
    ++number;
    // The first line is dropped whatever it holds: line ends matter from the second.
    if (checking && number > 1 && !carriage_return_seen && !line.empty() && line.back() == '\r') {
      carriage_return_seen = true;
      findings.at(number)
          .add("the line ends in a carriage return (Windows line ends): it stays part of ")
          .add("every line; sed 's/\\r$//' converts the log")
          .end();
    }
    if (number == 1 && checking) {
      first_has_returns = line.find("\r$") != std::string_view::npos;
      std::string_view first = line;
      if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
      if (first != "$ cd /") {
        findings.at(1).add("the first line ").quoted(first).add(" is not '$ cd /': it is ");
        findings.add("dropped unread, as every first line is").end();
      }
    }
    return true;
  }
};

// check-log's steps: the findings, and the tree of directory names that the
// executable builds, without files.
class CheckSteps {
 public:
  CheckSteps(CountedLines& lines, Findings& findings) : lines_(lines), findings_(findings) {}

  // Where the run ends, and the message that says why; 0 while it goes on.
  std::uint64_t end_line = 0;
  std::string end_message;

  void command(const Dir* /*current*/, std::string_view line) {
    command_ = line;
    WordReader words(line);
    const std::string_view prompt = words.next();
    if (prompt == "$" || words.next().empty()) return;  // a line of one word ends the run
    if (prompt == "$cd" || prompt == "$ls") {
      finding().add("the first word ").quoted(prompt).add(" is taken as the prompt: a blank");
      findings_.add(" is missing after '$'").end();
    } else if (prompt == "cd" || prompt == "ls") {
      finding().add("the first word ").quoted(prompt).add(" is taken as the prompt, never as");
      findings_.add(" the command: the '$' is missing").end();
    } else {
      finding().add("the first word ").quoted(prompt).add(" is not the prompt '$': the line is");
      findings_.add(" read as a command all the same").end();
    }
  }

  void name_read(std::string_view name, WordReader& words) {
    if (!words.next().empty()) {
      finding().add("the words after the name ").quoted(name).add(" are ignored").end();
    }
  }

  Dir* subdir(Dir* dir, std::string_view name, std::string_view verb) {
    if (Dir* found = find_child(index_, dir, name)) {
      if (name.empty()) {
        finding().add(verb == "ls" ? "ls followed by white space lists the directory with an"
                                   : "cd without a name enters the directory with an");
        findings_.add(" empty name in ").quoted(dir->name).add(", not ").quoted(dir->name);
        findings_.add(" itself").end();
      } else if (name == ".." || name == "/") {
        finding().add(verb).add(" ").add(name).add(" names the directory called ").quoted(name);
        findings_.add(" in ").quoted(dir->name).add(name == ".." ? ", not the parent"
                                                                 : ", not the root");
        findings_.end();
      }
      return found;
    }
    std::string& message = end_message;
    if (name.empty()) {
      message.append(verb).append(verb == "ls" ? " followed by white space" : " without a name");
      message.append(" looks for a directory with an empty name, and ");
      append_quoted(message, dir->name);
      message.append(" has none");
    } else {
      message.append(verb).append(" ");
      append_quoted(message, name);
      message.append(": ");
      append_quoted(message, dir->name);
      message.append(" has no directory of that name");
      if (name == "/") message.append(" (cd / does not go to the root)");
    }
    end_line = lines_.number;
    return nullptr;
  }

  // A listing of a directory that an earlier one gave entries adds its own to
  // them, so that a name both give counts twice: said at its first entry, as a
  // listing that gives none changes nothing.
  void listing(Dir* target) {
    names_.clear();
    listing_line_ = lines_.number;
    listing_added_ = false;
    listing_files_ = false;
    relisting_ = !target->subdirs.empty() || files_only_.contains(target);
  }

  bool add_dir(Dir* /*current*/, Dir* target, std::string_view line) {
    if (!dir_line_has_name(line)) {
      end_message = "a directory line of just 'dir' has no name, and the test case fails";
      end_message += " with std::out_of_range";
      end_line = lines_.number;
      return false;
    }
    const std::string_view name = dir_line_name(line);
    bool reported = false;
    if (!is_space(line[kDirNameStart - 1])) {
      finding()
          .add("the directory line ")
          .quoted(line)
          .add(" skips its fourth character: a directory named ")
          .quoted(name)
          .end();
      reported = true;
    } else if (name.empty()) {
      finding()
          .add("the directory line ")
          .quoted(line)
          .add(" names a directory with an empty name");
      findings_.end();
      reported = true;
    }
    if (!name.empty() && name.back() == '\r') {
      std::string_view visible = name;
      visible.remove_suffix(1);
      finding()
          .add("the directory name ")
          .quoted(name)
          .add(" ends in a carriage return, which it keeps: cd ")
          .quoted(visible)
          .add(" does not find it")
          .end();
      reported = true;
    } else if (name == ".." || name == "/") {
      finding()
          .add("the directory name ")
          .quoted(name)
          .add(name == ".." ? " is looked up by ls .. alone: cd .. goes to the parent"
                            : " is what cd / and ls / look up: neither goes to the root");
      findings_.end();
      reported = true;
    } else if (name.find_first_of(" \t\n\v\f\r") != std::string_view::npos) {
      finding()
          .add("the directory name ")
          .quoted(name)
          .add(" holds white space, which it keeps: a cd name is one word, so no cd enters it")
          .end();
      reported = true;
    }
    // Before the new node, so that an earlier directory of the name is the one found.
    enter(target, name, true, reported);
    target->subdirs.push_back(new_dir(target, name));
    return true;
  }

  void add_file(Dir* target, std::string_view line) {
    const FileLineReading read = read_file_line(line);
    const std::string_view name = read.file.name;
    const std::size_t word_stop = word_end(line, read.size_start);
    const std::string_view size_word = line.substr(read.size_start, word_stop - read.size_start);
    bool reported = true;
    switch (read.size_reading) {
      case SizeReading::kNothing:
        finding().add(line.empty() ? "an empty line" : "a blank line");
        findings_.add(" in a listing adds a file of size 0 with an empty name").end();
        break;
      case SizeReading::kNoDigits:
        if (starts_command(line.substr(read.size_start))) {
          finding().add("a command line indented by white space is a listing line: it adds a");
          findings_.add(" file of size 0 with an empty name, and the listing goes on").end();
        } else {
          finding().add("the size ").quoted(size_word).add(" is not a number: it adds a file of");
          findings_.add(" size 0 with an empty name").end();
        }
        break;
      case SizeReading::kTooLarge:
        finding().add("the size ").quoted(size_word);
        findings_.add(read.negative ? " is beyond 32 bits: read as "
                                    : " is above 4294967295: read as ");
        findings_.add("4294967295, and the name is not read: an empty name").end();
        break;
      case SizeReading::kNumber:
        reported = false;
        if (read.size_end < word_stop) {
          finding()
              .add("the size ")
              .quoted(size_word)
              .add(" is not a whole number: read as ")
              .add(read.file.size)
              .add(", name ")
              .quoted(name)
              .end();
          reported = true;
        } else if (read.negative) {
          finding()
              .add("the size ")
              .quoted(size_word)
              .add(" has a minus sign: read as ")
              .add(read.file.size)
              .end();
          reported = true;
        }
        if (name.empty()) {
          finding().add("the size ").add(read.file.size).add(" has no name: a file with an empty");
          findings_.add(" name").end();
          reported = true;
        } else if (word_start(line, read.name_end) < line.size()) {
          finding()
              .add("the words after the name ")
              .quoted(name)
              .add(" are ignored: a file name ends at the first blank")
              .end();
          reported = true;
        }
        break;
    }
    enter(target, name, false, reported);
    constexpr std::uint64_t kMostTotal = 0xFFFFFFFF;
    if (total_ <= kMostTotal && total_ + read.file.size > kMostTotal) {
      finding().add("with this file the tree's total passes 4294967295: totals wrap modulo 2^32");
      findings_.end();
    }
    total_ += read.file.size;
  }

  void listed(Dir* target) {
    if (listing_files_ && target->subdirs.empty()) files_only_.add(target);
    relisting_ = false;
    names_.clear();
  }
  void cd(std::string_view /*name*/) {}

  void cd_up(const Dir* current, const Dir* /*up*/) {
    if (current->parent == nullptr)
      finding().add("cd .. in the root: the root stays current").end();
  }

  void invalid(std::string_view verb) {
    WordReader words(command_);
    if (words.next().empty()) {
      end_message = command_.empty() ? "an empty line" : "a blank line";
      end_message += " where a command is expected";
    } else if (verb.empty()) {
      end_message = "a line of one word where a command is expected";
    } else {
      end_message = "the command ";
      append_quoted(end_message, verb);
      end_message += " is neither cd nor ls";
    }
    end_line = lines_.number;
  }

 private:
  Findings& finding() { return findings_.at(lines_.number); }

  // Records a new entry of `dir`, the target of the listing, and reports a name it
  // already has: not an empty name already reported, nor in a listing that
  // repeats one, which is reported once, at its first entry.
  void enter(Dir* dir, std::string_view name, bool is_dir, bool reported) {
    listing_files_ = listing_files_ || !is_dir;
    if (!listing_added_) {
      listing_added_ = true;
      if (relisting_) {
        finding().add("the listing of ").quoted(dir->name).add(" from line ").add(listing_line_);
        findings_.add(" repeats an earlier one: a name that both give counts twice").end();
      }
    }
    if (relisting_) return;
    // The directories of the name are the node's own children, found as cd finds
    // them; the files, in the table of this listing's file names.
    const bool dir_before = find_child(index_, dir, name) != nullptr;
    const ListingNames::Entry* file_before = names_.find(name);
    if (!is_dir && file_before == nullptr) names_.add(name, lines_.number);
    if (!dir_before && file_before == nullptr) return;
    if (reported && name.empty()) return;  // an empty name was reported as such
    finding().add(is_dir ? "the directory " : "the file ").quoted(name).add(" is already ");
    if (file_before != nullptr) {
      findings_.add("a file in ").quoted(dir->name).add(" (line ").add(file_before->line);
      findings_.add("): both are kept").add(is_dir ? "" : ", and both count");
    } else {
      findings_.add("a directory in ").quoted(dir->name).add(": both are kept");
      if (is_dir) findings_.add(", and cd ").quoted(name).add(" enters the first");
    }
    findings_.end();
  }

  CountedLines& lines_;
  Findings& findings_;
  NameIndex index_;
  ListingNames names_;
  FilesOnly files_only_;
  std::string_view command_;
  std::uint64_t listing_line_ = 0;  // the line of the ls whose listing is being read
  bool listing_added_ = false;      // that listing has added an entry
  bool listing_files_ = false;      // a file
  bool relisting_ = false;
  std::uint64_t total_ =
      0;  // every file's size so far, as the tree's total would be without wrapping
};

int check(int fd, std::string_view shown, bool regular) {
  LogFile log(fd);
  LineReader reader(log.stream);
  Findings findings(shown);
  CountedLines lines{reader, findings};
  CheckSteps steps(lines, findings);
  Dir* const root = new_dir(nullptr, "/");
  const bool ended = run_log(steps, root, lines) == nullptr;
  if (ended) {
    // Past the end of the run nothing is read. The lines of a file are counted; a
    // pipe or a terminal is left, as the executable leaves it, since its writer
    // may never end it.
    const std::uint64_t end_line = steps.end_line;
    lines.checking = false;
    std::string_view rest;
    while (regular && lines.next(rest)) {
    }
    const std::uint64_t after = lines.number - end_line;
    findings.at(end_line).add(steps.end_message).add(": the run ends here");
    if (!regular) {
      findings.add("; what follows it is never read");
    } else if (after == 0) {
      findings.add(", at the last line");
    } else {
      findings.add("; ").add(after).add(after == 1 ? " line after it is" : " lines after it are");
      findings.add(" never read");
    }
    findings.end();
  }
  if (lines.number == 1 && lines.first_has_returns) {
    // Lines ended by carriage returns alone, as old Macs wrote them: all one line.
    findings.at(1)
        .add("carriage returns end the lines of this log, and only a line feed ends a line")
        .add(": it is all one line, the dropped first one; tr '\\r' '\\n' converts it")
        .end();
  }
  findings.flush();
  if (log.buffer.read_error() != 0) {
    give_up("cannot read ", shown, std::strerror(log.buffer.read_error()));
  }
  return findings.count() == 0 ? kClean : kFound;
}

constexpr std::string_view kUsage = "usage: check-log FILE  (- for standard input)\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    static_cast<void>(write_bytes(STDERR_FILENO, kUsage.data(), kUsage.size()));
    return kCannotCheck;
  }
  const std::string_view file = argv[1];
  if (file == "-h" || file == "--help") {
    if (write_bytes(STDOUT_FILENO, kUsage.data(), kUsage.size()) != 0) return kCannotCheck;
    return kClean;
  }
  int fd = STDIN_FILENO;
  std::string_view shown = "<stdin>";
  if (file != "-") {
    fd = ::open(argv[1], O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) give_up("cannot open ", file, std::strerror(errno));
    shown = file;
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
    // A line longer than memory holds, as the executable's own reader fails on it.
    give_up("cannot check ", shown, failure.what());
  }
}
