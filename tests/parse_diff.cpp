// Differential test of the line parsing: WordReader and parse_file_line must give
// exactly what formatted extraction from a std::istringstream gives, for every
// line, read as a view whose next bytes are digits or letters, and LineReader must
// split a text into exactly the lines std::getline gives, whatever its block size
// and the stream's fills, also on a stream that has more after its end, one whose
// read fails part-way, and the data file's own stream; so must StreamLines, the
// reader of handle_command, on the same streams. Checks hand-picked lines and texts,
// generated ones, and every line of the files in the directories named on the
// command line (logs, fuzzer corpora).
//
// usage: parse_diff [--generated N] [DIR...]

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log_lines.h"

namespace {

std::string shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// What follows a line in the buffers that the parsers are given: bytes that would
// lengthen its last word or number if they were read.
const std::string kTails[] = {"9876543210", "zyxwvutsrq"};

// Returns an empty string when both parsers agree on `line`, read as a view into a
// longer buffer that goes on with `tail`, else what differs.
std::string compare(const std::string& line, const std::string& tail) {
  const std::string buffer = line + tail;
  const std::string_view view(buffer.data(), line.size());
  {
    std::istringstream fields(line);
    std::uint32_t size = 0;
    std::string name;
    fields >> size >> name;
    const FileLine fast = parse_file_line(view);
    if (fast.size != size || fast.name != name) {
      return "file line: stream gives " + std::to_string(size) + " '" + shown(name) +
             "', fast path " + std::to_string(fast.size) + " '" + shown(std::string(fast.name)) +
             "'";
    }
  }
  std::istringstream words(line);
  WordReader fast(view);
  for (int i = 0; i < 4; ++i) {
    std::string word;
    words >> word;
    const std::string fast_word(fast.next());
    if (fast_word != word || fast.eof != words.eof() || fast.fail != words.fail()) {
      return "word " + std::to_string(i) + ": stream gives '" + shown(word) + "' eof " +
             std::to_string(words.eof()) + " fail " + std::to_string(words.fail()) +
             ", fast path '" + shown(fast_word) + "' eof " + std::to_string(fast.eof) + " fail " +
             std::to_string(fast.fail);
    }
  }
  return std::string();
}

// The block size that stands for StreamLines among LineReader's block sizes: the
// readers under test are LineReader with blocks of each size, and StreamLines.
constexpr std::size_t kStreamLines = 0;

std::string reader_name(std::size_t block) {
  return block == kStreamLines ? "StreamLines"
                               : "LineReader with blocks of " + std::to_string(block) + " bytes";
}

// The lines from std::getline on `expected_in` and from `reader` on another stream
// of the same text; an empty string when they agree, else what differs.
template <typename Reader>
std::string compare_reader(std::istream& expected_in, Reader& reader, const std::string& name) {
  std::string expected;
  std::string_view fast;
  for (std::size_t n = 0;; ++n) {
    const bool more = static_cast<bool>(std::getline(expected_in, expected));
    const bool fast_more = reader.next(fast);
    if (more != fast_more) {
      return "line " + std::to_string(n) + ": std::getline " + (more ? "has one" : "has ended") +
             ", " + name + " " + (fast_more ? "has one" : "has ended");
    }
    if (!more) return std::string();
    if (fast != expected) {
      return "line " + std::to_string(n) + ": std::getline gives '" + shown(expected) + "', " +
             name + " '" + shown(std::string(fast)) + "'";
    }
  }
}

// The lines of the reader that `block` names on `fast_in` against std::getline's.
std::string compare_lines(std::istream& expected_in, std::istream& fast_in, std::size_t block) {
  if (block == kStreamLines) {
    StreamLines reader{fast_in};
    return compare_reader(expected_in, reader, reader_name(block));
  }
  LineReader reader(fast_in, block);
  return compare_reader(expected_in, reader, reader_name(block));
}

std::string compare_lines(const std::string& text, std::size_t block) {
  std::istringstream expected_in(text);
  std::istringstream fast_in(text);
  return compare_lines(expected_in, fast_in, block);
}

// Serves `first`, reports the end once, then serves `then`: a terminal after its
// end-of-input key, or a file that grows after its end was read.
struct EndOnceBuf : std::streambuf {
  std::string first;
  std::string then;
  int ends = 0;

  EndOnceBuf(std::string before, std::string after)
      : first(std::move(before)), then(std::move(after)) {
    setg(first.data(), first.data(), first.data() + first.size());
  }

  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (ends++ == 1) setg(then.data(), then.data(), then.data() + then.size());
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
  }
};

// Serves a text a character at a time without a get area, as an unbuffered stream
// buffer does: nothing is ever shown as held.
struct UnbufferedBuf : std::streambuf {
  std::string text;
  std::size_t at = 0;

  explicit UnbufferedBuf(std::string all) : text(std::move(all)) {}

  int_type underflow() override {
    return at < text.size() ? traits_type::to_int_type(text[at]) : traits_type::eof();
  }
  int_type uflow() override {
    return at < text.size() ? traits_type::to_int_type(text[at++]) : traits_type::eof();
  }
};

// Serves a text in fills of `fill` bytes, as a file buffer gets it from its reads,
// and after the first `good` bytes fails as each library's file buffer does on a
// read error: libstdc++'s throws from underflow, libc++'s reports the end there.
struct FillingBuf : std::streambuf {
  enum class Error { kThrows, kEnds };
  std::string text;
  std::size_t fill;
  std::size_t good;
  Error error;
  std::size_t served = 0;

  FillingBuf(std::string all, std::size_t fill_bytes, std::size_t good_bytes, Error on_error)
      : text(std::move(all)),
        fill(fill_bytes),
        good(std::min(good_bytes, text.size())),
        error(on_error) {}

  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (served == good) {
      if (error == Error::kThrows && good < text.size()) {
        throw std::ios_base::failure("read error");
      }
      return traits_type::eof();
    }
    const std::size_t n = std::min(fill, good - served);
    char* const first = text.data() + served;
    setg(first, first, first + n);
    served += n;
    return traits_type::to_int_type(*gptr());
  }
};

// The readers on streams whose reads end early: an end of input is final, and a
// read error ends the lines without an exception, after exactly the lines that
// std::getline gives on the same stream. Returns the number of differences, each
// described on standard error.
std::size_t check_early_ends() {
  std::size_t failures = 0;
  const auto report = [&failures](const std::string& what) {
    if (++failures <= 20) std::cerr << what << '\n';
  };
  const std::string first = "$ cd /\n$ ls\n5 a\nlast line without its feed";
  const std::string then = "\n$ cd nowhere\n$ ls\n";
  const std::vector<std::size_t> blocks = {kStreamLines, 1, 3, 64, LineReader::kBlock};
  for (const std::size_t block : blocks) {
    EndOnceBuf expected_buf(first, then);
    EndOnceBuf fast_buf(first, then);
    std::istream expected_in(&expected_buf);
    std::istream fast_in(&fast_buf);
    const std::string diff = compare_lines(expected_in, fast_in, block);
    if (!diff.empty()) {
      report("more after the end (" + reader_name(block) + "): " + diff);
    }
  }

  for (const std::size_t block : blocks) {
    UnbufferedBuf expected_buf(first + then);
    UnbufferedBuf fast_buf(first + then);
    std::istream expected_in(&expected_buf);
    std::istream fast_in(&fast_buf);
    const std::string diff = compare_lines(expected_in, fast_in, block);
    if (!diff.empty()) {
      report("an unbuffered stream (" + reader_name(block) + "): " + diff);
    }
  }

  // A text of many blocks, its lines of every length up to more than a block.
  std::string text;
  for (std::size_t i = 0; text.size() < 3 * LineReader::kBlock; ++i) {
    text += std::string(i % 97 == 0 ? LineReader::kBlock + 5 : i % 31,
                        static_cast<char>('a' + i % 26)) +
            "\n";
  }
  text += "a last line without its feed";
  const std::vector<std::size_t> fills = {1, 3, 64, LineReader::kBlock, 2 * LineReader::kBlock + 5};
  std::vector<std::size_t> cuts = {0,
                                   1,
                                   5,
                                   6,
                                   LineReader::kBlock - 1,
                                   LineReader::kBlock,
                                   LineReader::kBlock + 1,
                                   text.size() - 1,
                                   text.size()};
  // The line ends among the first few lines (npos ends the loop too).
  for (std::size_t at = text.find('\n'); at < 300; at = text.find('\n', at + 1)) {
    cuts.push_back(at);
    cuts.push_back(at + 1);
  }
  for (const std::size_t block : blocks) {
    for (const std::size_t fill : fills) {
      for (const std::size_t cut : cuts) {
        for (const auto error : {FillingBuf::Error::kThrows, FillingBuf::Error::kEnds}) {
          const std::string where =
              std::string(error == FillingBuf::Error::kThrows ? "a read that throws"
                                                              : "a read that ends") +
              " after " + std::to_string(cut) + " bytes, fills of " + std::to_string(fill) + ", " +
              reader_name(block) + ": ";
          FillingBuf expected_buf(text, fill, cut, error);
          FillingBuf fast_buf(text, fill, cut, error);
          std::istream expected_in(&expected_buf);
          std::istream fast_in(&fast_buf);
          std::string diff;
          try {
            diff = compare_lines(expected_in, fast_in, block);
          } catch (const std::exception& e) {
            diff = std::string("threw: ") + e.what();
          }
          if (!diff.empty()) report(where + diff);
          if (fast_in.bad() != expected_in.bad()) {
            report(where + "badbit " + std::to_string(fast_in.bad()) + ", std::getline's " +
                   std::to_string(expected_in.bad()));
          }
        }
      }
    }
  }
  return failures;
}

// The reader that `block` names on the data file's own stream (LogFile) against
// std::getline on a plain file stream of the same file; an empty string when they agree.
std::string compare_file_lines(const std::string& path, std::size_t block) {
  std::ifstream expected_in(path, std::ios::binary);
  LogFile log(path.c_str());
  return compare_lines(expected_in, log.stream, block);
}

// Texts whose splitting into lines is easy to get wrong.
std::vector<std::string> hand_picked_texts() {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  std::string every_byte_in_lines;
  for (int b = 0; b < 256; ++b) {
    every_byte_in_lines += static_cast<char>(b);
    if (b % 5 == 0) every_byte_in_lines += '\n';
  }
  const std::string longer_than_a_block(3 * LineReader::kBlock + 17, 'x');
  return {
      "",
      "\n",
      "\n\n",
      "a",
      "a\n",
      "a\nb",
      "\r\n",
      "a\r\nb\r\n",
      "a\r",
      std::string("\0", 1),
      std::string("\0\n\0\0\nx\0", 7),
      every_byte,
      every_byte_in_lines,
      longer_than_a_block,
      longer_than_a_block + "\n",
      "a\n" + longer_than_a_block + "\nb\n" + longer_than_a_block,
  };
}

std::string generated_text(std::mt19937_64& rng) {
  static const char kAlphabet[] = "ab \n\n\r\xff";
  static const std::string alphabet(kAlphabet, sizeof kAlphabet);  // the final NUL included
  std::string text;
  const std::size_t n = rng() % 300;
  for (std::size_t i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
  return text;
}

std::vector<std::string> hand_picked() {
  std::vector<std::string> lines = {
      "",
      " ",
      "12",
      "12 ab",
      "12 abcdefgh",
      "12 abcdefghijklmnop",
      "\t\v\f\r ",
      "0",
      "00",
      "007 x",
      "-0",
      "+0 a",
      "-",
      "+",
      "- 5",
      "+-5",
      "--5",
      "5-",
      "0x10",
      "0X10 y",
      "1.5 a",
      "1,5 a",
      "12abc",
      "12 abc def",
      "nul",
      "9\x85name",
      "7\xa0z",
      "$ ls",
      "$ cd ..",
      "$\vls",
      "dir a",
      " 12 b",
      "12\tb\tc",
      "12\r",
      "12 \r",
      "4294967295 m",
      "4294967296 n",
      "-4294967295 o",
      "-4294967296 p",
      "42949672950 q",
      "99999999999999999999 r",
      "000000000000000000004294967295 s",
      "-1 t",
      "+4294967295 u",
  };
  // Lines with NUL bytes, which a C string cannot hold.
  for (const std::string& nul : {std::string("\0 nul", 5), std::string("1\0", 2),
                                 std::string("3\0a", 3), std::string("4 \0a b", 6)}) {
    lines.push_back(nul);
  }
  // Sizes followed by every byte value, ':' (the byte after '9') and '/' (before '0') among them.
  for (const char* size : {"0", "9", "12", "-3", "4294967295", "4294967296"}) {
    for (int b = 0; b < 256; ++b)
      lines.push_back(size + std::string(1, static_cast<char>(b)) + "x y");
  }
  return lines;
}

std::string generated(std::mt19937_64& rng) {
  static const char kAlphabet[] = "0123456789000999+- \t\v\f\r\n$xa.,dir\x80\xff\x85\xa0";
  static const std::string alphabet(kAlphabet, sizeof kAlphabet);  // the final NUL included
  std::uniform_int_distribution<std::size_t> length(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string line;
  const std::size_t n = length(rng);
  if (rng() % 3 == 0) {
    // A sign and a long run of digits, around and beyond 32 bits.
    const char* signs[] = {"", "", "-", "+"};
    line += signs[rng() % 4];
    const std::size_t digits = rng() % 22;
    for (std::size_t i = 0; i < digits; ++i) line += static_cast<char>('0' + rng() % 10);
  }
  for (std::size_t i = 0; i < n; ++i) line += alphabet[pick(rng)];
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t generated_count = 200000;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--generated" && i + 1 < argc) {
      generated_count = std::stoull(argv[++i]);
    } else {
      dirs.push_back(arg);
    }
  }

  std::size_t checked = 0;
  std::size_t failures = 0;
  const auto check = [&](const std::string& line, const std::string& where) {
    for (const std::string& tail : kTails) {
      ++checked;
      const std::string diff = compare(line, tail);
      if (!diff.empty() && ++failures <= 20) {
        std::cerr << where << ", then '" << tail << "': '" << shown(line) << "': " << diff << '\n';
      }
    }
  };

  std::size_t texts = 0;
  const auto check_text = [&](const std::string& text, const std::string& where) {
    // Blocks of one byte up to the reader's own size, so that lines end at, before
    // and after every block boundary.
    for (const std::size_t block : {kStreamLines, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                    std::size_t{7}, std::size_t{64}, LineReader::kBlock}) {
      ++texts;
      const std::string diff = compare_lines(text, block);
      if (!diff.empty() && ++failures <= 20) {
        std::cerr << where << ", " << reader_name(block) << ": " << diff << '\n';
      }
    }
  };

  failures += check_early_ends();
  for (const std::string& line : hand_picked()) check(line, "hand-picked");
  for (const std::string& text : hand_picked_texts()) check_text(text, "hand-picked text");
  std::mt19937_64 rng(20261220);
  for (std::size_t i = 0; i < generated_count; ++i) check(generated(rng), "generated");
  for (std::size_t i = 0; i < generated_count / 100; ++i) {
    check_text(generated_text(rng), "generated text");
  }
  for (const std::string& dir : dirs) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      check_text(text, entry.path().string());
      for (const std::size_t block : {kStreamLines, LineReader::kBlock}) {
        const std::string diff = compare_file_lines(entry.path().string(), block);
        ++texts;
        if (!diff.empty() && ++failures <= 20) {
          std::cerr << entry.path().string() << ", " << reader_name(block)
                    << " on the data file's stream: " << diff << '\n';
        }
      }
      std::istringstream lines(text);
      std::string line;
      while (std::getline(lines, line)) check(line, entry.path().string());
    }
  }
  std::cout << checked << " lines checked, " << texts << " texts split, " << failures
            << " differences\n";
  return failures == 0 ? 0 : 1;
}
