// Runs the executable with its output sink broken on purpose (a full disk, a closed
// descriptor, also where /dev/null cannot be opened or no descriptor is left, a file
// size limit, a non-blocking pipe with a slow reader, a reader that goes away, writes
// cut short by an interposer) and checks the exit status, standard error, exactly
// what reached the sink, that no report file received the trace or a diagnostic, and
// that the data file was never written.
//
// usage: fault_check [--sanitized] [--short-writes INTERPOSER | --skip-short-writes WHY]
//                    EXECUTABLE CASES_DIR SAMPLE SCRATCH_DIR
//   CASES_DIR holds the golden cases whose traces are known; SAMPLE is the shipped log.
//   --sanitized: the executable is built with the sanitizers, whose runtime cannot
//   start in some of these set-ups; those cases are skipped.
//   INTERPOSER: the shared library that cuts writes to standard output short
//   (short_write.cpp); without it, those cases are skipped with WHY.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../first_difference.h"
#include "../target_command.h"

namespace fs = std::filesystem;

namespace {

enum class Sink {
  kFile,          // a regular file
  kDevFull,       // every write fails with ENOSPC
  kClosed,        // the descriptor is closed when the executable starts
  kSlowReader,    // a non-blocking pipe drained far slower than it is written
  kEarlyClosing,  // a pipe whose reader closes it after the first few KiB
};

// How the process ended: an exit status, or the signal that ended it.
struct Ending {
  bool by_signal = false;
  int value = 0;
  bool operator==(const Ending& o) const { return by_signal == o.by_signal && value == o.value; }
};

std::ostream& operator<<(std::ostream& out, const Ending& e) {
  return e.by_signal ? out << "signal " << e.value : out << "exit status " << e.value;
}

// A session log and the full trace it gives on a healthy sink.
struct Known {
  std::string log;
  std::string trace;
};

// Where standard error goes.
enum class ErrSink {
  kPipe,     // read back by the driver
  kDevFull,  // every write fails with ENOSPC
  kClosed,   // the descriptor is closed when the executable starts
};

struct Case {
  std::string name{};
  const Known* known = nullptr;
  std::vector<std::string> args{};
  Sink out = Sink::kFile;
  ErrSink err_sink = ErrSink::kPipe;
  bool ignore_sigpipe = false;          // otherwise the default disposition
  long long size_limit = -1;            // RLIMIT_FSIZE with SIGXFSZ ignored; -1 for none
  long long open_files = -1;            // RLIMIT_NOFILE; -1 for none
  bool no_dev_null = false;             // /dev is an empty tmpfs in a private mount namespace
  bool stdin_closed = false;            // standard input closed too; otherwise /dev/null
  bool sanitizer_cannot_start = false;  // the sanitizer runtime loops before main
  int pipe_bytes = 0;                   // the pipe's capacity (F_SETPIPE_SZ); 0: the system's
  // Added to the environment (NAME=value): the preload of the interposer and its settings.
  std::vector<std::string> environment{};
  const char* report = nullptr;  // a report file (-o=) that must receive no trace or diagnostic
  // Expected:
  Ending ending{};
  std::string err{};
  bool check_out = true;  // stdout must be the first `out_bytes` of the trace
  std::string::size_type out_bytes = std::string::npos;  // npos: all of it
};

// The diagnostic of a failed trace write, with the system's reason.
std::string stop_line(int error) {
  return std::string("cannot write the trace to standard output: ") + std::strerror(error) + "\n";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string drain(int fd, bool slowly, std::size_t stop_after) {
  std::string text;
  char chunk[4096];
  if (slowly) usleep(100000);  // let the pipe fill, so that the writer meets EAGAIN
  while (text.size() < stop_after) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (slowly) usleep(300);
  }
  return text;
}

// In a coverage build, the counters cannot be saved under a file size limit either,
// and the coverage runtime says so on standard error: those lines are not the program's.
std::string without_coverage_errors(const std::string& err) {
  std::string kept;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("libgcov profiling error:", 0) != 0) kept += line + "\n";
  }
  return kept;
}

[[noreturn]] void fail_child(const char* what) {
  const std::string message =
      std::string("fault_check child: ") + what + ": " + std::strerror(errno) + "\n";
  (void)!write(STDERR_FILENO, message.data(), message.size());
  _exit(127);
}

// The longest a case may run.
constexpr unsigned kChildSeconds = 120;

// How far past the expected output a capture goes before it stops: enough to show
// what a writer sent too much, and a runaway writer cannot fill the disk or memory.
constexpr std::size_t kCaptureMargin = std::size_t{1} << 20;

// The most captured of a trace not known yet (the big log's reference run).
constexpr std::size_t kMostUnknownTrace = std::size_t{64} << 20;

// How much of standard output a case captures: a file sink is cut there by a file
// size limit, a pipe is closed there.
std::size_t capture_limit(const Case& c) {
  if (c.known->trace.empty()) return kMostUnknownTrace;
  return std::min(c.out_bytes, c.known->trace.size()) + kCaptureMargin;
}

// The exit status of a child that could not make its private mount namespace.
constexpr int kNoNamespace = 77;

// Hides /dev from this process alone, so that /dev/null cannot be opened.
bool hide_dev() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", "/dev", "tmpfs", 0, nullptr) == 0;
}

struct Result {
  Ending ending{};
  std::string out;
  std::string err{};
};

// Runs the executable for one case in its own scratch directory.
Result run(const Case& c, const std::string& exe, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  write_file(dir / "sample2", c.known->log);

  int err_pipe[2];
  int out_pipe[2] = {-1, -1};
  if (pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  int out_fd = -1;
  switch (c.out) {
    case Sink::kFile:
      out_fd = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      break;
    case Sink::kDevFull:
      out_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
      break;
    case Sink::kClosed:
      break;
    case Sink::kSlowReader:
    case Sink::kEarlyClosing:
      if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      out_fd = out_pipe[1];
      if (c.out == Sink::kSlowReader) fcntl(out_fd, F_SETFL, fcntl(out_fd, F_GETFL) | O_NONBLOCK);
      if (c.pipe_bytes > 0 && fcntl(out_fd, F_SETPIPE_SZ, c.pipe_bytes) != c.pipe_bytes)
        throw std::runtime_error("cannot make a pipe of " + std::to_string(c.pipe_bytes) +
                                 " bytes");
      break;
  }
  if (c.out != Sink::kClosed && out_fd < 0) throw std::runtime_error("cannot open the sink");

  const std::vector<std::string> command = target_command(exe, c.args);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) fail_child("chdir");
    // A known standard input, so that the lowest free descriptor is the one a case closes.
    const int in_fd = open("/dev/null", O_RDONLY);
    if (in_fd < 0 || dup2(in_fd, STDIN_FILENO) < 0) fail_child("stdin");
    if (c.stdin_closed) close(STDIN_FILENO);
    if (c.err_sink == ErrSink::kClosed) {
      close(STDERR_FILENO);
    } else {
      const int err_fd =
          c.err_sink == ErrSink::kDevFull ? open("/dev/full", O_WRONLY) : err_pipe[1];
      if (err_fd < 0 || dup2(err_fd, STDERR_FILENO) < 0) fail_child("stderr");
    }
    if (out_fd >= 0) {
      if (dup2(out_fd, STDOUT_FILENO) < 0) fail_child("stdout");
    } else {
      close(STDOUT_FILENO);
    }
    signal(SIGPIPE, c.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    const long long size_limit = c.size_limit >= 0      ? c.size_limit
                                 : c.out == Sink::kFile ? static_cast<long long>(capture_limit(c))
                                                        : -1;
    if (size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(size_limit), static_cast<rlim_t>(size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) fail_child("setrlimit");
    }
    for (const std::string& setting : c.environment) putenv(const_cast<char*>(setting.c_str()));
    if (c.no_dev_null && !hide_dev()) _exit(kNoNamespace);
    alarm(kChildSeconds);  // a hang ends as a failure, by SIGALRM
    if (c.open_files >= 0) {
      const rlimit limit{static_cast<rlim_t>(c.open_files), static_cast<rlim_t>(c.open_files)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) fail_child("setrlimit");
    }
    exec_command(command);
    fail_child("exec");
  }

  close(err_pipe[1]);
  Result result;
  if (out_pipe[0] >= 0) {
    close(out_pipe[1]);
    const bool early = c.out == Sink::kEarlyClosing;
    result.out = drain(out_pipe[0], !early, early ? 4096 : capture_limit(c));
    close(out_pipe[0]);
  } else if (out_fd >= 0) {
    close(out_fd);
  }
  result.err = without_coverage_errors(drain(err_pipe[0], false, kCaptureMargin));
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.ending =
      WIFSIGNALED(status) ? Ending{true, WTERMSIG(status)} : Ending{false, WEXITSTATUS(status)};
  if (c.out == Sink::kFile) result.out = read_file(dir / "stdout");
  return result;
}

// At most the first KB of a text, for a message: a runaway writer sends a MiB.
std::string excerpt(const std::string& text) {
  constexpr std::size_t kShown = 1024;
  if (text.size() <= kShown) return text;
  return text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " bytes)";
}

// The failures of one case, empty when it passed.
std::string check(const Case& c, const Result& r, const fs::path& dir) {
  std::ostringstream problems;
  if (r.ending == Ending{true, SIGALRM}) {
    problems << "\n  still running at its time limit of " << kChildSeconds << " s";
  } else if (!(r.ending == c.ending)) {
    problems << "\n  " << r.ending << ", expected " << c.ending;
  }
  if (r.err != c.err)
    problems << "\n  stderr was '" << excerpt(r.err) << "', expected '" << c.err << "'";
  if (c.check_out) {
    const std::string expected = c.known->trace.substr(0, c.out_bytes);
    if (r.out != expected) {
      std::string::size_type at = 0;
      while (at < r.out.size() && at < expected.size() && r.out[at] == expected[at]) ++at;
      problems << "\n  stdout has " << r.out.size() << " bytes, expected " << expected.size()
               << "; they differ from byte " << at << ", " << first_difference(expected, r.out);
      if (r.out.size() >= capture_limit(c))
        problems << "\n  stdout ran on past its capture of " << capture_limit(c) << " bytes";
    }
  }
  if (read_file(dir / "sample2") != c.known->log) problems << "\n  the data file was changed";
  if (c.report != nullptr) {
    const std::string report = read_file(dir / c.report);
    for (const char* text : {"CWD: ", "Invalid cmd", "cannot write"}) {
      if (report.find(text) != std::string::npos)
        problems << "\n  " << c.report << " holds '" << text << "'";
    }
  }
  return problems.str();
}

// The names of two files in the big log. The first's lines are longer than a pipe
// takes atomically (4 KiB) and shorter than the line buffer (64 KiB), so each goes
// out in one write, which a pipe with less room takes in part. The second's are
// longer than a pipe holds, so a non-blocking pipe takes each of them in several
// writes, and longer than the line buffer, so each goes out from its parts in one
// writev.
constexpr std::size_t kMidName = 20000;
constexpr std::size_t kLongName = 300000;

// A name of `length` letters that cycle with a period that divides no write size, so
// that bytes sent twice or left out never look like the bytes that belong there.
std::string long_name(std::size_t length, char first) {
  constexpr int kPeriod = 23;
  std::string name(length, first);
  for (std::size_t i = 0; i < length; ++i) name[i] = static_cast<char>(first + i % kPeriod);
  return name;
}

// A log whose trace runs to several MiB and whose answer passes the check: a
// directory of many files listed again and again, and files of size 0 with very
// long names in the root.
std::string big_log() {
  std::string log = "$ cd /\n$ ls\ndir a\n10000000 big\n0 " + long_name(kMidName, 'A') + "\n0 " +
                    long_name(kLongName, 'a') + "\n$ cd a\n$ ls\n24933642 x\n";
  for (int i = 0; i < 1000; ++i) log += "0 file" + std::to_string(i) + "\n";
  for (int i = 0; i < 200; ++i) log += "$ ls\n";
  return log;
}

// Where `text` stands in `trace`, at or after `from`; throws, naming the text,
// when it is not there, so that a trace that changed cannot move a cut to byte 0.
std::size_t locate(const std::string& trace, const std::string& text, std::size_t from = 0) {
  const std::size_t at = trace.find(text, from);
  if (at == std::string::npos) {
    throw std::runtime_error("the cut points need \"" + shown_line(text) +
                             "\" in tests/cases/shipped_sample.out, which lacks it");
  }
  return at;
}

// Cut points in the shipped sample's full trace, each where a different writer is
// at work when the disk's limit is reached. Throws when two of them coincide.
std::vector<std::pair<std::string, std::size_t>> cut_points(const std::string& trace) {
  const std::size_t header_end = locate(trace, "CWD: ");
  const std::size_t loading_line = locate(trace, "\n", header_end) + 1;
  const std::size_t current = locate(trace, "\ncurrent\n") + 1;
  const std::size_t root = locate(trace, "\nroot\n") + 1;
  const std::size_t report = locate(trace, "=====");
  const std::size_t status = locate(trace, "[doctest] Status");
  std::vector<std::pair<std::string, std::size_t>> points = {
      {"at the very start", 0},
      {"inside the framework's first line", 10},
      {"at the end of the framework's first line", locate(trace, "\n") + 1},
      {"at the end of the framework's header", header_end},
      {"inside the first trace line", header_end + 3},
      {"at a line boundary while loading", loading_line},
      {"at the start of the final listing of the current directory", current},
      {"inside the final listing of the root", root + 12},
      {"at the start of the closing report", report},
      {"inside the closing report's last line", status + 5},
      {"one byte before the end", trace.size() - 1},
  };
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].second <= points[i - 1].second) {
      throw std::runtime_error("the cut points \"" + points[i - 1].first + "\" and \"" +
                               points[i].first + "\" do not stand in this order apart (bytes " +
                               std::to_string(points[i - 1].second) + " and " +
                               std::to_string(points[i].second) + ")");
    }
  }
  return points;
}

// The options: what the sanitizer build cannot run, and the interposer of writes.
struct Options {
  bool sanitized = false;
  std::string short_writes{};       // the interposer's path
  std::string skip_short_writes{};  // why there is none
};

int run_table(char** argv, const Options& options) {
  const std::string exe = fs::absolute(argv[1]);
  const fs::path cases = argv[2];
  const fs::path scratch = fs::absolute(argv[4]);

  const Known sample{read_file(argv[3]), read_file(cases / "shipped_sample.out")};
  const Known invalid{read_file(cases / "fatal_invalid_command.log"),
                      read_file(cases / "fatal_invalid_command.out")};
  const std::string invalid_err = read_file(cases / "fatal_invalid_command.err");
  Known big{big_log(), ""};

  // The big log's trace on a healthy sink, which every other sink must match.
  const Case reference{.name = "big log on a file", .known = &big};
  const Result healthy = run(reference, exe, scratch / "reference");
  if (!(healthy.ending == Ending{}) || !healthy.err.empty() || healthy.out.size() < (4u << 20) ||
      healthy.out.rfind("[doctest] Status: SUCCESS!\n") != healthy.out.size() - 27 ||
      healthy.out.find(long_name(kMidName, 'A') + " (file, size=0)\n") == std::string::npos ||
      healthy.out.find(long_name(kLongName, 'a') + " (file, size=0)\n") == std::string::npos) {
    std::cerr << "the big log's reference run failed: " << healthy.ending << ", "
              << healthy.out.size() << " bytes\n"
              << excerpt(healthy.err) << "\n";
    return 1;
  }
  big.trace = healthy.out;

  const Ending status_1{false, 1};
  std::vector<Case> table{
      {.name = "stdout on /dev/full",
       .known = &sample,
       .out = Sink::kDevFull,
       .ending = status_1,
       .err = stop_line(ENOSPC),
       .check_out = false},
      {.name = "stdout closed",
       .known = &sample,
       .args = {"-q"},
       .out = Sink::kClosed,
       .ending = status_1,
       .err = stop_line(EBADF),
       .check_out = false},
      // Held by a pipe, a closed standard output fails only a run that writes to it:
      // one that writes nothing exits as the framework says.
      {.name = "stdout closed, a run that writes nothing",
       .known = &sample,
       .args = {"-tc=NONE", "-q"},
       .out = Sink::kClosed,
       .check_out = false},
      {.name = "stdout closed with stdin closed too, a run that writes nothing",
       .known = &sample,
       .args = {"-tc=NONE", "-q"},
       .out = Sink::kClosed,
       .stdin_closed = true,
       .check_out = false},
      {.name = "stdout closed, the framework's report to a file",
       .known = &sample,
       .args = {"-o=report.txt"},
       .out = Sink::kClosed,
       .report = "report.txt",
       .ending = status_1,
       .err = stop_line(EBADF),
       .check_out = false},
      {.name = "stderr closed during a fatal input error, the framework's report to a file",
       .known = &invalid,
       .args = {"-o=report.txt"},
       .err_sink = ErrSink::kClosed,
       .report = "report.txt",
       .ending = status_1},
      {.name = "stderr on /dev/full during a fatal input error",
       .known = &invalid,
       .args = {"-q"},
       .err_sink = ErrSink::kDevFull,
       .ending = status_1},
      // Nothing else holds descriptor 0, so the data file opens on it.
      {.name = "stdin closed: the data file on descriptor 0",
       .known = &sample,
       .stdin_closed = true},
      {.name = "file size limit at the very end",
       .known = &sample,
       .size_limit = static_cast<long long>(sample.trace.size())},
      {.name = "non-blocking pipe with a slow reader", .known = &big, .out = Sink::kSlowReader},
      // A line longer than the pipe can ever hold goes out in parts. The 20 KB line
      // is the first long one: less than a page of the trace comes before it, so
      // a page is free and its first write takes part of it, whenever the reader reads.
      {.name = "non-blocking pipe of two pages (8 KiB) with a slow reader",
       .known = &big,
       .out = Sink::kSlowReader,
       .pipe_bytes = 8192},
      {.name = "reader closes early, SIGPIPE ignored",
       .known = &big,
       .args = {"-q"},
       .out = Sink::kEarlyClosing,
       .ignore_sigpipe = true,
       .ending = status_1,
       .err = stop_line(EPIPE),
       .check_out = false},
      {.name = "reader closes early, SIGPIPE by default",
       .known = &big,
       .args = {"-q"},
       .out = Sink::kEarlyClosing,
       .ending = {true, SIGPIPE},
       .check_out = false},
  };
  // The closed descriptors with a report file, again where /dev/null cannot be
  // opened, and standard output where no descriptor is left to hold it.
  for (std::size_t i = 0, cases = table.size(); i < cases; ++i) {
    if (table[i].report == nullptr) continue;
    Case hidden = table[i];
    hidden.name += ", /dev/null out of reach";
    hidden.no_dev_null = true;
    table.push_back(hidden);
    if (table[i].out != Sink::kClosed) continue;
    // Standard input closed too: the descriptor that holds standard output is then
    // made on descriptor 0 and moved.
    Case no_input = table[i];
    no_input.name += ", stdin closed too";
    no_input.stdin_closed = true;
    table.push_back(no_input);
    // Only descriptor 1 is free then, and the report file must not take it. The
    // sanitizer runtime, which holds the standard descriptors itself, then loops.
    Case starved = table[i];
    starved.name += ", no descriptor left to hold it";
    starved.open_files = 2;
    starved.sanitizer_cannot_start = true;
    table.push_back(starved);
  }
  const auto cuts = cut_points(sample.trace);
  for (const auto& [where, bytes] : cuts) {
    table.push_back({.name = "file size limit " + where + " (" + std::to_string(bytes) + " bytes)",
                     .known = &sample,
                     .size_limit = static_cast<long long>(bytes),
                     .ending = status_1,
                     .err = stop_line(EFBIG),
                     .out_bytes = bytes});
  }
  // Writes that take part of what they are given, and a failed one after each short
  // one, as on an interrupted or a full descriptor: cut at each of those points
  // alone, so that a cut falls inside each kind of piece (the framework's header and
  // the first trace line go out in one writev), then at all of them in one run, then
  // in writes of at most 1000 bytes. The whole trace must arrive.
  const std::string preload = "LD_PRELOAD=" + options.short_writes;
  std::string all_cuts;
  for (const auto& [where, bytes] : cuts) {
    if (bytes == 0) continue;  // no write can stop before its first byte
    table.push_back({.name = "a write cut short " + where + " (" + std::to_string(bytes) +
                             " bytes), then EINTR",
                     .known = &sample,
                     .environment = {preload, "SHORT_WRITE_CUTS=" + std::to_string(bytes),
                                     "SHORT_WRITE_ERROR=EINTR"}});
    all_cuts += (all_cuts.empty() ? "" : ",") + std::to_string(bytes);
  }
  table.push_back(
      {.name = "writes cut at all of those points, then EAGAIN",
       .known = &sample,
       .environment = {preload, "SHORT_WRITE_CUTS=" + all_cuts, "SHORT_WRITE_ERROR=EAGAIN"}});
  table.push_back({.name = "the big log in writes of at most 1000 bytes, then EINTR",
                   .known = &big,
                   .environment = {preload, "SHORT_WRITE_MOST=1000", "SHORT_WRITE_ERROR=EINTR"}});

  int failed = 0;
  int skipped = 0;
  bool short_writes_told = false;  // that they are skipped, and why: once for them all
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Case& c = table[i];
    if (options.sanitized && c.sanitizer_cannot_start) {
      std::cout << "skip " << c.name << ": the sanitizer runtime cannot start there\n";
      ++skipped;
      continue;
    }
    if (!c.environment.empty() && options.short_writes.empty()) {
      if (!short_writes_told)
        std::cout << "skip the writes cut short: " << options.skip_short_writes << "\n";
      short_writes_told = true;
      ++skipped;
      continue;
    }
    const fs::path dir = scratch / std::to_string(i);
    const Result result = run(c, exe, dir);
    if (c.no_dev_null && result.ending == Ending{false, kNoNamespace}) {
      std::cout << "skip " << c.name << ": no private mount namespace here (it needs root)\n";
      ++skipped;
      continue;
    }
    const std::string problems = check(c, result, dir);
    std::cout << (problems.empty() ? "ok   " : "FAIL ") << c.name << problems << "\n";
    if (!problems.empty()) ++failed;
  }
  std::cout << table.size() - failed - skipped << " passed, " << failed << " failed, " << skipped
            << " skipped\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options{.skip_short_writes = "no interposer of writes given"};
  for (;;) {
    const std::string arg = argc > 1 ? argv[1] : "";
    if (arg == "--sanitized") {
      options.sanitized = true;
    } else if ((arg == "--short-writes" || arg == "--skip-short-writes") && argc > 2) {
      (arg == "--short-writes" ? options.short_writes : options.skip_short_writes) = argv[2];
      --argc;
      ++argv;
    } else {
      break;
    }
    --argc;
    ++argv;
  }
  if (argc != 5) {
    std::cerr << "usage: fault_check [--sanitized] [--short-writes INTERPOSER | "
                 "--skip-short-writes WHY] EXECUTABLE CASES_DIR SAMPLE SCRATCH_DIR\n";
    return 2;
  }
  try {
    if (!options.short_writes.empty()) options.short_writes = fs::absolute(options.short_writes);
    return run_table(argv, options);
  } catch (const std::exception& e) {
    std::cerr << "fault_check: " << e.what() << "\n";
    return 1;
  }
}
