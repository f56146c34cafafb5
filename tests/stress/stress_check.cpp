// Generates a large session log of one shape, runs the executable on it and
// checks the exit status, standard error and the line count and digest of
// standard output against a trace that this program derives from the rules on
// its own, without running the code under test. On a mismatch it writes both
// traces into SCRATCH_DIR (expected.out and actual.out, or expected.combined and
// combined for the run in one file) and reports the first line that differs, also
// in SCRATCH_DIR/first-difference.txt; nothing else is left there, and nothing at
// all when every run passed.
//
// usage: stress_check EXECUTABLE SHAPE SIZE SCRATCH_DIR
//        stress_check --log SHAPE SIZE      writes the log alone to standard output
//   chain     SIZE nested directories, each entered with cd, listed, one file
//   lsrun     SIZE consecutive ls commands in one run
//   wide      one directory with SIZE entries (half directories, half files)
//   wrap      SIZE directories whose totals wrap past 2^32
//   worklist  a chain of SIZE directories that all reach the threshold
//   fatal     an invalid command after a run of SIZE ls commands, SIZE more after it;
//             run with separate pipes and again with both streams in one file
//   longline  directory and file names of SIZE bytes

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../first_difference.h"
#include "../target_command.h"

namespace {

constexpr std::uint32_t kAnswer = 24933642;
constexpr std::uint32_t kSpace = 30000000;

// Line count, byte count and FNV-1a digest of a text, which is also written to
// `copy` when one is given.
struct Digest {
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
  std::uint64_t hash = 0xcbf29ce484222325ull;
  std::ostream* copy = nullptr;
  void add(const char* s, std::size_t n) {
    if (copy != nullptr) copy->write(s, static_cast<std::streamsize>(n));
    for (std::size_t i = 0; i < n; ++i) {
      hash = (hash ^ static_cast<unsigned char>(s[i])) * 0x100000001b3ull;
      if (s[i] == '\n') ++lines;
    }
    bytes += n;
  }
  void line(const std::string& s) {
    add(s.data(), s.size());
    add("\n", 1);
  }
  bool operator==(const Digest& o) const {
    return lines == o.lines && bytes == o.bytes && hash == o.hash;
  }
};

std::ostream& operator<<(std::ostream& out, const Digest& d) {
  return out << d.lines << " lines, " << d.bytes << " bytes, digest " << std::hex << d.hash
             << std::dec;
}

std::string num(std::uint64_t v) { return std::to_string(v); }
std::string file_line(const std::string& name, std::uint32_t size) {
  return "  - " + name + " (file, size=" + num(size) + ")";
}

// The trace of the log's first ls, in the root: one directory and one file.
void root_listing_trace(Digest& out, const std::string& dir, const std::string& file,
                        std::uint32_t size) {
  out.line("CWD: /");
  out.line("Handling cmd: '$ ls'");
  out.line("Adding dir '" + dir + "' to /");
  out.line("After reading, the cwd looks like");
  out.line("- / (dir)");
  out.line("\t- " + dir + " (dir, parent=/)");
  out.line("");
  out.line(file_line(file, size));
  out.line("");
}

// A chain below the root: the root holds `root_file` and d; each d holds a file
// of its own size and, but for the last, the next d.
struct Chain {
  std::uint32_t root_file;
  std::vector<std::uint32_t> sizes;
};

void chain_log(const Chain& c, std::ostream& log) {
  log << "$ cd /\n$ ls\ndir d\n" << c.root_file << " f\n$ cd d\n";
  for (std::size_t k = 0; k < c.sizes.size(); ++k) {
    log << "$ ls\n";
    if (k + 1 < c.sizes.size()) log << "dir d\n";
    log << c.sizes[k] << " f\n";
    if (k + 1 < c.sizes.size()) log << "$ cd d\n";
  }
}

// The breadth-first selection over a chain: the work list is /, d, d, ...
void chain_selection(const Chain& c, Digest& out) {
  const std::size_t n = c.sizes.size();
  std::vector<std::uint32_t> totals(n + 1);  // totals[0] is the root
  std::uint32_t below = 0;
  for (std::size_t k = n; k-- > 0;) {
    below += c.sizes[k];
    totals[k + 1] = below;
  }
  totals[0] = below + c.root_file;
  const std::uint32_t threshold = totals[0] - kSpace;
  out.line(num(threshold));
  std::size_t listed = 1;  // entries in the work list
  for (std::size_t i = 0; i < listed; ++i) {
    if (totals[i] < threshold) continue;
    if (i < n) ++listed;  // its one child
    out.line("/");
    for (std::size_t j = 1; j < listed; ++j) out.line("d");
  }
}

void chain_trace(const Chain& c, Digest& out) {
  const std::size_t n = c.sizes.size();
  const auto parent = [](std::size_t k) { return k == 0 ? std::string("/") : std::string("d"); };
  root_listing_trace(out, "d", "f", c.root_file);
  for (const char* s : {"CWD: /", "Handling cmd: '$ cd d'", "cd-ing to d"}) out.line(s);
  for (std::size_t k = 0; k < n; ++k) {
    const bool last = k + 1 == n;
    out.line("CWD: d");
    out.line("Handling cmd: '$ ls'");
    if (!last) out.line("Adding dir 'd' to d");
    out.line("After reading, the cwd looks like");
    out.line("- d (dir, parent=" + parent(k) + ")");
    if (!last) {
      out.line("\t- d (dir, parent=d)");
      out.line("");
    }
    out.line(file_line("f", c.sizes[k]));
    out.line("");
    if (!last) {
      for (const char* s : {"CWD: d", "Handling cmd: '$ cd d'", "cd-ing to d"}) out.line(s);
    }
  }
  out.line("current");
  out.line("- d (dir, parent=" + parent(n - 1) + ")");
  out.line(file_line("f", c.sizes[n - 1]));
  out.line("");
  out.line("root");
  out.line("- / (dir)");
  for (std::size_t k = 0; k < n; ++k) out.line("\t- d (dir, parent=" + parent(k) + ")");
  for (std::size_t k = n; k-- > 0;) {
    out.line(file_line("f", c.sizes[k]));
    out.line("");
  }
  out.line(file_line("f", c.root_file));
  out.line("");
  chain_selection(c, out);
}

// chain: every level but the first two stays below the threshold.
Chain chain_shape(std::size_t n) {
  Chain c{kSpace, std::vector<std::uint32_t>(n, 1)};
  c.sizes[0] = static_cast<std::uint32_t>(kAnswer - (n - 1));
  return c;
}

// worklist: every level reaches the threshold, the deepest one exactly.
Chain worklist_shape(std::size_t n) {
  Chain c{static_cast<std::uint32_t>(kSpace - (n - 1)), std::vector<std::uint32_t>(n, 1)};
  c.sizes[n - 1] = kAnswer;
  return c;
}

// lsrun: one run of ls commands. With `fatal`, an invalid command follows the
// run and as many lines again follow it, none of which may be handled.
void lsrun(std::size_t n, bool fatal, std::ostream& log, Digest& out) {
  log << "$ cd /\n$ ls\ndir a\n30000000 big\n$ ls a\n24933642 data\n";
  for (std::size_t i = 0; i < n; ++i) log << "$ ls\n";
  if (fatal) {
    log << "$ rm big\n";
    for (std::size_t i = 0; i < n; ++i) log << "$ ls\n";
  }
  const std::vector<std::string> root = {"- / (dir)", "\t- a (dir, parent=/)",
                                         file_line("data", kAnswer), "", file_line("big", kSpace)};
  root_listing_trace(out, "a", "big", kSpace);
  for (const char* s : {"CWD: /", "Handling cmd: '$ ls a'", "After reading, the cwd looks like",
                        "- a (dir, parent=/)"})
    out.line(s);
  out.line(file_line("data", kAnswer));
  out.line("");
  for (std::size_t i = 0; i < n; ++i) {
    out.line("CWD: /");
    out.line("Handling cmd: '$ ls'");
    out.line("After reading, the cwd looks like");
    for (const std::string& s : root) out.line(s);
    out.line("");
  }
  if (fatal) {
    out.line("CWD: /");
    out.line("Handling cmd: '$ rm big'");
    return;
  }
  for (const char* title : {"current", "root"}) {
    out.line(title);
    for (const std::string& s : root) out.line(s);
    out.line("");
  }
  for (const char* s : {"24933642", "/", "a", "/", "a"}) out.line(s);
}

// wide: / holds f and w; w holds the directories e0.. and the files g0.., which
// add up to the answer. The empty directories never qualify.
void wide(std::size_t n, std::ostream& log, Digest& out) {
  const std::size_t half = n / 2;
  const auto size_of = [half](std::size_t i) {
    return i == 0 ? static_cast<std::uint32_t>(kAnswer - (half - 1)) : 1u;
  };
  log << "$ cd /\n$ ls\ndir w\n30000000 f\n$ cd w\n$ ls\n";
  for (std::size_t i = 0; i < half; ++i) log << "dir e" << i << '\n';
  for (std::size_t i = 0; i < half; ++i) log << size_of(i) << " g" << i << '\n';

  root_listing_trace(out, "w", "f", kSpace);
  for (const char* s :
       {"CWD: /", "Handling cmd: '$ cd w'", "cd-ing to w", "CWD: w", "Handling cmd: '$ ls'"})
    out.line(s);
  for (std::size_t i = 0; i < half; ++i) out.line("Adding dir 'e" + num(i) + "' to w");
  out.line("After reading, the cwd looks like");
  const auto w_listing = [&](const std::string& indent) {
    out.line(indent + "- w (dir, parent=/)");
    for (std::size_t i = 0; i < half; ++i) {
      out.line("\t- e" + num(i) + " (dir, parent=w)");
      out.line("");
    }
    for (std::size_t i = 0; i < half; ++i) out.line(file_line("g" + num(i), size_of(i)));
  };
  w_listing("");
  out.line("");
  out.line("current");
  w_listing("");
  out.line("");
  out.line("root");
  out.line("- / (dir)");
  w_listing("\t");
  out.line("");
  out.line(file_line("f", kSpace));
  out.line("");
  for (const char* s : {"24933642", "/", "w", "/", "w"}) out.line(s);
  for (std::size_t i = 0; i < half; ++i) out.line("e" + num(i));
}

// wrap: each x holds 4294967295 and 2 (total 1), t holds 4294967295 and
// 24933643 (total the answer); the root's own files wrap its total to 54933642.
void wrap(std::size_t n, std::ostream& log, Digest& out) {
  const std::uint32_t kMax = 4294967295u;
  const std::uint32_t b = static_cast<std::uint32_t>(kSpace + 1 - n);
  log << "$ cd /\n$ ls\n";
  for (std::size_t i = 0; i < n; ++i) log << "dir x" << i << '\n';
  log << "dir t\n" << kMax << " a\n" << b << " b\n";
  for (std::size_t i = 0; i < n; ++i)
    log << "$ cd x" << i << "\n$ ls\n" << kMax << " m\n2 n\n$ cd ..\n";
  log << "$ cd t\n$ ls\n" << kMax << " m\n" << (kAnswer + 1) << " n\n";

  const auto dir_name = [n](std::size_t i) { return i < n ? "x" + num(i) : std::string("t"); };
  const auto second = [n](std::size_t i) { return i < n ? 2u : kAnswer + 1; };
  out.line("CWD: /");
  out.line("Handling cmd: '$ ls'");
  for (std::size_t i = 0; i <= n; ++i) out.line("Adding dir '" + dir_name(i) + "' to /");
  out.line("After reading, the cwd looks like");
  const auto root_listing = [&](bool with_files_below) {
    out.line("- / (dir)");
    for (std::size_t i = 0; i <= n; ++i) {
      out.line("\t- " + dir_name(i) + " (dir, parent=/)");
      if (with_files_below) {
        out.line(file_line("m", kMax));
        out.line(file_line("n", second(i)));
      }
      out.line("");
    }
    out.line(file_line("a", kMax));
    out.line(file_line("b", b));
  };
  root_listing(false);
  out.line("");
  for (std::size_t i = 0; i <= n; ++i) {
    const std::string name = dir_name(i);
    out.line("CWD: /");
    out.line("Handling cmd: '$ cd " + name + "'");
    out.line("cd-ing to " + name);
    out.line("CWD: " + name);
    out.line("Handling cmd: '$ ls'");
    out.line("After reading, the cwd looks like");
    out.line("- " + name + " (dir, parent=/)");
    out.line(file_line("m", kMax));
    out.line(file_line("n", second(i)));
    out.line("");
    if (i < n) {
      out.line("CWD: " + name);
      out.line("Handling cmd: '$ cd ..'");
      out.line("cd-ing to ..");
      out.line("\t thus to /");
    }
  }
  out.line("current");
  out.line("- t (dir, parent=/)");
  out.line(file_line("m", kMax));
  out.line(file_line("n", kAnswer + 1));
  out.line("");
  out.line("root");
  root_listing(true);
  out.line("");
  out.line("24933642");
  for (int pass = 0; pass < 2; ++pass) {  // the root, then t
    out.line("/");
    for (std::size_t i = 0; i <= n; ++i) out.line(dir_name(i));
  }
}

// longline: a directory name and a file name of n bytes each, and a cd to that name.
void longline(std::size_t n, std::ostream& log, Digest& out) {
  const std::string dir(n, 'a');
  const std::string file(n, 'b');
  log << "$ cd /\n$ ls\ndir " << dir << "\n30000000 " << file << "\n$ cd " << dir
      << "\n$ ls\n24933642 c\n";
  const std::string header = "- " + dir + " (dir, parent=/)";
  for (const std::string& s : {std::string("CWD: /"),
                               std::string("Handling cmd: '$ ls'"),
                               "Adding dir '" + dir + "' to /",
                               std::string("After reading, the cwd looks like"),
                               std::string("- / (dir)"),
                               "\t" + header,
                               std::string(),
                               file_line(file, kSpace),
                               std::string(),
                               std::string("CWD: /"),
                               "Handling cmd: '$ cd " + dir + "'",
                               "cd-ing to " + dir,
                               "CWD: " + dir,
                               std::string("Handling cmd: '$ ls'"),
                               std::string("After reading, the cwd looks like"),
                               header,
                               file_line("c", kAnswer),
                               std::string(),
                               std::string("current"),
                               header,
                               file_line("c", kAnswer),
                               std::string(),
                               std::string("root"),
                               std::string("- / (dir)"),
                               "\t" + header,
                               file_line("c", kAnswer),
                               std::string(),
                               file_line(file, kSpace),
                               std::string(),
                               std::string("24933642"),
                               std::string("/"),
                               dir,
                               std::string("/"),
                               dir})
    out.line(s);
}

int fail(const std::string& what) {
  std::cerr << "stress_check: " << what << '\n';
  return 1;
}

// What one run of the executable left.
struct Outcome {
  int status = -1;  // the wait status
  Digest out;       // standard output, or both streams when they share one file
  std::string err;  // standard error, when it has a pipe of its own
};

// Runs `exe -q` in `scratch`. With `one_file`, standard output and standard error
// both go to one file, as a shell's `>file 2>&1` does; otherwise each has a pipe.
bool run(const std::string& exe, const std::string& scratch, bool one_file, Outcome& got) {
  const std::string combined = scratch + "/combined";
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (chdir(scratch.c_str()) != 0) _exit(127);
    if (one_file) {
      const int fd = open(combined.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0) _exit(127);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      close(fd);
    } else {
      dup2(out_pipe[1], STDOUT_FILENO);
      dup2(err_pipe[1], STDERR_FILENO);
    }
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    exec_command(target_command(exe, {"-q"}));
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Both pipes are drained together, so that neither writer can block on a full pipe.
  std::vector<char> buf(1 << 16);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = read(fds[k].fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_fds;
      } else if (k == 0) {
        got.out.add(buf.data(), static_cast<std::size_t>(n));
      } else {
        got.err.append(buf.data(), static_cast<std::size_t>(n));
      }
    }
  }
  if (waitpid(child, &got.status, 0) != child) return false;
  if (one_file) {
    std::ifstream in(combined, std::ios::binary);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
      got.out.add(buf.data(), static_cast<std::size_t>(in.gcount()));
    }
  }
  return true;
}

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit status " + num(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + num(WTERMSIG(status));
  return "wait status " + num(static_cast<unsigned>(status));
}

// What a run of a shape must give.
struct Expected {
  Digest out;
  std::string err{};
  int status = 0;
  bool both_modes = false;  // also run with both streams in one file
};

// Writes the log of a shape of `size` to `log` and derives its trace into `want`;
// false for a shape it does not know.
bool generate(const std::string& shape, std::size_t size, std::ostream& log, Expected& want) {
  if (shape == "chain" || shape == "worklist") {
    const Chain c = shape == "chain" ? chain_shape(size) : worklist_shape(size);
    chain_log(c, log);
    chain_trace(c, want.out);
  } else if (shape == "lsrun") {
    lsrun(size, false, log, want.out);
  } else if (shape == "fatal") {
    lsrun(size, true, log, want.out);
    want.err = "Invalid cmd: rm\nInvalid command\n";
    want.status = 1;
    want.both_modes = true;
  } else if (shape == "wide") {
    wide(size, log, want.out);
  } else if (shape == "wrap") {
    wrap(size, log, want.out);
  } else if (shape == "longline") {
    longline(size, log, want.out);
  } else {
    return false;
  }
  return true;
}

// The first line in which two files differ, read line by line, as a message.
std::string first_differing_line(const std::string& expected_path, const std::string& actual_path) {
  std::ifstream expected(expected_path, std::ios::binary);
  std::ifstream actual(actual_path, std::ios::binary);
  std::string e;
  std::string a;
  for (std::uint64_t n = 1;; ++n) {
    const bool more = static_cast<bool>(std::getline(expected, e));
    const bool actual_more = static_cast<bool>(std::getline(actual, a));
    if (!more && !actual_more) return "no line: they differ only in the last line feed";
    if (more != actual_more || e != a) {
      return "line " + num(n) + ": expected " + (more ? "'" + shown_line(e) + "'" : "(the end)") +
             ", got " + (actual_more ? "'" + shown_line(a) + "'" : "(the end)");
    }
  }
}

// The files of the scratch directory that stay after the run: the traces of the
// runs that failed and where they differ. The log and the rest (hundreds of MB at
// full size) are removed.
constexpr const char* kDifferences = "first-difference.txt";

// After a mismatch of the trace: writes the expected trace and the run's own into
// the scratch directory, where they stay (their names added to `kept`), and says
// where they first differ.
std::string explain(const std::string& exe, const std::string& scratch, bool one_file,
                    const std::string& shape, std::size_t size, std::vector<std::string>& kept) {
  const std::string expected_path = scratch + (one_file ? "/expected.combined" : "/expected.out");
  {
    std::ofstream file(expected_path, std::ios::binary | std::ios::trunc);
    std::ostream no_log(nullptr);  // the log is already written
    Expected want;
    want.out.copy = &file;
    generate(shape, size, no_log, want);
    if (one_file) want.out.add(want.err.data(), want.err.size());
  }
  std::string actual_path = scratch + "/combined";  // what the run in one file left
  if (!one_file) {
    actual_path = scratch + "/actual.out";
    std::ofstream file(actual_path, std::ios::binary | std::ios::trunc);
    Outcome again;
    again.out.copy = &file;
    if (!run(exe, scratch, false, again)) return "the run to keep its trace failed";
  }
  kept.push_back(expected_path);
  kept.push_back(actual_path);
  std::string difference = "first difference at " +
                           first_differing_line(expected_path, actual_path) +
                           "\n  both traces kept: " + expected_path + " and " + actual_path;
  std::ofstream(scratch + "/" + kDifferences, std::ios::app)
      << (one_file ? "one file: " : "pipes: ") << difference << '\n';
  kept.push_back(scratch + "/" + kDifferences);
  return difference;
}

// Removes what the runs left in the scratch directory but the files kept, and the
// directory itself when none is.
void clean_scratch(const std::string& scratch, const std::vector<std::string>& kept) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(scratch, ignored)) {
    if (std::find(kept.begin(), kept.end(), entry.path().string()) == kept.end())
      std::filesystem::remove_all(entry.path(), ignored);
  }
  if (kept.empty()) std::filesystem::remove_all(scratch, ignored);
}

// Runs once and compares; returns the number of differences found.
int check(const std::string& exe, const std::string& scratch, bool one_file,
          const Expected& expected, const std::string& shape, std::size_t size,
          const std::string& title, std::vector<std::string>& kept) {
  Outcome got;
  if (!run(exe, scratch, one_file, got)) {
    std::cerr << title << ": could not run " << exe << ": " << std::strerror(errno) << '\n';
    return 1;
  }
  Digest want = expected.out;
  const std::string& err = expected.err;
  if (one_file) want.add(err.data(), err.size());  // the diagnostics come after all the trace
  int failures = 0;
  if (!WIFEXITED(got.status) || WEXITSTATUS(got.status) != expected.status) {
    std::cerr << title << ": " << describe(got.status) << ", expected " << expected.status << '\n';
    ++failures;
  }
  if (!one_file && got.err != err) {
    std::cerr << title << ": standard error was:\n"
              << got.err.substr(0, 4000) << "\nexpected:\n"
              << err << '\n';
    ++failures;
  }
  if (!(got.out == want)) {
    std::cerr << title << ": output " << got.out << "\nexpected " << want << '\n'
              << title << ": " << explain(exe, scratch, one_file, shape, size, kept) << '\n';
    ++failures;
  }
  std::cout << title << ": " << got.out << (failures ? " FAILED" : " ok") << '\n';
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--log") {
    // The log alone, for other checks to read.
    Expected ignored;
    if (!generate(argv[2], std::strtoull(argv[3], nullptr, 10), std::cout, ignored)) {
      return fail(std::string("unknown shape ") + argv[2]);
    }
    return std::cout.flush() ? 0 : fail("cannot write the log");
  }
  if (argc != 5) return fail("usage: stress_check EXECUTABLE SHAPE SIZE SCRATCH_DIR");
  const std::string exe = std::filesystem::absolute(argv[1]);
  const std::string shape = argv[2];
  const std::size_t size = std::strtoull(argv[3], nullptr, 10);
  const std::string scratch = argv[4];
  if (size < 2 || size > 10000000) return fail("SIZE must be between 2 and 10000000");
  std::error_code made;
  std::filesystem::create_directories(scratch, made);  // its parents too

  Expected expected;
  {
    std::ofstream log(scratch + "/sample2", std::ios::binary | std::ios::trunc);
    if (!generate(shape, size, log, expected)) return fail("unknown shape " + shape);
    if (!log.flush()) return fail("cannot write " + scratch + "/sample2");
  }

  const std::string title = shape + " " + num(size);
  std::vector<std::string> kept;
  std::filesystem::remove(scratch + "/" + kDifferences, made);  // a former run's
  int failures = check(exe, scratch, false, expected, shape, size, title + ", pipes", kept);
  if (expected.both_modes)
    failures += check(exe, scratch, true, expected, shape, size, title + ", one file", kept);
  clean_scratch(scratch, kept);
  return failures ? 1 : 0;
}
