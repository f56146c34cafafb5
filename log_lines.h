// The syntax of session log lines: reading lines, splitting them into words,
// telling command and directory lines apart, and reading file lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// Reads lines as std::getline does (split at '\n', which is dropped; a last line
// without one is still a line; nothing follows a final '\n'; the first read that
// fails, at the end or on an error, ends the lines, and a line that an error cuts
// is not one), a fill of the stream's buffer at a time: each line is returned as
// soon as its line feed has been read, and no line before a failed read is lost.
// Each byte is searched for its line feed once, however many fills a line takes.
// It reads ahead of the lines it has returned, so it owns the stream while it lives.
struct LineReader {
  static constexpr std::size_t kBlock = 1 << 13;

  explicit LineReader(std::istream& stream, std::size_t block = kBlock);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, valid until the following call; false at the end.
  bool next(std::string_view& line) { return take_line(line) || next_slowly(line); }

 private:
  // A whole line from what the block holds, if it holds one. The search starts
  // where the last one that found nothing stopped.
  bool take_line(std::string_view& line) {
    const void* const feed = std::memchr(bytes + searched, '\n', end - searched);
    if (feed == nullptr) {
      searched = end;
      return false;
    }
    const char* const first = bytes + begin;
    const auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - first);
    line = std::string_view(first, length);
    begin += length + 1;
    searched = begin;
    return true;
  }

  bool next_slowly(std::string_view& line);
  void fill();

  std::istream& in;
  // Grown with std::realloc, which moves a large block by remapping its pages:
  // growing copies nothing, and only the bytes read take memory.
  char* bytes = nullptr;
  std::size_t capacity = 0;
  std::size_t begin = 0;     // bytes[begin, end) are read and not yet returned
  std::size_t searched = 0;  // bytes[begin, searched) hold no line feed
  std::size_t end = 0;
  bool at_end = false;  // a read has failed: nothing more is read
};

// The data file's stream, on a buffer of the program's own over open(2) and
// read(2), so that it reads alike on every standard library: each fill of the
// stream is one read(2) of at most a block, returned as soon as it gives anything,
// and a read error reaches the stream as its badbit (the buffer throws from
// underflow, which the stream's sentry catches). A file that cannot be opened
// reads as an empty one.
struct LogFile {
  struct Buffer final : std::streambuf {
    explicit Buffer(const char* path);
    explicit Buffer(int descriptor) : fd(descriptor) {}  // closed with the buffer
    ~Buffer() override;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // The errno of the read that failed, or 0.
    int read_error() const { return failure; }

   protected:
    int_type underflow() override;

   private:
    int fd;
    int failure = 0;
    char space[LineReader::kBlock];
  };

  Buffer buffer;  // outlives `stream`
  std::istream stream;

  explicit LogFile(const char* path) : buffer(path), stream(&buffer) {}
  explicit LogFile(int descriptor) : buffer(descriptor), stream(&buffer) {}
};

// Lines of a stream that others read too, one std::getline at a time, so that
// nothing after the lines it has returned is taken from the stream.
struct StreamLines {
  std::istream& in;
  std::string line{};

  // The next line, valid until the following call; false at the end.
  bool next(std::string_view& out) {
    if (!std::getline(in, line)) return false;
    out = line;
    return true;
  }
};

// The white space of the classic locale, where formatted extraction stops.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first byte at or after `pos` that is not white space, or the end of the text.
inline std::size_t word_start(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
  return pos;
}

// The first white space at or after `pos`, or the end of the text. Names can be
// long, so it looks at eight bytes at a time while none of them is below '!', as
// every white space is, and goes byte by byte from the first that may be. Long
// names are common enough (the names shape of bench/run) to be worth it.
inline std::size_t word_end(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = kOnes * 0x80;
  const std::size_t size = text.size();
  while (size - pos >= 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, text.data() + pos, 8);
    if (((chunk - kOnes * '!') & ~chunk & kHighBits) != 0) break;  // a byte below '!'
    pos += 8;
  }
  while (pos < size && !is_space(text[pos])) ++pos;
  return pos;
}

// Reads the words of a line with the results of `std::istringstream >> std::string`
// in the classic locale, without building a stream.
struct WordReader {
  std::string_view text;
  std::size_t pos = 0;
  bool eof = false;   // the stream's end-of-file state
  bool fail = false;  // the stream's failed state: every later word is empty

  explicit WordReader(std::string_view line) : text(line) {}

  std::string_view next() {
    if (fail) return {};
    pos = word_start(text, pos);
    if (pos == text.size()) {
      eof = fail = true;
      return {};
    }
    const std::size_t start = pos;
    pos = word_end(text, pos);
    if (pos == text.size()) eof = true;
    return text.substr(start, pos - start);
  }
};

// A listing line that ends the listing: the next command.
inline bool starts_command(std::string_view line) { return !line.empty() && line[0] == '$'; }

// A listing line that adds a directory.
inline bool starts_dir(std::string_view line) { return line.substr(0, 3) == "dir"; }

// A directory line is "dir", one character that is skipped whatever it is, then the name.
inline constexpr std::size_t kDirNameStart = 4;

// Whether a directory line is long enough to have a name, possibly empty.
inline bool dir_line_has_name(std::string_view line) { return line.size() >= kDirNameStart; }

// The name of a directory line: everything after "dir" and one separator, a view
// into the line. A line of exactly "dir" throws std::out_of_range, as
// std::string::substr does.
std::string_view dir_line_name(std::string_view line);

// A file line's fields: the size, and the name, a view into the line.
struct FileLine {
  std::uint32_t size;
  std::string_view name;
};

// A file line read as `std::istringstream(line) >> size >> name`, with the size
// 0 where the extraction leaves it unset (an empty or blank line).
FileLine parse_file_line(std::string_view line);

// How the size of a file line was read, for a reader that wants to know whether
// the line meant what it gives.
enum class SizeReading {
  kNothing,   // an empty or blank line: no size, no name
  kNoDigits,  // the first word is not a number: size 0, no name
  kTooLarge,  // above 4294967295: the largest value, no name
  kNumber,    // a number, then the name (empty at the end of the line)
};

// A file line as parse_file_line reads it, with how it was read.
struct FileLineReading {
  FileLine file;
  SizeReading size_reading;
  bool negative;           // the size had a minus sign
  std::size_t size_start;  // where the first word starts
  std::size_t size_end;    // where the extraction stopped reading the size
  std::size_t name_end;    // where the name ends: what follows it is ignored
};
FileLineReading read_file_line(std::string_view line);
