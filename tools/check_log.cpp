// check-log: which lines of a session log the executable reads in a way that its
// writer may not have meant, and the line at which its run would end. It reads the
// log through the executable's own reader (interpreter.h, log_lines.h) and rebuilds
// the same tree of directory names, so it finds what the executable would find;
// past the end of the run it reads on, as a compiler does after an error, so that
// one run names every mistake.
//
// usage: check_log FILE        (- reads standard input from where it stands)
//   One finding a line on standard output, in line order, at most one a line:
//   FILE:LINE:COLUMN: error|warning: message [kind].
//   Status 0: nothing found; 1: findings; 2: wrong arguments, FILE cannot be read,
//   or the findings cannot be written (a message on standard error).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "answer.h"
#include "interpreter.h"
#include "line_output.h"
#include "log_lines.h"
#include "name_index.h"
#include "name_table.h"

namespace {

constexpr int kClean = 0;
constexpr int kFound = 1;
constexpr int kCannotCheck = 2;

// The kinds of finding, one for each row of docs/check-log.md's table: stable
// names that a user can look up and a tool can filter on.
namespace kind {
constexpr std::string_view kNotCommand = "not-a-command";
constexpr std::string_view kUnknownCommand = "unknown-command";
constexpr std::string_view kMissingDir = "missing-dir";
constexpr std::string_view kLoneDir = "lone-dir";
constexpr std::string_view kSizeNotNumber = "size-not-number";
constexpr std::string_view kIndentedCommand = "indented-command";
constexpr std::string_view kSizeNotWhole = "size-not-whole";
constexpr std::string_view kNoName = "no-name";
constexpr std::string_view kSizeRange = "size-out-of-range";
constexpr std::string_view kExtraWords = "extra-words";
constexpr std::string_view kBlankLine = "blank-line";
constexpr std::string_view kDirSeparator = "dir-separator";
constexpr std::string_view kDirSpace = "dir-name-space";
constexpr std::string_view kDuplicate = "duplicate";
constexpr std::string_view kRelisting = "relisting";
constexpr std::string_view kCdUpRoot = "cd-up-root";
constexpr std::string_view kEmptyName = "empty-name";
constexpr std::string_view kLiteralName = "literal-name";
constexpr std::string_view kPrompt = "prompt";
constexpr std::string_view kTotalWraps = "total-wraps";
constexpr std::string_view kFirstLine = "first-line";
constexpr std::string_view kLineEnds = "line-ends";
}  // namespace kind

// The most bytes of a name that a finding quotes: a line can be as long as the log.
constexpr std::size_t kMostQuoted = 200;

// The length of the UTF-8 sequence at the start of `text` if it is a valid one of
// a character that a terminal shows as itself, else 0. The C1 controls, the
// format characters (bidirectional controls among them), the line and paragraph
// separators and the noncharacters are valid but act on a terminal or an editor,
// or show as nothing, so they count as bytes to escape.
std::size_t printable_sequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte, narrower for some leads
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  std::uint32_t code = lead & (0xff >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if (i > 1 && (byte(i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3f);
  }
  if (code <= 0x9f) return 0;  // the C1 controls
  // The format characters, which show as nothing or change what is shown around
  // them (bidirectional controls, joiners, a byte-order mark, tags), the fillers
  // that show as nothing, and the noncharacters.
  struct Range {
    std::uint32_t first, last;
  };
  static constexpr Range kInvisible[] = {
      {0x00ad, 0x00ad},   {0x034f, 0x034f},   {0x0600, 0x0605},   {0x061c, 0x061c},
      {0x06dd, 0x06dd},   {0x070f, 0x070f},   {0x08e2, 0x08e2},   {0x115f, 0x1160},
      {0x17b4, 0x17b5},   {0x180b, 0x180f},   {0x200b, 0x200f},   {0x2028, 0x202e},
      {0x2060, 0x206f},   {0x3164, 0x3164},   {0xfdd0, 0xfdef},   {0xfe00, 0xfe0f},
      {0xfeff, 0xfeff},   {0xffa0, 0xffa0},   {0xfff0, 0xfffb},   {0x110bd, 0x110bd},
      {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a},
      {0xe0000, 0xe0fff},
  };
  if ((code & 0xfffe) == 0xfffe) return 0;  // U+FFFE and U+FFFF of every plane
  for (const Range& range : kInvisible) {
    if (code >= range.first && code <= range.last) return 0;
  }
  return length;
}

void append_hex(std::string& text, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  text.append("\\x");
  text += kHex[byte >> 4];
  text += kHex[byte & 0xf];
}

// Appends `name` as a terminal can show it: printable ASCII and printable UTF-8
// characters as they are, a carriage return as \r and a tab as \t, every other
// byte as \xNN. In a quoted name, quotes and backslashes get a backslash too, so
// that it reads as it is stored. At most `most` bytes of it, never half a
// character; returns how many were taken.
std::size_t append_escaped(std::string& text, std::string_view name, bool quoted,
                           std::size_t most) {
  std::size_t at = 0;
  while (at < name.size()) {
    const char c = name[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const std::size_t length = printable_sequence(name.substr(at));
      if (at + std::max<std::size_t>(length, 1) > most) break;
      if (length == 0) {
        append_hex(text, byte);
        ++at;
      } else {
        text.append(name.substr(at, length));
        at += length;
      }
      continue;
    }
    if (at + 1 > most) break;
    if (quoted && (c == '\\' || c == '\'')) {
      text += '\\';
      text += c;
    } else if (c == '\r') {
      text.append("\\r");
    } else if (c == '\t') {
      text.append("\\t");
    } else if (byte < 0x20 || byte == 0x7f) {
      append_hex(text, byte);
    } else {
      text += c;
    }
    ++at;
  }
  return at;
}

// Appends `name` between single quotes, escaped; a longer name is cut, with its
// length after it.
void append_quoted(std::string& text, std::string_view name) {
  text += '\'';
  const std::size_t taken = append_escaped(text, name, true, kMostQuoted);
  text += '\'';
  if (taken < name.size())
    text.append("... (").append(std::to_string(name.size())).append(" bytes)");
}

// FILE as it is shown in findings and messages: escaped, so that a name cannot
// drive the terminal or split a line, but not quoted, so that an editor opens it.
std::string shown_path(std::string_view path) {
  std::string shown;
  append_escaped(shown, path, false, path.size());
  return shown;
}

[[noreturn]] void give_up(std::string_view what, std::string_view name, const char* reason) {
  std::string message = "check-log: ";
  message.append(what).append(name);
  if (reason != nullptr) message.append(": ").append(reason);
  message += '\n';
  static_cast<void>(write_bytes(STDERR_FILENO, message.data(), message.size()));
  std::exit(kCannotCheck);
}

// A name to quote in a message.
struct Quoted {
  std::string_view name;
};

// A name to show in a message as it would be typed, escaped but not quoted.
struct Shown {
  std::string_view name;
};

// Builds a message with <<: text, numbers and quoted names.
class Text {
 public:
  explicit Text(std::string& text) : text_(&text) {}
  Text& operator<<(std::string_view part) {
    text_->append(part);
    return *this;
  }
  Text& operator<<(std::uint64_t number) {
    char digits[20];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    text_->append(digits, written.ptr);
    return *this;
  }
  Text& operator<<(Quoted quoted) {
    append_quoted(*text_, quoted.name);
    return *this;
  }
  Text& operator<<(Shown shown) {
    if (append_escaped(*text_, shown.name, false, kMostQuoted) < shown.name.size()) {
      text_->append("... (").append(std::to_string(shown.name.size())).append(" bytes)");
    }
    return *this;
  }

 private:
  std::string* text_;
};

// The findings, one a line, gathered into large writes (a log can have a finding on
// every line), or written one by one when the log comes from a pipe or a terminal,
// whose writer may be waiting for them.
class Findings {
 public:
  Findings(std::string_view file, bool write_each) : file_(file), write_each_(write_each) {}

  void add(std::uint64_t line, std::size_t column, bool error, std::string_view message,
           std::string_view more, std::string_view kind) {
    ++count_;
    Text(text_) << file_ << ":" << line << ":" << std::uint64_t{column}
                << (error ? ": error: " : ": warning: ") << message << more << " [" << kind
                << "]\n";
    if (write_each_ || text_.size() >= kFlushAt) flush();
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
  std::string file_;
  bool write_each_;
  std::string text_;
  std::uint64_t count_ = 0;
};

// The one finding of the line being read. What is found first leads, and what else
// is found on the line follows it in the same finding; an error leads whatever came
// before it, since it is what ends the run.
class LineFinding {
 public:
  explicit LineFinding(Findings& findings) : findings_(findings) {}

  Text warn(std::size_t column, std::string_view kind) {
    if (active_) return more();
    start(false, column, kind);
    return Text(text_);
  }
  Text fail(std::size_t column, std::string_view kind) {
    if (active_ && error_) return more();
    if (active_) more_.insert(0, "; " + text_);
    start(true, column, kind);
    return Text(text_);
  }
  // Forgets the line's finding, for one that explains the line better.
  void drop() { active_ = false; }
  // The message of the finding that leads, to say more of it.
  Text lead() { return Text(text_); }
  bool active() const { return active_; }

  // Writes the finding of `line`, if it has one.
  void close(std::uint64_t line) {
    if (!active_) return;
    findings_.add(line, column_, error_, text_, more_, kind_);
    active_ = false;
  }

 private:
  void start(bool error, std::size_t column, std::string_view kind) {
    if (!active_) more_.clear();
    active_ = true;
    error_ = error;
    column_ = column;
    kind_ = kind;
    text_.clear();
  }
  Text more() {
    more_.append("; ");
    return Text(more_);
  }

  Findings& findings_;
  bool active_ = false;
  bool error_ = false;
  std::size_t column_ = 0;
  std::string_view kind_;
  std::string text_;
  std::string more_;
};

// The names of the listing being read, by name, with the line that gave each
// first. One listing is enough: entries reach a directory only through its
// listings, and a listing that repeats one is reported as a whole. They stay
// until the next listing, so that a cd to a file just listed can say so. Hashed
// under the run's key, as the name index is, so that no log can choose names that
// fall in one place.
class ListingNames {
 public:
  // 16 bytes: a listing can hold as many entries as the log has lines.
  struct Entry {
    const char* name;  // a file's: a copy in `blocks_` or `large_`; a directory's: its node's
    std::uint32_t length;
    std::uint32_t offset : 31;  // its line, counted from the listing's command line
    std::uint32_t is_dir : 1;
  };

  // The line of an entry.
  std::uint64_t line_of(const Entry& entry) const { return start_ + entry.offset; }

  // Forgets every entry, for the listing whose command is on line `start`.
  void clear(std::uint64_t start) {
    start_ = start;
    // A large listing's room is given back, as the table's is.
    if (entries_.capacity() > NameTable::kFirstSize) {
      std::vector<Entry>().swap(entries_);
    } else {
      entries_.clear();
    }
    table_.clear();
    long_lengths_.clear();
    blocks_.resize(std::min<std::size_t>(blocks_.size(), 1));
    large_.clear();
    used_ = 0;
  }

  // The entry of that name, or null.
  const Entry* find(std::string_view name) const {
    if (name.size() >= kLong) {
      const auto first = long_lengths_.find(name.size());
      if (first == long_lengths_.end()) return nullptr;
      if (first->second != kHashed) {
        const Entry& e = entries_[first->second - 1];
        return std::string_view(e.name, e.length) == name ? &e : nullptr;
      }
    }
    const std::uint32_t found = table_.find(name, NameOf{&entries_});
    return found == NameTable::kNotFound ? nullptr : &entries_[found];
  }

  // The entry of that name if there is one; else adds it, with the line that
  // gave it, and returns null. A directory's name is its node's, which outlives
  // the listing: it is not copied.
  const Entry* find_or_add(std::string_view name, std::uint64_t line, bool is_dir) {
    // Past what an entry or a slot can hold a name is not stored, and not checked.
    if (entries_.size() >= NameTable::kMost || name.size() > kMostLength ||
        line - start_ > kMostOffset) {
      return find(name);
    }
    const auto position = static_cast<std::uint32_t>(entries_.size());
    if (name.size() >= kLong) {
      std::uint32_t& first = long_lengths_[name.size()];
      if (first == 0) {
        first = position + 1;  // the only name of its length: no other equals it
        add(name, line, is_dir);
        return nullptr;
      }
      if (first != kHashed) {
        table_.find_or_insert(NameOf{&entries_}(first - 1), first - 1, NameOf{&entries_});
        first = kHashed;
      }
    }
    const std::size_t held = table_.size();
    const std::uint32_t found = table_.find_or_insert(name, position, NameOf{&entries_});
    if (found != NameTable::kNotFound) return &entries_[found];
    if (table_.size() > held) add(name, line, is_dir);
    return nullptr;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  // Hashing is most of what a long name costs (a name can be as long as the log):
  // one this long is hashed only once another of its length comes, as only that
  // one can equal it.
  static constexpr std::size_t kLong = 1024;
  static constexpr std::uint32_t kHashed = 0xFFFFFFFF;  // in long_lengths_: in the table
  static constexpr std::size_t kMostLength = 0xFFFFFFFF;
  static constexpr std::uint64_t kMostOffset = 0x7FFFFFFF;

  void add(std::string_view name, std::uint64_t line, bool is_dir) {
    entries_.push_back(Entry{is_dir ? name.data() : keep(name),
                             static_cast<std::uint32_t>(name.size()),
                             static_cast<std::uint32_t>(line - start_), is_dir ? 1U : 0U});
  }

  struct NameOf {
    const std::vector<Entry>* entries;
    std::string_view operator()(std::uint32_t position) const {
      const Entry& e = (*entries)[position];
      return std::string_view(e.name, e.length);
    }
  };

  // A copy of a name, which lives in the line buffer only until the next line.
  const char* keep(std::string_view name) {
    if (name.size() > kBlock / 4) {
      large_.push_back(
          std::unique_ptr<char[]>(new char[name.size()]));  // not zeroed: it is written at once
      name.copy(large_.back().get(), name.size());
      return large_.back().get();
    }
    if (blocks_.empty() || used_ + name.size() > kBlock) {
      blocks_.push_back(std::unique_ptr<char[]>(new char[kBlock]));
      used_ = 0;
    }
    char* const at = blocks_.back().get() + used_;
    name.copy(at, name.size());
    used_ += name.size();
    return at;
  }

  NameTable table_;
  // Each length of long names given: the position + 1 of the one name of that
  // length not hashed yet, or kHashed once the names of that length are in table_.
  std::unordered_map<std::size_t, std::uint32_t> long_lengths_;
  std::vector<Entry> entries_;
  std::uint64_t start_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> large_;
  std::size_t used_ = 0;
};

// How the log's lines end, once a carriage return has been seen to change one.
enum class LineEnds {
  kUnknown,
  kReturnFeed,   // CR LF: a carriage return ends the line before its line feed
  kReturnAlone,  // carriage returns alone: several lines of the writer in one
};

// The 1-based column of `part`, a view into `line`.
std::size_t column_of(std::string_view line, std::string_view part) {
  return static_cast<std::size_t>(part.data() - line.data()) + 1;
}

// Whether the carriage return at `at` in `text` has more than returns after it:
// lines ended by carriage returns alone, read as one. Returns at the end only
// (CR LF, or CR CR LF) end the line as Windows writes it.
bool return_inside(std::string_view text, std::size_t at) {
  return at != std::string_view::npos && text.find_first_not_of('\r', at) != std::string_view::npos;
}
bool returns_inside(std::string_view text) { return return_inside(text, text.find('\r')); }

// `text` without the carriage returns at its end.
std::string_view without_returns(std::string_view text) {
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

// The line that an unknown command's output is read under, as a listing of the
// current directory.
constexpr std::string_view kListing = "$ ls";

// What a directory's name holds that a finding is about, found in one pass: a
// name can be as long as the log, and three scans of it (white space, a slash, a
// carriage return) cost more than the executable spends on the whole line
// (bench/check-log, the longdir shape). Such bytes are rare in names,
// so it looks at 64 bytes at a time (vectors of the compiler's, plain code on any
// target) and byte by byte only in a block that holds one.
struct NameMarks {
  bool space = false;  // white space, a carriage return included
  bool slash = false;
  std::size_t first_return = std::string_view::npos;
};

// Adds what `part` holds to `marks`; `offset` is where it starts in the name.
void mark(NameMarks& marks, std::string_view part, std::size_t offset) {
  using Block = unsigned char __attribute__((vector_size(16)));
  using Signed = signed char __attribute__((vector_size(16)));
  constexpr std::size_t kBlocks = 4;  // looked at together, then one test for all
  constexpr std::size_t kStep = kBlocks * sizeof(Block);
  const auto mark_byte = [&](std::size_t at) {
    const char c = part[at];
    if (c == '/') marks.slash = true;
    if (!is_space(c)) return;
    marks.space = true;
    if (c == '\r' && marks.first_return == std::string_view::npos) marks.first_return = offset + at;
  };
  std::size_t at = 0;
  for (; part.size() - at >= kStep; at += kStep) {
    Block low{};  // white space, and the other controls, looked at and let be
    Block slashes{};
    Block returns{};
    for (std::size_t i = 0; i < kBlocks; ++i) {
      Block bytes;
      std::memcpy(&bytes, part.data() + at + i * sizeof(Block), sizeof bytes);
      // Every white space is below '!'. Bytes 0 to 32 plus 95 are the only ones above
      // 94 as signed bytes: one signed comparison, which most targets have for bytes,
      // where unsigned needs two.
      low |= reinterpret_cast<Block>(reinterpret_cast<Signed>(bytes + 95) > 94);
      slashes |= reinterpret_cast<Block>(bytes == '/');
      returns |= reinterpret_cast<Block>(bytes == '\r');
    }
    // Byte by byte only for what is not known yet, so that a name of blanks or of
    // slashes is not read a byte at a time.
    const Block none{};
    const Block hits = (marks.space ? none : low) | (marks.slash ? none : slashes) |
                       (marks.first_return == std::string_view::npos ? returns : none);
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    if ((halves[0] | halves[1]) == 0) continue;
    for (std::size_t i = at; i < at + kStep; ++i) mark_byte(i);
  }
  for (; at < part.size(); ++at) mark_byte(at);
}

constexpr std::size_t kShortRun = 16;

// The first carriage return of a file line, or npos: only white space holds one,
// so the words that reading the line has scanned (the size's, the name) are not
// searched again, as a name can be as long as the log.
std::size_t return_between_words(std::string_view line, const FileLineReading& read,
                                 std::size_t size_stop) {
  const auto find = [&](std::size_t from, std::size_t to) {
    // Most runs of white space are a blank or two: looked at in place.
    for (; from < to && to - from < kShortRun; ++from) {
      if (line[from] == '\r') return from;
    }
    if (from >= to) return std::string_view::npos;
    const void* at = std::memchr(line.data() + from, '\r', to - from);
    return at == nullptr ? std::string_view::npos
                         : static_cast<std::size_t>(static_cast<const char*>(at) - line.data());
  };
  std::size_t at = find(0, read.size_start);
  if (at != std::string_view::npos) return at;
  std::size_t rest = size_stop;
  if (read.size_reading == SizeReading::kNumber && !read.file.name.empty()) {
    const auto name_start = static_cast<std::size_t>(read.file.name.data() - line.data());
    at = find(size_stop, name_start);
    if (at != std::string_view::npos) return at;
    rest = std::max(size_stop, read.name_end);
  }
  return find(rest, line.size());
}

// Whether `line` reads as a listing's entry, a directory or a number first: what
// follows a command that is not one is taken as its output while it does.
bool looks_listed(std::string_view line) {
  if (starts_dir(line)) return true;
  const SizeReading size = read_file_line(line).size_reading;
  return size == SizeReading::kNumber || size == SizeReading::kTooLarge;
}

// The log's lines, counted, with what is said of the first line and of carriage
// returns inside a line, and the finding of each line written once the next one
// has been read.
struct CountedLines {
  CountedLines(LineReader& lines, LineFinding& line_finding)
      : reader(lines), finding(line_finding) {}

  LineReader& reader;
  LineFinding& finding;
  std::uint64_t number = 0;
  std::uint64_t consumed = 0;  // bytes of the lines returned, their line feeds included
  LineEnds line_ends = LineEnds::kUnknown;
  bool strip_returns = false;  // past the end of the run: read as the advice converts it
  bool list_output = false;    // listing lines that come next are read as a listing
  bool first_returns = false;  // the first line holds carriage returns inside it

  bool next(std::string_view& line) {
    if (replaying_) {
      replaying_ = false;
      listing_from = number;
      line = kListing;
      return true;
    }
    if (held_) {
      held_ = false;
      line = held_line_;
      return true;
    }
    // A line's finding is written before the next line is waited for: a pipe's
    // writer may be waiting to see it.
    if (!(number == 1 && first_returns)) finding.close(number);
    for (;;) {
      const bool more = reader.next(line);
      if (number == 1 && first_returns) {
        finding.warn(column_of_return(), kind::kLineEnds)
            << "carriage returns alone end the lines of this log, and only a line feed ends a line"
            << (more ? "" : ": it is all one line, the dropped first one")
            << "; tr '\\r' '\\n' converts it";
        first_returns = false;
        finding.close(number);
      }
      if (!more) return false;
      ++number;
      consumed += line.size() + 1;
      if (number == 1) {
        first(line);
        continue_with(line);
        return true;
      }
      if (line_ends == LineEnds::kUnknown) {
        if (!starts_command(line)) {
          returns_unchecked = true;
        } else if (returns_inside(line)) {
          say_returns_alone(line.find('\r') + 1);
        }
      }
      continue_with(line);
      if (list_output) {
        // What follows a line that is not a command is read as the listing that
        // an ls there would have, most often what was meant: the ls is handed on
        // first, and the line after it.
        list_output = false;
        if (looks_listed(line)) {
          held_ = true;
          held_line_ = line;
          listing_from = number - 1;
          line = kListing;
        }
      }
      return true;
    }
  }

  // The line just returned may be a listing line, whose step looks for carriage
  // returns inside it with the scan of its words or name that it makes anyway; a
  // command line or a skipped one is looked at whole.
  bool returns_unchecked = false;
  std::uint64_t returns_alone_at = 0;  // the line where they are said

  void check_returns(std::string_view line) {
    if (!returns_unchecked) return;
    returns_unchecked = false;
    if (returns_inside(line)) say_returns_alone(line.find('\r') + 1);
  }
  // Reads `line`, the one just returned, again, as the first line of a listing of
  // the current directory: a listing line where a command was expected.
  void replay(std::string_view line) {
    replaying_ = true;
    held_ = true;
    held_line_ = line;
  }
  std::uint64_t listing_from = 0;  // the line that the ls handed on stands on

  // Whether `line` is the ls that an unknown command's output is read under.
  static bool is_listing_of_output(std::string_view line) { return line.data() == kListing.data(); }

  // Lines ended by carriage returns alone, seen at `column`: said once.
  void say_returns_alone(std::size_t column) {
    returns_unchecked = false;
    line_ends = LineEnds::kReturnAlone;
    returns_alone_at = number;
    finding.warn(column, kind::kLineEnds)
        << "carriage returns alone end the lines of this log, and only a line feed ends a"
        << " line: tr '\\r' '\\n' converts it";
  }

 private:
  void continue_with(std::string_view& line) {
    if (strip_returns) line = without_returns(line);
  }

  void first(std::string_view line) {
    // The first line is dropped whatever it holds.
    first_line_return_ = line.find('\r') + 1;
    if (returns_inside(line)) {
      first_returns = true;
      line_ends = LineEnds::kReturnAlone;
      return;
    }
    if (without_returns(line) != "$ cd /") {
      finding.warn(1, kind::kFirstLine)
          << "the first line " << Quoted{line} << " is not '$ cd /': it is dropped unread, as every"
          << " first line is";
    }
  }
  std::size_t column_of_return() const { return first_line_return_; }

  std::size_t first_line_return_ = 0;
  bool replaying_ = false;  // the ls handed on comes next, then held_line_
  bool held_ = false;       // held_line_ comes next, after the ls handed on before it
  std::string_view held_line_;
};

// How many lines a regular file holds from byte `offset` on, read without moving
// its offset; false when it cannot be read.
bool count_lines_from(int fd, std::uint64_t offset, std::uint64_t& count) {
  char block[1 << 16];
  count = 0;
  bool open_line = false;  // the last byte read is not a line feed
  for (;;) {
    const ssize_t got = ::pread(fd, block, sizeof block, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    const char* at = block;
    const char* const end = block + got;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
      ++count;
      ++at;
    }
    open_line = block[got - 1] != '\n';
    offset += static_cast<std::uint64_t>(got);
  }
  if (open_line) ++count;
  return true;
}

// Where the log comes from, for saying how much of it the executable never reads.
struct Source {
  int fd;
  bool regular;
  std::uint64_t start;  // the offset the log starts at: standard input may stand further on
};

// check-log's steps: the findings, and the tree of directory names that the
// executable builds, without files. Where the run would end they say so, then
// go on as the rest of the log means most: a missing directory as if a listing had
// given it, a line that is not a command skipped with the listing lines that
// follow it, a lone "dir" skipped.
class CheckSteps {
 public:
  CheckSteps(CountedLines& lines, LineFinding& finding, const Source& source, Dir* root)
      : lines_(lines), finding_(finding), source_(source), root_(root) {}

  void command(const Dir* /*current*/, std::string_view line) {
    if (!CountedLines::is_listing_of_output(line)) lines_.check_returns(line);
    command_ = line;
    WordReader words(line);
    prompt_ = words.next();
    verb_ = words.next();
    verb_end_ = words.pos;
    if (prompt_ == "$" || (verb_ != "cd" && verb_ != "ls")) return;  // invalid() says it
    if (prompt_ == "$cd" || prompt_ == "$ls") {
      finding_.warn(column_of(line, prompt_), kind::kPrompt)
          << "the first word " << Quoted{prompt_} << " is taken as the prompt: a blank is"
          << " missing after '$', and the command is " << Quoted{verb_};
    } else {
      finding_.warn(column_of(line, prompt_), kind::kPrompt)
          << "the first word " << Quoted{prompt_} << " is not the prompt '$': the line is read"
          << " as a command all the same";
    }
  }

  void name_read(std::string_view name, WordReader& words) {
    name_ = name;
    const std::string_view extra = words.next();
    if (extra.empty() || lines_.returns_alone_at == lines_.number) return;  // said so
    finding_.warn(column_of(command_, extra), kind::kExtraWords)
        << "the words after the name " << Quoted{name} << " are ignored";
  }

  Dir* subdir(Dir* dir, std::string_view name, std::string_view verb) {
    const std::size_t column = name.empty() ? verb_end_ + 1 : column_of(command_, name);
    if (Dir* found = find_child(index_, dir, name)) {
      said_of_found(dir, name, verb, column);
      return found;
    }
    // The line ends in a carriage return and ls alone would list the directory.
    const bool return_ends_ls = verb == "ls" && name.empty() && !command_.empty() &&
                                command_.back() == '\r' &&
                                without_returns(command_).size() == verb_end_;
    Text said = finding_.fail(column, kind::kMissingDir);
    if (return_ends_ls) {
      said << "the carriage return that ends the line follows ls as white space: it looks for a"
           << " directory with an empty name, and " << Quoted{dir->name} << " has none";
    } else if (name.empty()) {
      said << verb << (verb == "ls" ? " followed by white space" : " without a name")
           << " looks for a directory with an empty name, and " << Quoted{dir->name} << " has none";
    } else {
      said << verb << " " << Quoted{name} << ": " << Quoted{dir->name}
           << " has no directory of that name";
      hint_missing(dir, name, verb);
    }
    end_run();
    if (return_ends_ls) say_return_feed(command_);
    // What the rest of the log most likely means.
    if (name.empty()) return dir;
    if (Dir* const path = walk(dir, name)) return path;  // "/" is the root's path
    Dir* const made = new_dir(dir, name);
    dir->subdirs.push_back(made);
    ++made_children_[dir];
    return made;
  }

  // A listing of a directory that an earlier one gave entries adds its own to
  // them, so that a name both give counts twice: said at its first entry, as a
  // listing that gives none changes nothing.
  void listing(Dir* target) {
    const bool handed_on = CountedLines::is_listing_of_output(command_);
    if (handed_on && names_of_ == target) {
      // Lines after a stray line go on with the listing it broke off.
      relisting_ = false;
      return;
    }
    names_.clear(lines_.number);
    names_of_ = target;
    // The ls handed on for a line that is not a command stands on that line.
    listing_line_ = handed_on ? lines_.listing_from : lines_.number;
    listing_added_ = false;
    listing_files_ = false;
    relisting_ = listed_children(target) > 0 || files_only_.count(target) != 0;
  }

  bool add_dir(Dir* /*current*/, Dir* target, std::string_view line) {
    if (!dir_line_has_name(line)) {
      finding_.fail(1, kind::kLoneDir) << "a directory line of just 'dir' has no name, and the"
                                       << " test case fails with std::out_of_range";
      end_run();
      return true;  // skipped
    }
    const std::string_view name = dir_line_name(line);
    constexpr std::size_t kNameColumn = kDirNameStart + 1;
    const char fourth = line[kDirNameStart - 1];
    const bool ends_in_return = line.back() == '\r';
    NameMarks marks;
    mark(marks, name, 0);
    Dir* const made = new_dir(target, name);
    target->subdirs.push_back(made);
    if (lines_.returns_unchecked) {
      lines_.returns_unchecked = false;
      if (fourth == '\r' && !name.empty()) {
        lines_.say_returns_alone(kDirNameStart);
      } else if (marks.first_return != std::string_view::npos &&
                 return_inside(name, marks.first_return)) {
        lines_.say_returns_alone(kNameColumn + marks.first_return);
      }
    }
    // "dir\r": the return stands for the fourth character, and no line end mends it.
    const bool return_for_separator = ends_in_return && line.size() == kDirNameStart;
    bool as_written = !name.empty();  // the name is the one its writer gave
    if (fourth != ' ' && !is_space(fourth)) {
      finding_.warn(kDirNameStart, kind::kDirSeparator)
          << "the directory line " << Quoted{line}
          << " skips its fourth character: a directory named " << Quoted{name};
      as_written = false;
    } else if (fourth != ' ' && !return_for_separator) {
      finding_.warn(kDirNameStart, kind::kDirSeparator)
          << "the fourth character of the directory line " << Quoted{line} << " is "
          << Quoted{line.substr(kDirNameStart - 1, 1)}
          << ", not a blank: it is skipped as one, a directory named " << Quoted{name};
    }
    const std::string_view visible = without_returns(name);
    const bool space_inside =
        marks.space && (!ends_in_return || word_end(visible, 0) < visible.size());
    if (name.empty()) {
      Text said = finding_.warn(kNameColumn, kind::kEmptyName);
      said << "the directory line " << Quoted{line} << " names a directory with an empty name";
      if (return_for_separator) said << "; without its carriage return it is a lone 'dir'";
      as_written = false;
    } else if (space_inside) {
      finding_.warn(kNameColumn, kind::kDirSpace)
          << "the directory name " << Quoted{name}
          << " holds white space, which it keeps: a cd name is one word, so no cd enters it";
    } else if (ends_in_return) {
      if (lines_.line_ends == LineEnds::kUnknown) {
        Text said = finding_.warn(kNameColumn, kind::kLineEnds);
        said << "the directory name " << Quoted{name}
             << " ends in a carriage return, which it keeps";
        if (visible.empty()) {
          said << ": it is not the empty name";
        } else {
          said << ": cd " << Quoted{visible} << " does not find it";
        }
      }
    } else if (marks.slash || name == "." || name == "..") {
      Text said = finding_.warn(kNameColumn, kind::kLiteralName);
      said << "the directory name " << Quoted{name};
      if (name == "..") {
        said << " is looked up by ls .. alone: cd .. goes to the parent";
      } else if (name == "/") {
        said << " is what cd / and ls / look up: neither goes to the root";
      } else {
        said << " is looked up as written: cd " << Shown{name} << " looks for a child named "
             << Quoted{name};
      }
    }
    if (ends_in_return && !return_for_separator) say_return_feed(line);
    enter(target, made->name, kNameColumn, true, as_written);
    return true;
  }

  void add_file(Dir* target, std::string_view line) {
    const FileLineReading read = read_file_line(line);
    const std::string_view name = read.file.name;
    // Where the size's word ends: most often where its digits do.
    const std::size_t word_stop = read.size_end == line.size() || is_space(line[read.size_end])
                                      ? read.size_end
                                      : word_end(line, read.size_end);
    const std::string_view size_word = line.substr(read.size_start, word_stop - read.size_start);
    const std::size_t column = read.size_start + 1;
    bool as_written = false;
    switch (read.size_reading) {
      case SizeReading::kNothing:
        finding_.warn(1, kind::kBlankLine)
            << (line.empty() ? "an empty line" : "a blank line")
            << " in a listing adds a file of size 0 with an empty name";
        break;
      case SizeReading::kNoDigits:
        if (starts_command(line.substr(read.size_start))) {
          finding_.warn(column, kind::kIndentedCommand)
              << "a command line indented by white space is a listing line: it adds a file of"
              << " size 0 with an empty name, and the listing goes on";
        } else {
          Text said = finding_.warn(column, kind::kSizeNotNumber);
          said << "the size " << Quoted{size_word}
               << " is not a number: it adds a file of size 0 with an empty name";
          if (size_word == "cd" || size_word == "ls") said << " (a command starts with '$')";
        }
        break;
      case SizeReading::kTooLarge:
        finding_.warn(column, kind::kSizeRange)
            << "the size " << Quoted{size_word}
            << (read.negative ? " is beyond 32 bits" : " is above 4294967295")
            << ": read as 4294967295, and the name is not read: an empty name";
        break;
      case SizeReading::kNumber:
        as_written = said_of_number(line, read, size_word, word_stop);
        break;
    }
    // A carriage return inside a file line makes it read leniently, so it is looked
    // for only where the line has a finding: it explains the line in its place.
    if (lines_.returns_unchecked) {
      lines_.returns_unchecked = false;
      if (finding_.active()) {
        const std::size_t at = return_between_words(line, read, word_stop);
        if (return_inside(line, at)) {
          finding_.drop();
          lines_.say_returns_alone(at + 1);
        }
      }
    }
    enter(target, name, as_written ? column_of(line, name) : column, false, as_written);
    constexpr std::uint64_t kMostTotal = 0xFFFFFFFF;
    if (!wrapped_ && total_ + read.file.size > kMostTotal) {
      wrapped_ = true;
      finding_.warn(column, kind::kTotalWraps)
          << "with this file the tree's total passes 4294967295: totals wrap modulo 2^32";
    }
    total_ += read.file.size;
  }

  void listed(Dir* target) {
    if (listing_files_ && listed_children(target) == 0) files_only_.insert(target);
    relisting_ = false;
  }
  void cd(std::string_view /*name*/) {}

  void cd_up(const Dir* current, const Dir* /*up*/) {
    if (current->parent != nullptr) return;
    finding_.warn(column_of(command_, name_), kind::kCdUpRoot)
        << "cd .. in the root: the root stays current";
  }

  bool invalid(std::string_view verb) {
    const std::size_t first = word_start(command_, 0);
    if (looks_listed(command_) && (!starts_dir(command_) || dir_line_has_name(command_))) {
      // Most often an ls left out: the line is read as the first of its listing
      // (not a lone "dir", which would end the run again).
      finding_.fail(1, kind::kNotCommand)
          << "a listing line where a command is expected: an 'ls' before it is missing";
      end_run();
      lines_.replay(command_);
      return true;
    }
    if (first == command_.size()) {
      finding_.fail(1, kind::kNotCommand) << (command_.empty() ? "an empty line" : "a blank line")
                                          << " where a command is expected";
    } else if (verb.empty()) {
      Text said = finding_.fail(first + 1, kind::kNotCommand);
      said << "a line of one word where a command is expected";
      if (prompt_ == "cd" || prompt_ == "ls") {
        said << ": the '$' is missing";
      } else if (prompt_ == "$cd" || prompt_ == "$ls") {
        said << ": a blank is missing after '$'";
      }
    } else {
      Text said = finding_.fail(column_of(command_, verb), kind::kUnknownCommand);
      said << "the command " << Quoted{verb} << " is neither cd nor ls";
      if (prompt_ == "$cd" || prompt_ == "$ls") {
        said << ": the first word " << Quoted{prompt_}
             << " is taken as the prompt, and a blank is missing after '$'";
      } else if (prompt_ == "cd" || prompt_ == "ls") {
        said << ": the first word " << Quoted{prompt_}
             << " is taken as the prompt, never as the command, and the '$' is missing";
      } else if (prompt_ != "$") {
        said << ": the first word " << Quoted{prompt_} << " is taken as the prompt '$'";
      }
    }
    end_run();
    lines_.list_output = true;
    return true;
  }

 private:
  // Says what a cd or ls that found its directory did, where the name may not mean
  // what it says.
  void said_of_found(const Dir* dir, std::string_view name, std::string_view verb,
                     std::size_t column) {
    if (name.empty()) {
      finding_.warn(column, kind::kEmptyName)
          << (verb == "ls" ? "ls followed by white space lists the directory with an"
                           : "cd without a name enters the directory with an")
          << " empty name in " << Quoted{dir->name} << ", not " << Quoted{dir->name} << " itself";
    } else if (name == ".." || name == "/") {
      finding_.warn(column, kind::kLiteralName)
          << verb << " " << name << " names the directory called " << Quoted{name} << " in "
          << Quoted{dir->name} << (name == ".." ? ", not the parent" : ", not the root");
    } else if (name == "." || name.find('/') != std::string_view::npos) {
      finding_.warn(column, kind::kLiteralName)
          << "names are looked up as written: " << verb << " " << Quoted{name}
          << " names the child called " << Quoted{name} << " of " << Quoted{dir->name};
    }
  }

  // The directory that `name` leads to from `dir` read as a path of names between
  // slashes, '.' and '..' as a shell reads them, if there is one; null where it is
  // no such path or no path at all.
  Dir* walk(Dir* dir, std::string_view name) {
    if (name != "." && name != ".." && name.find('/') == std::string_view::npos) return nullptr;
    std::size_t at = 0;
    if (name.front() == '/') dir = root_;
    while (dir != nullptr && at < name.size()) {
      std::size_t stop = name.find('/', at);
      if (stop == std::string_view::npos) stop = name.size();
      const std::string_view part = name.substr(at, stop - at);
      if (part == "..") {
        if (dir->parent != nullptr) dir = dir->parent;
      } else if (!part.empty() && part != ".") {
        dir = find_child(index_, dir, part);
      }
      at = stop + 1;
    }
    return dir;
  }

  // Why a cd or ls NAME may have missed the directory it meant.
  void hint_missing(Dir* dir, std::string_view name, std::string_view verb) {
    Text said = finding_.lead();
    if (name == "/") {
      said << (verb == "ls" ? " (ls / does not list the root)" : " (cd / does not go to the root)");
    } else if (name == "..") {
      said << " (ls .. does not list the parent)";
    } else if (name.size() > 1 && name.back() == '/') {
      said << " (the trailing slash is part of the name";
      const std::string_view bare = name.substr(0, name.size() - 1);
      if (find_child(index_, dir, bare) != nullptr) said << ": " << Quoted{bare} << " is there";
      said << ")";
    } else if (name == "." || name.find('/') != std::string_view::npos) {
      said << " (names are looked up as written: " << verb << " " << Shown{name}
           << " looks for a child named " << Quoted{name} << ")";
    } else if (const ListingNames::Entry* listed = names_of_ == dir ? names_.find(name) : nullptr;
               listed != nullptr && !listed->is_dir) {
      said << " (line " << names_.line_of(*listed) << " lists a file of that name)";
    } else {
      std::string returned(name);
      for (int returns = 0; returns < 2; ++returns) {  // CR LF, or CR CR LF
        returned += '\r';
        if (find_child(index_, dir, returned) != nullptr) {
          said << " (its directory " << Quoted{returned} << " ends in a carriage return)";
          break;
        }
      }
    }
  }

  // Says what a file line with a number for its size gives; returns whether its
  // name is the one its writer gave.
  bool said_of_number(std::string_view line, const FileLineReading& read,
                      std::string_view size_word, std::size_t word_stop) {
    const std::string_view name = read.file.name;
    const std::size_t column = read.size_start + 1;
    std::string_view rest = line.substr(word_start(line, read.name_end));
    while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
    if (read.size_end < word_stop) {
      Text said = finding_.warn(column, kind::kSizeNotWhole);
      said << "the size " << Quoted{size_word} << " is not a whole number: read as "
           << std::uint64_t{read.file.size} << " with the name " << Quoted{name};
      if (!rest.empty()) said << ", and " << Quoted{rest} << " is ignored";
      return false;
    }
    if (read.negative) {
      finding_.warn(column, kind::kSizeRange)
          << "the size " << Quoted{size_word} << " has a minus sign: read as "
          << std::uint64_t{read.file.size};
    }
    if (name.empty()) {
      finding_.warn(column, kind::kNoName) << "the size " << std::uint64_t{read.file.size}
                                           << " has no name: a file with an empty name";
      return false;
    }
    if (!rest.empty()) {
      finding_.warn(column_of(line, rest), kind::kExtraWords)
          << "the words after the name " << Quoted{name}
          << " are ignored: a file name ends at the first white space";
    }
    return true;
  }

  // The children of `dir` that a listing gave, not the run's end.
  std::size_t listed_children(const Dir* dir) const {
    const auto made = made_children_.find(dir);
    return dir->subdirs.size() - (made == made_children_.end() ? 0 : made->second);
  }

  // Records a new entry of `dir`, the target of the listing, and reports a name it
  // already has, where the line gives the name as written: a name that the lenient
  // reading made is said as such. In a listing that repeats one, the repeat is
  // reported once, at its first entry.
  void enter(const Dir* dir, std::string_view name, std::size_t column, bool is_dir,
             bool as_written) {
    listing_files_ = listing_files_ || !is_dir;
    if (!listing_added_) {
      listing_added_ = true;
      if (relisting_) {
        finding_.warn(1, kind::kRelisting)
            << "the listing of " << Quoted{dir->name} << " from line " << listing_line_
            << " repeats an earlier one: a name that both give counts twice";
      }
    }
    const ListingNames::Entry* before = names_.find_or_add(name, lines_.number, is_dir);
    if (relisting_) return;
    if (before == nullptr || !as_written) return;
    Text said = finding_.warn(column, kind::kDuplicate);
    said << (is_dir ? "the directory " : "the file ") << Quoted{name} << " is already "
         << (before->is_dir ? "a directory" : "a file") << " in " << Quoted{dir->name} << " (line "
         << names_.line_of(*before) << "): both are kept";
    if (!is_dir && !before->is_dir) said << ", and both count";
    if (is_dir && before->is_dir) said << ", and cd " << Quoted{name} << " enters the first";
  }

  // The first line that a carriage return at its end changes: the advice on line
  // ends, once, and past the end of the run the lines read as it converts them.
  void say_return_feed(std::string_view line) {
    if (lines_.line_ends != LineEnds::kUnknown) return;
    lines_.line_ends = LineEnds::kReturnFeed;
    const bool several = line.size() > 1 && line[line.size() - 2] == '\r';
    finding_.warn(without_returns(line).size() + 1, kind::kLineEnds)
        << "the line ends in CR LF (Windows line ends): "
        << (several ? "sed 's/\\r*$//'" : "sed 's/\\r$//'") << " converts the log";
    if (ended_) lines_.strip_returns = true;
  }

  // The first error ends the executable's run: it says so, and how much of the log
  // the executable never reads. The errors after it are said as they are.
  void end_run() {
    if (ended_) return;
    ended_ = true;
    Text said = finding_.lead();
    said << ": the run ends here";
    std::uint64_t after = 0;
    if (!source_.regular || !count_lines_from(source_.fd, source_.start + lines_.consumed, after)) {
      said << "; what follows it is never read";
    } else if (after == 0) {
      said << ", at the last line";
    } else {
      said << "; " << after << (after == 1 ? " line after it is" : " lines after it are")
           << " never read";
    }
    if (lines_.line_ends == LineEnds::kReturnFeed) lines_.strip_returns = true;
  }

  CountedLines& lines_;
  LineFinding& finding_;
  const Source& source_;
  Dir* const root_;
  NameIndex index_;
  ListingNames names_;
  const Dir* names_of_ = nullptr;  // the directory whose listing `names_` holds
  // Directories that a listing gave files but no subdirectory: with the nodes'
  // children, what tells a directory that a listing has given entries.
  std::unordered_set<const Dir*> files_only_;
  // How many children of a directory were made past the end of the run.
  std::unordered_map<const Dir*, std::size_t> made_children_;
  std::string_view command_;
  std::string_view prompt_;
  std::string_view verb_;
  std::size_t verb_end_ = 0;
  std::string_view name_;           // the name of the cd or ls NAME being read
  std::uint64_t listing_line_ = 0;  // the line of the ls whose listing is being read
  bool listing_added_ = false;      // that listing has added an entry
  bool listing_files_ = false;      // a file
  bool relisting_ = false;
  bool ended_ = false;  // the executable's run has ended
  bool wrapped_ = false;
  std::uint64_t total_ = 0;  // every file's size so far, until it passes 32 bits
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
  LineFinding finding(findings);
  CountedLines lines(reader, finding);
  Dir* const root = new_dir(nullptr, "/");
  CheckSteps steps(lines, finding, source, root);
  try {
    run_log(steps, root, lines);
  } catch (const std::exception& failure) {
    // A line longer than memory holds, as the executable's own reader fails on it:
    // what was found before it is written first.
    finding.close(lines.number);
    findings.flush();
    const std::string where = std::string(path) + " at line " + std::to_string(lines.number + 1);
    give_up("cannot check ", where, failure.what());
  }
  finding.close(lines.number);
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
