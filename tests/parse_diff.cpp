// Differential test of the line parsing: WordReader and parse_file_line must give
// exactly what formatted extraction from a std::istringstream gives, for every
// line. Checks hand-picked lines, generated lines, and every line of the files
// in the directories named on the command line (logs, fuzzer corpora).
//
// usage: parse_diff [--generated N] [DIR...]

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "answer.h"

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

// Returns an empty string when both parsers agree, else what differs.
std::string compare(const std::string& line) {
  {
    std::istringstream fields(line);
    std::uint32_t size = 0;
    std::string name;
    fields >> size >> name;
    const File fast = parse_file_line(line);
    if (fast.size != size || fast.name != name) {
      return "file line: stream gives " + std::to_string(size) + " '" + shown(name) +
             "', fast path " + std::to_string(fast.size) + " '" + shown(fast.name) + "'";
    }
  }
  std::istringstream words(line);
  WordReader fast(line);
  for (int i = 0; i < 4; ++i) {
    std::string word;
    words >> word;
    const std::string fast_word = fast.next();
    if (fast_word != word || fast.eof != words.eof() || fast.fail != words.fail()) {
      return "word " + std::to_string(i) + ": stream gives '" + shown(word) + "' eof " +
             std::to_string(words.eof()) + " fail " + std::to_string(words.fail()) +
             ", fast path '" + shown(fast_word) + "' eof " + std::to_string(fast.eof) + " fail " +
             std::to_string(fast.fail);
    }
  }
  return std::string();
}

std::vector<std::string> hand_picked() {
  std::vector<std::string> lines = {
      "",
      " ",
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
    ++checked;
    const std::string diff = compare(line);
    if (!diff.empty() && ++failures <= 20) {
      std::cerr << where << ": '" << shown(line) << "': " << diff << '\n';
    }
  };

  for (const std::string& line : hand_picked()) check(line, "hand-picked");
  std::mt19937_64 rng(20261220);
  for (std::size_t i = 0; i < generated_count; ++i) check(generated(rng), "generated");
  for (const std::string& dir : dirs) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string line;
      while (std::getline(in, line)) check(line, entry.path().string());
    }
  }
  std::cout << checked << " lines checked, " << failures << " differences\n";
  return failures == 0 ? 0 : 1;
}
