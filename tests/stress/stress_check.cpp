// Generates a large session log of one shape, runs the executable on it and
// checks the exit status, standard error and the line count and digest of
// standard output against a trace that this program derives from the rules on
// its own, without running the code under test.
//
// usage: stress_check EXECUTABLE SHAPE SIZE SCRATCH_DIR
//   chain     SIZE nested directories, each entered with cd, listed, one file
//   lsrun     SIZE consecutive ls commands in one run
//   wide      one directory with SIZE entries (half directories, half files)
//   wrap      SIZE directories whose totals wrap past 2^32
//   worklist  a chain of SIZE directories that all reach the threshold

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kAnswer = 24933642;
constexpr std::uint32_t kSpace = 30000000;

// Line count, byte count and FNV-1a digest of a text.
struct Digest {
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
  std::uint64_t hash = 0xcbf29ce484222325ull;
  void add(const char* s, std::size_t n) {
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
  for (const char* s :
       {"CWD: /", "Handling cmd: '$ ls'", "Adding dir 'd' to /",
        "After reading, the cwd looks like", "- / (dir)", "\t- d (dir, parent=/)", ""})
    out.line(s);
  out.line(file_line("f", c.root_file));
  out.line("");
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

void lsrun(std::size_t n, std::ostream& log, Digest& out) {
  log << "$ cd /\n$ ls\ndir a\n30000000 big\n$ ls a\n24933642 data\n";
  for (std::size_t i = 0; i < n; ++i) log << "$ ls\n";
  const std::vector<std::string> root = {"- / (dir)", "\t- a (dir, parent=/)",
                                         file_line("data", kAnswer), "", file_line("big", kSpace)};
  for (const char* s :
       {"CWD: /", "Handling cmd: '$ ls'", "Adding dir 'a' to /",
        "After reading, the cwd looks like", "- / (dir)", "\t- a (dir, parent=/)", ""})
    out.line(s);
  out.line(file_line("big", kSpace));
  out.line("");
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

  for (const char* s :
       {"CWD: /", "Handling cmd: '$ ls'", "Adding dir 'w' to /",
        "After reading, the cwd looks like", "- / (dir)", "\t- w (dir, parent=/)", ""})
    out.line(s);
  out.line(file_line("f", kSpace));
  out.line("");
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

int fail(const std::string& what) {
  std::cerr << "stress_check: " << what << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: stress_check EXECUTABLE SHAPE SIZE SCRATCH_DIR");
  const std::string exe = argv[1];
  const std::string shape = argv[2];
  const std::size_t size = std::strtoull(argv[3], nullptr, 10);
  const std::string scratch = argv[4];
  if (size < 2 || size > 10000000) return fail("SIZE must be between 2 and 10000000");
  mkdir(scratch.c_str(), 0777);

  Digest expected;
  {
    std::ofstream log(scratch + "/sample2", std::ios::binary | std::ios::trunc);
    if (shape == "chain" || shape == "worklist") {
      const Chain c = shape == "chain" ? chain_shape(size) : worklist_shape(size);
      chain_log(c, log);
      chain_trace(c, expected);
    } else if (shape == "lsrun") {
      lsrun(size, log, expected);
    } else if (shape == "wide") {
      wide(size, log, expected);
    } else if (shape == "wrap") {
      wrap(size, log, expected);
    } else {
      return fail("unknown shape " + shape);
    }
    if (!log.flush()) return fail("cannot write " + scratch + "/sample2");
  }

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  const std::string err_path = scratch + "/stderr";
  const pid_t child = fork();
  if (child < 0) return fail(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (err_fd < 0 || chdir(scratch.c_str()) != 0) _exit(127);
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    close(err_fd);
    execl(exe.c_str(), exe.c_str(), "-q", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  Digest actual;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t got = read(pipe_fds[0], buf.data(), buf.size());
    if (got > 0) {
      actual.add(buf.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return fail("waitpid failed");

  std::ifstream err_file(err_path, std::ios::binary);
  std::stringstream err_text;
  err_text << err_file.rdbuf();

  int failures = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "exit: " << (WIFEXITED(status) ? "status " : "signal ")
              << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) << ", expected 0\n";
    ++failures;
  }
  if (!err_text.str().empty()) {
    std::cerr << "standard error was not empty:\n" << err_text.str().substr(0, 4000) << '\n';
    ++failures;
  }
  if (!(actual == expected)) {
    std::cerr << "standard output: " << actual << "\nexpected:        " << expected << '\n';
    ++failures;
  }
  std::cout << shape << ' ' << size << ": " << actual << (failures ? " FAILED" : " ok") << '\n';
  return failures ? 1 : 0;
}
