// check_log against the executable, on many logs: the golden logs and fuzzing
// seeds named, the stress generator's shapes, random logs from a fixed seed, and
// clean random logs with mistakes planted in them. For each log:
// - every finding is in the diagnostic form, one a line, in line order, and the
//   first error is where the run ends;
// - where check_log says the run ends at line N, the executable stops (status 1
//   with its diagnostic, or the test case's exception for a lone "dir") on the
//   first N lines of the log and not on the first N - 1;
// - where it says the run goes on, the executable reads the log to its end;
// - where it finds nothing, every file line of the log, read here on its own as a
//   size and a name, stands in the executable's final listing of the root with
//   that size and name, and nothing else does.
// For each log with planted mistakes, all of kinds whose fix is certain:
// - each mistake has a finding on its line;
// - past the line where the run ends, no finding stands on a line that holds no
//   mistake;
// - the diff of --diff applies to the log and gives back the clean log, on which
//   check_log finds nothing.
//
// usage: agreement_check PART2 CHECK_LOG STRESS_CHECK RANDOM_LOGS SCRATCH [LOG_OR_DIR...]
//   RANDOM_LOGS: how many random logs; a quarter as many have planted mistakes.
//   CROSSCOMPILING_EMULATOR: the words that run a program of the target, if any.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../target_command.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  int status = -1;  // the exit status; 128 + N for signal N
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// Runs the program in `dir` with its output in files there.
Run run(const fs::path& dir, const std::string& program, const std::vector<std::string>& args) {
  const fs::path out = dir / "run.out";
  const fs::path err = dir / "run.err";
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int null = open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || null < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(null, STDIN_FILENO);
    dup2(o, STDOUT_FILENO);
    dup2(e, STDERR_FILENO);
    exec_command(target_command(program, args));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return {};
  Run got;
  got.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  got.out = read_file(out);
  got.err = read_file(err);
  return got;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t feed = text.find('\n', at);
    if (feed == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, feed - at));
    at = feed + 1;
  }
  return lines;
}

// The first `count` lines of a log, each with its line feed, as the log has them.
std::string first_lines(const std::string& log, std::uint64_t count) {
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count && at < log.size(); ++i) {
    const std::size_t feed = log.find('\n', at);
    at = feed == std::string::npos ? log.size() : feed + 1;
  }
  return log.substr(0, at);
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && is_space(line[at])) ++at;
    if (at == line.size()) return words;
    const std::size_t start = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    words.push_back(line.substr(start, at - start));
  }
}

using Files = std::vector<std::pair<std::string, std::uint64_t>>;

// The file lines of a log read plainly: after an ls, each line up to the next
// that starts with "$" that does not start with "dir" must be a size (digits,
// perhaps after a plus sign, at most 4294967295) and a name. False when one is not.
bool plain_files(const std::string& log, Files& files, std::string& why) {
  const std::vector<std::string> lines = split_lines(log);
  bool listing = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.empty() && line[0] == '$') {
      const std::vector<std::string> words = words_of(line);
      listing = words.size() >= 2 && words[1] == "ls";
      continue;
    }
    if (!listing || line.compare(0, 3, "dir") == 0) continue;
    const std::vector<std::string> words = words_of(line);
    std::string digits = words.empty() ? "" : words[0];
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    const bool number =
        !digits.empty() && digits.size() <= 12 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (words.size() != 2 || !number || std::stoull(digits) > 0xFFFFFFFFULL) {
      why = "line " + std::to_string(i + 1) + " is no plain file line";
      return false;
    }
    files.emplace_back(words[1], std::stoull(digits));
  }
  return true;
}

// The files of the executable's final listing of the root: from the bare line
// "root" after the bare line "current" to the threshold, the first line that is
// no listing line.
Files listed_files(const std::string& trace) {
  Files files;
  const std::vector<std::string> lines = split_lines(trace);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != "current") ++i;
  while (i < lines.size() && lines[i] != "root") ++i;
  const std::string tail = " (file, size=";
  for (++i; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("  - ", 0) == 0) {
      const std::size_t at = line.rfind(tail);
      const std::string size = line.substr(at + tail.size(), line.size() - 1 - at - tail.size());
      files.emplace_back(line.substr(4, at - 4), std::stoull(size));
    } else if (!line.empty() && line.rfind("- ", 0) != 0 && line.rfind("\t- ", 0) != 0) {
      break;
    }
  }
  return files;
}

// How the executable's run went.
enum class Outcome { kRead, kInvalid, kMissing, kThrew, kOther };

Outcome outcome(const Run& r) {
  const auto ends_with = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  const std::vector<std::string> out = split_lines(r.out);
  const bool summary = !out.empty() && out.back().rfind("[doctest] Status:", 0) == 0;
  if (summary && r.out.find("THREW exception") != std::string::npos) return Outcome::kThrew;
  if (summary && r.err.empty() && (r.status == 0 || r.status == 1)) return Outcome::kRead;
  if (!summary && r.status == 1 && ends_with(r.err, "\nInvalid command\n"))
    return Outcome::kInvalid;
  if (!summary && r.status == 1 && ends_with(r.err, "\ncouldn't find subdir\n")) {
    return Outcome::kMissing;
  }
  return Outcome::kOther;
}

struct Programs {
  std::string part2;
  std::string check_log;
  fs::path scratch;
};

// What check_log said of the last log checked.
struct Said {
  bool clean = false;
  bool ended = false;
};

// A finding as sample2:LINE:COLUMN: error|warning: message [kind]: its line and
// whether it is an error; false when it is not in that form.
bool read_form(const std::string& finding, std::uint64_t& line, bool& error) {
  const auto number = [&](std::size_t& at) {
    const std::size_t start = at;
    while (at < finding.size() && finding[at] >= '0' && finding[at] <= '9') ++at;
    return at > start && at < finding.size() && finding[at] == ':';
  };
  const std::string file = "sample2:";
  if (finding.compare(0, file.size(), file) != 0) return false;
  std::size_t at = file.size();
  const std::size_t line_start = at;
  if (!number(at)) return false;
  line = std::stoull(finding.substr(line_start, at - line_start));
  ++at;
  if (!number(at)) return false;
  ++at;
  const std::string kinds[] = {" error: ", " warning: "};
  error = finding.compare(at, kinds[0].size(), kinds[0]) == 0;
  if (!error && finding.compare(at, kinds[1].size(), kinds[1]) != 0) return false;
  const std::size_t open = finding.rfind(" [");
  if (open == std::string::npos || finding.back() != ']' || open + 3 > finding.size()) return false;
  for (std::size_t i = open + 2; i + 1 < finding.size(); ++i) {
    if ((finding[i] < 'a' || finding[i] > 'z') && finding[i] != '-') return false;
  }
  return true;
}

// Checks one log; returns what failed, or nothing.
std::string agree(const Programs& p, const std::string& log, Said& said) {
  if (!write_file(p.scratch / "sample2", log)) return "cannot write the log";
  const Run check = run(p.scratch, p.check_log, {"sample2"});
  if (check.status != 0 && check.status != 1) return "check_log failed: " + check.err;
  std::uint64_t end_line = 0;
  std::string end_message;
  std::uint64_t last_line = 0;
  for (const std::string& finding : split_lines(check.out)) {
    // sample2:LINE:COLUMN: error|warning: ..., one a line, in line order, the
    // first error where the run ends.
    std::uint64_t line = 0;
    bool error = false;
    if (!read_form(finding, line, error)) return "not in the diagnostic form: " + finding;
    if (line <= last_line) return "two findings for one line, or out of order: " + finding;
    last_line = line;
    const bool ends = finding.find(": the run ends here") != std::string::npos;
    if (error && end_line == 0 && !ends) return "an error before the end: " + finding;
    if (!ends) continue;
    if (end_line != 0 || !error) return "the run ends twice, or not at an error";
    end_line = line;
    end_message = finding;
  }
  said.clean = check.status == 0;
  said.ended = end_line != 0;
  const Run whole = run(p.scratch, p.part2, {});
  const Outcome got = outcome(whole);
  if (end_line == 0) {
    if (got != Outcome::kRead) return "check_log says the run goes on, but it stops";
    if (check.status != 0) return {};
    Files plain;
    std::string why;
    if (!plain_files(log, plain, why)) return "check_log finds nothing, but " + why;
    Files listed = listed_files(whole.out);
    std::sort(plain.begin(), plain.end());
    std::sort(listed.begin(), listed.end());
    if (plain != listed)
      return "check_log finds nothing, but the files listed differ from the log's";
    return {};
  }
  Outcome want = Outcome::kInvalid;
  // The kind of the finding says how the executable stops.
  const auto kind = [&](const std::string& name) {
    const std::string tag = " [" + name + "]";
    return end_message.size() >= tag.size() &&
           end_message.compare(end_message.size() - tag.size(), tag.size(), tag) == 0;
  };
  if (kind("lone-dir")) {
    want = Outcome::kThrew;
  } else if (kind("missing-dir")) {
    want = Outcome::kMissing;
  }
  if (got != want) return "the run does not stop as check_log says: " + end_message;
  if (!write_file(p.scratch / "sample2", first_lines(log, end_line - 1))) return "cannot write";
  if (outcome(run(p.scratch, p.part2, {})) != Outcome::kRead) {
    return "the run stops before the line check_log names: " + end_message;
  }
  if (!write_file(p.scratch / "sample2", first_lines(log, end_line))) return "cannot write";
  if (outcome(run(p.scratch, p.part2, {})) != want) {
    return "the run does not stop at the line check_log names: " + end_message;
  }
  return {};
}

// Random logs from a fixed seed, of three kinds in turn: careful (lines as a
// recorded session has them, each directory listed once, so that many are clean),
// careful with one line of any kind put in at random (so that a finding that
// check_log missed leaves a log it calls clean), and wild (any mixture of
// well-formed and malformed lines, so that every kind of finding and of end is
// met). The engine's output is the same on every library; the choices are taken
// from it by remainder, which is too.
class RandomLogs {
 public:
  std::string next(unsigned long turn) {
    switch (turn % 3) {
      case 0:
        return careful_log();
      case 1:
        return with_one_more(careful_log());
      default:
        return wild_log();
    }
  }

 private:
  std::uint64_t pick(std::uint64_t n) { return engine_() % n; }

  std::string name(std::size_t letters) {
    std::string n;
    const std::size_t length = 1 + pick(2);
    for (std::size_t i = 0; i < length; ++i) n += static_cast<char>('a' + pick(letters));
    return n;
  }

  std::string careful_log() {
    struct Node {
      std::size_t parent;
      std::vector<std::pair<std::string, std::size_t>> dirs;
      bool listed = false;
    };
    std::vector<Node> nodes{{0, {}}};
    std::size_t at = 0;
    std::string log = "$ cd /\n";
    const std::size_t commands = 2 + pick(12);
    std::uint64_t serial = 0;
    for (std::size_t c = 0; c < commands; ++c) {
      const std::uint64_t what = pick(4);
      if (what == 0 && !nodes[at].listed) {
        log += "$ ls\n";
        nodes[at].listed = true;
        const std::size_t entries = pick(6);
        for (std::size_t e = 0; e < entries; ++e) {
          const std::string n = name(4) + std::to_string(serial++);
          if (pick(3) == 0) {
            log += "dir " + n + "\n";
            nodes.push_back({at, {}});
            nodes[at].dirs.emplace_back(n, nodes.size() - 1);
          } else {
            log += std::to_string(pick(40000000)) + " " + n + "\n";
          }
        }
      } else if (what == 1 && !nodes[at].dirs.empty()) {
        const auto& d = nodes[at].dirs[pick(nodes[at].dirs.size())];
        log += "$ cd " + d.first + "\n";
        at = d.second;
      } else if (what == 2 && at != 0) {
        log += "$ cd ..\n";
        at = nodes[at].parent;
      }
    }
    return log;
  }

  std::string wild_line() {
    const std::string n = name(3);
    switch (pick(24)) {
      case 0:
        return "$ ls";
      case 1:
        return "$ ls " + n;
      case 2:
        return "$ cd " + n;
      case 3:
        return "$ cd ..";
      case 4:
        return "$ cd .. " + n;
      case 5:
        return "$ " + std::string(pick(2) == 0 ? "lst" : "LS");
      case 6:
        return "";
      case 7:
        return pick(2) == 0 ? "$" : "x";
      case 8:
        return "dir " + n;
      case 9:
        return "dir";
      case 10:
        return "dir" + n;
      case 11:
        return "dir " + n + (pick(2) == 0 ? " " : "\r");
      case 12:
        return std::to_string(pick(100000)) + " " + n;
      case 13:
        return std::to_string(pick(100000)) + " " + n + " more";
      case 14:
        return "-" + std::to_string(pick(100)) + " " + n;
      case 15:
        return "4294967296 " + n;
      case 16:
        return pick(2) == 0 ? "7,000,000 " + n : std::to_string(pick(100)) + "k" + n;
      case 17:
        return n + " " + n;
      case 18:
        return std::to_string(pick(100));
      case 19:
        return " $ cd " + n;
      case 20:
        return "  \t";
      case 21:
        return "$ ls\r";
      case 22:
        return "+8 " + n;
      default:
        return "$ cd " + n + "\r";
    }
  }

  std::string with_one_more(const std::string& log) {
    std::vector<std::string> lines = split_lines(log);
    const std::size_t at = 1 + pick(lines.size());
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), wild_line());
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return joined;
  }

  std::string wild_log() {
    std::string log = pick(4) == 0 ? "$ ls\n" : "$ cd /\n";
    const std::size_t lines = 1 + pick(30);
    for (std::size_t i = 0; i < lines; ++i) log += wild_line() + "\n";
    if (pick(5) == 0) log.pop_back();  // a last line without its line feed
    return log;
  }

  std::mt19937_64 engine_{20270102};
};

// A clean log and the same log with mistakes planted in it.
struct Planted {
  std::string clean;
  std::string log;
  std::vector<std::uint64_t> finding_lines;  // where each mistake's finding is to stand
  // The first line of a mistake that the executable reads on past, in another
  // directory than meant (a command read as a listing line): before the end of the
  // run, the findings after it are of that reading, and may not name the mistakes.
  std::uint64_t masking_line = 0;
  std::vector<bool> mistaken;  // for each line of `log`, from line 1: a mistake's
  std::string what;            // the mistakes, for a failure's message
};

// Clean logs as a recorded session has them (each directory listed once, when it
// is first entered; now and then back to the root by one cd .. a level), and the
// same with one to six mistakes of the kinds check_log has a certain fix for, each
// in a command line and its listing of its own.
class PlantedLogs {
 public:
  Planted next() {
    std::vector<Block> blocks = clean_blocks();
    while (blocks.size() < 3) blocks = clean_blocks();
    Planted planted;
    for (const Block& b : blocks) {
      for (const std::string& line : b.lines) planted.clean += line + "\n";
    }
    if (pick(20) == 0) {
      // CR LF line ends, alone: the log's every line holds the mistake.
      for (Block& b : blocks) {
        for (std::string& line : b.lines) line += '\r';
      }
      planted.what = "crlf";
      join(blocks, planted);
      planted.mistaken.assign(planted.mistaken.size(), true);
      planted.finding_lines.clear();
      return planted;
    }
    const std::size_t mistakes = 1 + pick(6);
    for (std::size_t m = 0; m < mistakes || planted.what.empty(); ++m) plant(blocks, planted.what);
    join(blocks, planted);
    return planted;
  }

 private:
  // A command line and the listing after it, as lines with what each holds.
  struct Block {
    enum Kind { kFirst, kCd, kUp, kLs };
    Block(Kind k, std::vector<std::string> l) : kind(k), lines(std::move(l)) {}
    Kind kind;
    std::vector<std::string> lines;
    std::size_t group = 0;  // cd .. lines that go to the root together share a group
    bool planted = false;
    std::vector<std::size_t> finding;  // indices of lines where a finding is to stand
    std::vector<bool> mistaken;        // for each line
    bool masking = false;              // read as a listing line where it is a command
  };

  std::uint64_t pick(std::uint64_t n) { return engine_() % n; }

  std::vector<Block> clean_blocks() {
    struct Node {
      std::size_t parent;
      std::vector<std::pair<std::string, std::size_t>> dirs;
      bool listed = false;
      std::size_t depth = 0;
    };
    std::vector<Node> nodes{{0, {}}};
    std::vector<Block> blocks{{Block::kFirst, {"$ cd /"}}};
    std::size_t at = 0;
    std::size_t groups = 0;
    std::uint64_t serial = 0;
    const std::size_t commands = 4 + pick(16);
    for (std::size_t c = 0; c < commands; ++c) {
      const std::uint64_t what = pick(6);
      if (!nodes[at].listed && what < 3) {
        Block ls{Block::kLs, {"$ ls"}};
        nodes[at].listed = true;
        const std::size_t entries = 1 + pick(5);
        for (std::size_t e = 0; e < entries; ++e) {
          const std::string n =
              std::string(1, static_cast<char>('a' + pick(6))) + std::to_string(serial++);
          if (pick(2) == 0) {
            ls.lines.push_back("dir " + n);
            nodes.push_back({at, {}, false, nodes[at].depth + 1});
            nodes[at].dirs.emplace_back(n, nodes.size() - 1);
          } else {
            ls.lines.push_back(std::to_string(pick(50000000)) + " " + n);
          }
        }
        blocks.push_back(ls);
      } else if (what < 4 && !nodes[at].dirs.empty()) {
        const auto& d = nodes[at].dirs[pick(nodes[at].dirs.size())];
        blocks.push_back({Block::kCd, {"$ cd " + d.first}});
        at = d.second;
      } else if (what == 4 && at != 0) {
        blocks.push_back({Block::kUp, {"$ cd .."}});
        at = nodes[at].parent;
      } else if (what == 5 && at != 0) {
        ++groups;
        while (at != 0) {
          Block up{Block::kUp, {"$ cd .."}};
          up.group = groups;
          blocks.push_back(up);
          at = nodes[at].parent;
        }
      }
    }
    return blocks;
  }

  // Plants one mistake in a block that holds none yet, if one fits.
  void plant(std::vector<Block>& blocks, std::string& what) {
    for (int tries = 0; tries < 20 && blocks.size() > 1; ++tries) {
      const std::size_t i = 1 + pick(blocks.size() - 1);
      Block& b = blocks[i];
      if (b.planted) continue;
      const bool after_listing = blocks[i - 1].kind == Block::kLs;
      const std::uint64_t kind = pick(11);
      if (kind == 0 && b.kind != Block::kLs && b.group == 0) {
        mark(b, 0, "$" + b.lines[0].substr(2), "no-blank", what);
      } else if (kind == 1 && b.group == 0) {
        mark(b, 0, b.lines[0].substr(2), "no-dollar", what);
        b.masking = after_listing;
      } else if (kind == 2 && b.kind == Block::kLs) {
        const std::size_t e = 1 + pick(b.lines.size() - 1);
        const std::string& line = b.lines[e];
        const std::size_t blank = line.find(' ');
        if (line.compare(0, 4, "dir ") == 0 || blank < 4) continue;
        std::string size = line.substr(0, blank);
        for (std::size_t at = size.size() - 3; at > 0; at = at > 3 ? at - 3 : 0)
          size.insert(at, ",");
        mark(b, e, size + line.substr(blank), "separators", what);
      } else if (kind == 3 && b.kind == Block::kLs) {
        b.lines.erase(b.lines.begin());
        b.planted = true;
        b.finding = {0};
        b.mistaken.assign(b.lines.size(), false);
        b.mistaken[0] = true;
        what += " no-ls";
      } else if (kind == 4 && b.group != 0 && blocks[i - 1].group != b.group) {
        // The group's cd .. lines as one cd /.
        std::size_t end = i;
        while (end < blocks.size() && blocks[end].group == b.group) ++end;
        bool free = true;
        for (std::size_t k = i; k < end; ++k) free = free && !blocks[k].planted;
        if (!free) continue;
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i + 1),
                     blocks.begin() + static_cast<std::ptrdiff_t>(end));
        mark(blocks[i], 0, "$ cd /", "cd-root", what);
      } else if (kind == 5 && b.kind == Block::kCd) {
        mark(b, 0, b.lines[0] + "/", "slash", what);
      } else if (kind == 6 && b.kind == Block::kLs) {
        const std::size_t size = b.lines.size();
        for (std::size_t k = 0; k < size; ++k) b.lines.push_back(b.lines[k]);
        b.planted = true;
        b.finding = {size + 1};
        b.mistaken.assign(b.lines.size(), false);
        for (std::size_t k = size; k < b.lines.size(); ++k) b.mistaken[k] = true;
        what += " repeat";
      } else if (kind == 7 && b.kind == Block::kLs) {
        const std::size_t e = 1 + pick(b.lines.size() - 1);
        b.lines.insert(b.lines.begin() + static_cast<std::ptrdiff_t>(e + 1), b.lines[e]);
        insert_marked(b, e + 1, "twice", what);
      } else if (kind == 8 && b.kind == Block::kLs) {
        const std::size_t e = 1 + pick(b.lines.size());
        b.lines.insert(b.lines.begin() + static_cast<std::ptrdiff_t>(e), "");
        insert_marked(b, e, "blank", what);
      } else if (kind == 9 && b.kind == Block::kLs) {
        const std::size_t e = 1 + pick(b.lines.size() - 1);
        if (b.lines[e].compare(0, 4, "dir ") != 0) continue;
        mark(b, e, b.lines[e] + " ", "trailing-blank", what);
      } else if (kind == 10 && after_listing && b.group == 0) {
        mark(b, 0, " " + b.lines[0], "indent", what);
        b.masking = true;
      } else {
        continue;
      }
      return;
    }
  }

  // Line `at` of `b` becomes `text`, the one mistake of the block.
  static void mark(Block& b, std::size_t at, std::string text, const char* kind,
                   std::string& what) {
    b.lines[at] = std::move(text);
    b.planted = true;
    b.finding = {at};
    b.mistaken.assign(b.lines.size(), false);
    b.mistaken[at] = true;
    what += std::string(" ") + kind;
  }

  // Line `at` of `b`, just put in, is the block's one mistake.
  static void insert_marked(Block& b, std::size_t at, const char* kind, std::string& what) {
    b.planted = true;
    b.finding = {at};
    b.mistaken.assign(b.lines.size(), false);
    b.mistaken[at] = true;
    what += std::string(" ") + kind;
  }

  static void join(const std::vector<Block>& blocks, Planted& planted) {
    for (const Block& b : blocks) {
      for (std::size_t k = 0; k < b.lines.size(); ++k) {
        planted.log += b.lines[k] + "\n";
        planted.mistaken.push_back(b.planted && b.mistaken[k]);
        for (const std::size_t f : b.finding) {
          if (f != k) continue;
          planted.finding_lines.push_back(planted.mistaken.size());
          if (b.masking && planted.masking_line == 0) {
            planted.masking_line = planted.mistaken.size();
          }
        }
      }
    }
  }

  std::mt19937_64 engine_{20270104};
};

// The lines of `text`, each with its line feed where it has one.
std::vector<std::string> lines_with_feeds(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// `text` with the unified diff `diff` applied, as patch applies it: every context
// and removed line must stand where the hunk says. Empty, with `why`, when not.
std::string apply_diff(const std::string& text, const std::string& diff, std::string& why) {
  const std::vector<std::string> old_lines = lines_with_feeds(text);
  const std::vector<std::string> d = split_lines(diff);
  if (d.size() < 3 || d[0] != "--- a/sample2" || d[1] != "+++ b/sample2") {
    why = "the diff does not start with --- a/sample2, +++ b/sample2";
    return {};
  }
  std::string out;
  std::size_t done = 0;  // old lines copied or replaced so far
  for (std::size_t i = 2; i < d.size();) {
    unsigned long old_start = 0, old_count = 0, new_start = 0, new_count = 0;
    if (std::sscanf(d[i].c_str(), "@@ -%lu,%lu +%lu,%lu @@", &old_start, &old_count, &new_start,
                    &new_count) != 4) {
      why = "no hunk header: " + d[i];
      return {};
    }
    const std::size_t first = old_count == 0 ? old_start : old_start - 1;
    if (first < done || first > old_lines.size()) {
      why = "a hunk out of order or past the end: " + d[i];
      return {};
    }
    for (; done < first; ++done) out += old_lines[done];
    std::size_t olds = 0, news = 0;
    for (++i; i < d.size() && d[i].rfind("@@ ", 0) != 0; ++i) {
      const std::string& h = d[i];
      if (h == "\\ No newline at end of file") {
        if (!out.empty() && out.back() == '\n') out.pop_back();
        continue;
      }
      const char mark = h.empty() ? '?' : h[0];
      const std::string body = h.substr(1) + "\n";
      if (mark == ' ' || mark == '-') {
        if (done >= old_lines.size() ||
            (old_lines[done] != body && old_lines[done] + "\n" != body)) {
          why = "a context or removed line is not the log's: " + h;
          return {};
        }
        ++done;
        ++olds;
        if (mark == ' ') {
          out += body;
          ++news;
        }
      } else if (mark == '+') {
        out += body;
        ++news;
      } else {
        why = "a hunk line of no kind: " + h;
        return {};
      }
    }
    if (olds != old_count || news != new_count) {
      why = "a hunk's counts are not its lines'";
      return {};
    }
  }
  for (; done < old_lines.size(); ++done) out += old_lines[done];
  return out;
}

// Checks one log with planted mistakes; returns what failed, or nothing.
std::string planted_check(const Programs& p, const Planted& planted) {
  Said said;
  std::string failed = agree(p, planted.log, said);
  if (!failed.empty()) return failed;
  if (!write_file(p.scratch / "sample2", planted.log)) return "cannot write the log";
  const Run check = run(p.scratch, p.check_log, {"sample2"});
  std::vector<std::uint64_t> found;
  std::uint64_t end_line = 0;
  bool line_ends = false;
  for (const std::string& finding : split_lines(check.out)) {
    std::uint64_t line = 0;
    bool error = false;
    read_form(finding, line, error);
    found.push_back(line);
    if (end_line == 0 && finding.find(": the run ends here") != std::string::npos) end_line = line;
    line_ends = line_ends || finding.find("CR LF") != std::string::npos;
    if (end_line != 0 && line > end_line && !planted.mistaken[line - 1]) {
      return "a finding past the end of the run on a line that holds no mistake: " + finding;
    }
  }
  for (const std::uint64_t line : planted.finding_lines) {
    const bool masked = planted.masking_line != 0 && line > planted.masking_line &&
                        (end_line == 0 || line <= end_line);
    if (!masked && std::find(found.begin(), found.end(), line) == found.end()) {
      return "no finding on line " + std::to_string(line) + ", where a mistake is";
    }
  }
  if (planted.finding_lines.empty() && !line_ends) return "no finding of its line ends";
  const Run diff = run(p.scratch, p.check_log, {"--diff", "sample2"});
  if (diff.status != 1) return "check_log --diff: status " + std::to_string(diff.status);
  std::string why;
  const std::string fixed = apply_diff(planted.log, diff.out, why);
  if (!why.empty()) return "the diff does not apply: " + why;
  if (fixed != planted.clean) return "the diff does not give back the clean log";
  if (!write_file(p.scratch / "sample2", fixed)) return "cannot write the log";
  const Run again = run(p.scratch, p.check_log, {"sample2"});
  if (again.status != 0) return "check_log finds more in the fixed log: " + again.out;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: agreement_check PART2 CHECK_LOG STRESS_CHECK RANDOM_LOGS SCRATCH "
                 "[LOG_OR_DIR...]\n";
    return 2;
  }
  const Programs p{fs::absolute(argv[1]), fs::absolute(argv[2]), fs::absolute(argv[5])};
  const std::string stress = fs::absolute(argv[3]);
  const unsigned long random_logs = std::strtoul(argv[4], nullptr, 10);
  std::error_code ignored;
  fs::remove_all(p.scratch, ignored);
  fs::create_directories(p.scratch);

  std::vector<std::pair<std::string, std::string>> logs;  // what, log
  for (int i = 6; i < argc; ++i) {
    std::vector<fs::path> paths;
    if (fs::is_directory(argv[i])) {
      for (const auto& entry : fs::directory_iterator(argv[i])) {
        if (entry.is_regular_file() && entry.path().extension() == ".log") paths.push_back(entry);
      }
      std::sort(paths.begin(), paths.end());
    } else {
      paths.emplace_back(argv[i]);
    }
    for (const fs::path& path : paths) logs.emplace_back(path.string(), read_file(path));
  }
  const std::pair<const char*, const char*> shapes[] = {
      {"chain", "3000"},   {"lsrun", "3000"}, {"wide", "3000"},      {"wrap", "300"},
      {"worklist", "200"}, {"fatal", "3000"}, {"longline", "100000"}};
  for (const auto& [shape, size] : shapes) {
    const Run made = run(p.scratch, stress, {"--log", shape, size});
    if (made.status != 0) {
      std::cerr << "agreement_check: the stress generator failed on " << shape << '\n';
      return 1;
    }
    logs.emplace_back(std::string("stress ") + shape, made.out);
  }

  int failures = 0;
  std::size_t clean = 0;
  std::size_t ended = 0;
  const auto check = [&](const std::string& what, const std::string& log) {
    Said said;
    const std::string failed = agree(p, log, said);
    clean += said.clean ? 1 : 0;
    ended += said.ended ? 1 : 0;
    if (failed.empty()) return;
    ++failures;
    std::cerr << "FAIL " << what << ": " << failed << '\n';
    write_file(p.scratch / ("failed-" + std::to_string(failures) + ".log"), log);
  };
  for (const auto& [what, log] : logs) check(what, log);
  RandomLogs random;
  for (unsigned long i = 0; i < random_logs; ++i) {
    check("random log " + std::to_string(i), random.next(i));
  }
  PlantedLogs plants;
  Said clean_said;
  for (unsigned long i = 0; i < random_logs / 4; ++i) {
    const Planted planted = plants.next();
    // The clean log is clean, to begin with.
    std::string failed = agree(p, planted.clean, clean_said);
    if (failed.empty() && !clean_said.clean) failed = "the clean log has findings";
    if (failed.empty()) failed = planted_check(p, planted);
    if (failed.empty()) continue;
    ++failures;
    std::cerr << "FAIL planted log " << i << " (" << planted.what << " ): " << failed << '\n';
    write_file(p.scratch / ("failed-" + std::to_string(failures) + ".log"), planted.log);
  }
  std::cout << "agreement_check: " << logs.size() << " logs, " << random_logs << " random ones and "
            << random_logs / 4 << " with mistakes planted; check_log found " << clean
            << " clean and " << ended << " that end early; " << failures << " failed\n";
  if (failures == 0) fs::remove_all(p.scratch, ignored);
  return failures == 0 ? 0 : 1;
}
