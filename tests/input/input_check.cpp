// Runs the executable on data files that are not files at rest and checks that it
// reads them line by line:
// - a read that fails part-way (reads of a few bytes or of 4 KiB, then EIO, from
//   an interposer of read preloaded into the executable): the run must equal the
//   run on the file cut at its last line feed before the failure, standard output,
//   standard error and status alike; a read that a signal interrupts (EINTR, once)
//   must change nothing;
// - no random source for the name index's key (getrandom failing, from the same
//   interposer): a log of large directories must give the run with one;
// - the index's key (through LAYOUT, a program that prints the table the index
//   builds for fixed names): two runs must build different tables, with the
//   system's random source and without one, and a run whose source gives a known
//   key must build the table of that key;
// - a named pipe whose writer keeps it open: an invalid command after the shipped
//   log ends the run at once, and a writer that sends one command line at a time,
//   waiting for its "Handling cmd" line before it sends the next, gets each; so
//   does a writer that types the log into a terminal.
//
// usage: input_check [--skip-read-errors WHY] [--skip-live-pipe WHY]
//                    EXECUTABLE INTERPOSER LAYOUT SAMPLE SCRATCH_DIR
//   INTERPOSER is the shared library that makes reads fail; LAYOUT is
//   tests/input/index_layout.cpp built; SAMPLE the shipped log.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../first_difference.h"
#include "../target_command.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How long a run, or one step of a writer that waits for the trace, may take: far
// more than a line needs, even under an emulator.
constexpr std::chrono::seconds kPatience{10};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!(out << text) || !out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// A run of the executable, as far as it has come.
struct Run {
  pid_t pid = -1;
  int out = -1;  // read ends of its standard output and standard error, -1 once at their end
  int err = -1;
  std::string out_text{};
  std::string err_text{};
  bool ended = false;
  int status = 0;  // the wait status, once ended
};

// Starts `exe -q` (or `exe ARGS`) in `dir` with the environment given added,
// standard input on /dev/null.
Run start(const std::string& exe, const fs::path& dir,
          const std::vector<std::pair<std::string, std::string>>& env,
          const std::vector<std::string>& args = {"-q"}) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const std::vector<std::string> command = target_command(exe, args);
  Run run;
  run.pid = fork();
  if (run.pid < 0) throw std::runtime_error("fork");
  if (run.pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    if (chdir(dir.c_str()) != 0 || in < 0 || dup2(in, STDIN_FILENO) < 0 ||
        dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0) {
      _exit(127);
    }
    if (in != STDIN_FILENO) close(in);  // the executable starts with its three streams only
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    exec_command(command);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  run.out = out[0];
  run.err = err[0];
  return run;
}

// Takes what the run writes until `done` holds or the deadline passes; true when `done` held.
bool follow(Run& run, Clock::time_point deadline, const std::function<bool(const Run&)>& done) {
  while (!done(run)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (run.out < 0 && run.err < 0) {
      // Both outputs have ended: wait for the process itself.
      const pid_t got = waitpid(run.pid, &run.status, WNOHANG);
      if (got == run.pid) {
        run.ended = true;
      } else {
        usleep(10000);
      }
      continue;
    }
    pollfd fds[2] = {{run.out, POLLIN, 0}, {run.err, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(std::min<long long>(left, 100))) < 0 && errno != EINTR) {
      throw std::runtime_error("poll");
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char chunk[4096];
      const ssize_t n = read(fds[k].fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      int& fd = k == 0 ? run.out : run.err;
      if (n <= 0) {
        close(fd);
        fd = -1;
      } else {
        (k == 0 ? run.out_text : run.err_text).append(chunk, static_cast<std::size_t>(n));
      }
    }
  }
  return true;
}

// Ends a run that is still going.
void stop(Run& run) {
  if (!run.ended) {
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &run.status, 0);
    run.ended = true;
  }
  for (int* fd : {&run.out, &run.err}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool ended(const Run& run) { return run.ended; }

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

// A whole run, to its end or to the deadline.
Run run_to_end(const std::string& exe, const fs::path& dir,
               const std::vector<std::pair<std::string, std::string>>& env = {},
               const std::vector<std::string>& args = {"-q"}) {
  Run run = start(exe, dir, env, args);
  if (!follow(run, Clock::now() + kPatience, ended)) stop(run);
  return run;
}

// What differs between a run and the one it must equal, empty when nothing does.
std::string compare(const Run& expected, const Run& actual) {
  std::string problems;
  if (describe(actual.status) != describe(expected.status)) {
    problems += "\n  " + describe(actual.status) + ", expected " + describe(expected.status);
  }
  const std::string out = first_difference(expected.out_text, actual.out_text);
  if (!out.empty()) problems += "\n  stdout, " + out;
  const std::string err = first_difference(expected.err_text, actual.err_text);
  if (!err.empty()) problems += "\n  stderr, " + err;
  return problems;
}

struct Tally {
  int passed = 0;
  int failed = 0;
  int skipped = 0;

  void record(const std::string& name, const std::string& problems) {
    std::cout << (problems.empty() ? "ok   " : "FAIL ") << name << problems << '\n';
    (problems.empty() ? passed : failed) += 1;
  }
  void skip(const std::string& name, const std::string& why) {
    std::cout << "skip " << name << ": " << why << '\n';
    ++skipped;
  }
};

fs::path fresh_dir(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A listing of 2,000 files, 25 KB, with the end of the listing and the root's final
// listings after it: a read error within it cuts a block that holds many lines.
std::string large_listing_log() {
  std::string log = "$ cd /\n$ ls\ndir a\n";
  for (int i = 0; i < 2000; ++i)
    log += std::to_string(1000 + i) + " file" + std::to_string(i) + "\n";
  return log + "$ cd a\n$ ls\n24933642 x\n";
}

// Reads of the data file that fail after K bytes, against the file cut at its last
// line feed within K bytes.
void check_read_errors(const std::string& exe, const std::string& interposer,
                       const std::string& sample, const fs::path& scratch, Tally& tally) {
  struct Log {
    const char* name;
    std::string text;
    std::vector<std::pair<const char*, std::size_t>> cuts;
  };
  const std::size_t mid = sample.find("4500000 album1") + 5;
  const std::string large = large_listing_log();
  const std::vector<Log> logs = {
      {"the shipped log",
       sample,
       {{"inside the first line", 3},
        {"just after a line feed", sample.find('\n', 10) + 1},
        {"inside a listing line", mid},
        {"one byte short of the end", sample.size() - 1},
        {"at the end", sample.size()}}},
      {"a listing of 2,000 files",
       large,
       {{"at byte 10,000", 10000},
        {"at byte 20,000", 20000},
        {"one byte short of the end", large.size() - 1}}},
  };
  int index = 0;
  for (const Log& log : logs) {
    for (const auto& [where, cut] : log.cuts) {
      const std::size_t feed = log.text.rfind('\n', cut - 1);  // cut > 0 for every case
      const std::string kept = feed == std::string::npos ? "" : log.text.substr(0, feed + 1);
      const fs::path expected_dir = fresh_dir(scratch / ("read-" + std::to_string(index++)));
      write_file(expected_dir / "sample2", kept);
      const Run expected = run_to_end(exe, expected_dir);
      for (const std::size_t chunk : {std::size_t{3}, std::size_t{4096}}) {
        const fs::path dir = fresh_dir(scratch / ("read-" + std::to_string(index++)));
        write_file(dir / "sample2", log.text);
        const Run actual = run_to_end(exe, dir,
                                      {{"LD_PRELOAD", interposer},
                                       {"FAILING_READ_AFTER", std::to_string(cut)},
                                       {"FAILING_READ_CHUNK", std::to_string(chunk)}});
        tally.record(std::string(log.name) + ", reads of " + std::to_string(chunk) +
                         " bytes failing " + where + " (" + std::to_string(cut) + " bytes)",
                     compare(expected, actual));
      }
    }
  }
}

// A read of the data file interrupted once (EINTR) after K bytes, against the run on
// the whole file: the read is tried again, and nothing is lost.
void check_interrupted_reads(const std::string& exe, const std::string& interposer,
                             const std::string& sample, const fs::path& scratch, Tally& tally) {
  const fs::path expected_dir = fresh_dir(scratch / "interrupted");
  write_file(expected_dir / "sample2", sample);
  const Run expected = run_to_end(exe, expected_dir);
  const std::vector<std::pair<const char*, std::size_t>> cuts = {
      {"before the first byte", 0}, {"inside a listing line", sample.find("4500000 album1") + 5}};
  int index = 0;
  for (const auto& [where, cut] : cuts) {
    for (const std::size_t chunk : {std::size_t{3}, std::size_t{4096}}) {
      const fs::path dir = fresh_dir(scratch / ("interrupted-" + std::to_string(index++)));
      write_file(dir / "sample2", sample);
      const Run actual = run_to_end(exe, dir,
                                    {{"LD_PRELOAD", interposer},
                                     {"FAILING_READ_AFTER", std::to_string(cut)},
                                     {"FAILING_READ_CHUNK", std::to_string(chunk)},
                                     {"FAILING_READ_ERROR", "EINTR"}});
      tally.record("the shipped log, reads of " + std::to_string(chunk) +
                       " bytes, one interrupted " + where + " (" + std::to_string(cut) + " bytes)",
                   compare(expected, actual));
    }
  }
}

// A log whose lookups go through the name index: a root of 100 children, each
// entered by name and left, a repeated name, then a name that no child has.
std::string large_directory_log() {
  std::string log = "$ cd /\n$ ls\n24933642 base\n";
  for (int i = 0; i < 100; ++i) log += "dir d" + std::to_string(i) + "\n";
  log += "dir d7\n";
  for (int i = 0; i < 100; ++i) log += "$ cd d" + std::to_string(i) + "\n$ ls\n1 f\n$ cd ..\n";
  return log + "$ ls d7\n2 g\n$ cd nothere\n";
}

// getrandom failing as where there is no random source, or once interrupted: the
// index's key is then drawn another way, and the trace, which no key decides, must
// be the run's with the system's source. A draw that waited for the source would
// hang here until the deadline.
void check_no_random_source(const std::string& exe, const std::string& interposer,
                            const fs::path& scratch, Tally& tally) {
  const std::string log = large_directory_log();
  const fs::path expected_dir = fresh_dir(scratch / "random");
  write_file(expected_dir / "sample2", log);
  const Run expected = run_to_end(exe, expected_dir);
  for (const char* error : {"ENOSYS", "EAGAIN", "EINTR"}) {
    const fs::path dir = fresh_dir(scratch / (std::string("random-") + error));
    write_file(dir / "sample2", log);
    const Run actual =
        run_to_end(exe, dir, {{"LD_PRELOAD", interposer}, {"FAILING_RANDOM", error}});
    tally.record(std::string("large directories, getrandom failing with ") + error,
                 compare(expected, actual));
  }
}

// Two runs that draw their keys alike must build different tables: 64 names in
// 128 slots, where the i-th name inserted lies at most i slots past the one its
// hash picks, so one table comes from at most 64! of the 128^64 choices of those
// slots, and two random keys build the same one with a probability below 2^-150.
// A run whose source gives the bytes 00 01 .. 0f must build that key's table.
void check_key_draws(const std::string& layout, const std::string& interposer, bool preload,
                     const fs::path& scratch, Tally& tally) {
  const fs::path dir = fresh_dir(scratch / "key");
  const auto table = [&](const std::vector<std::pair<std::string, std::string>>& env,
                         const std::vector<std::string>& args, std::string& problems) {
    const Run run = run_to_end(layout, dir, env, args);
    if (describe(run.status) != "exit status 0" || run.out_text.size() < 128 ||
        !run.err_text.empty()) {
      problems += "\n  index_layout: " + describe(run.status) + ", " +
                  std::to_string(run.out_text.size()) + " bytes out, stderr " +
                  shown_line(run.err_text);
    }
    return run.out_text;
  };
  const auto differ = [&](const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& env) {
    std::string problems;
    const std::string first = table(env, {}, problems);
    const std::string second = table(env, {}, problems);
    if (problems.empty() && first == second) problems = "\n  the same table twice: " + first;
    tally.record(name, problems);
  };
  differ("the name index's key, drawn in two runs, gives two tables", {});
  if (!preload) {
    tally.skip("the name index's key without a random source, and from a known source",
               "the interposer cannot be preloaded");
    return;
  }
  for (const char* error : {"ENOSYS", "EAGAIN"}) {
    differ(std::string("the name index's key, drawn in two runs with getrandom failing with ") +
               error + ", gives two tables",
           {{"LD_PRELOAD", interposer}, {"FAILING_RANDOM", error}});
  }
  std::string expected_problems;
  const std::string expected =
      table({}, {"0706050403020100", "0f0e0d0c0b0a0908"}, expected_problems);
  const std::vector<std::pair<const char*, std::vector<std::pair<std::string, std::string>>>>
      known = {{"", {{"LD_PRELOAD", interposer}, {"FIXED_RANDOM", "1"}}},
               {", once interrupted",
                {{"LD_PRELOAD", interposer}, {"FIXED_RANDOM", "1"}, {"FAILING_RANDOM", "EINTR"}}}};
  for (const auto& [how, env] : known) {
    std::string problems = expected_problems;
    const std::string actual = table(env, {}, problems);
    if (problems.empty() && actual != expected) {
      problems = "\n  " + shown_line(actual) + "\n  expected " + shown_line(expected);
    }
    tally.record(std::string("the name index's key from getrandom giving 00 01 .. 0f") + how +
                     ": that key's table",
                 problems);
  }
}

// Opens a named pipe as sample2 in `dir`, for writing, without waiting for a reader:
// the writer holds it open for as long as it keeps the descriptor.
int open_pipe(const fs::path& dir) {
  const fs::path path = dir / "sample2";
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
  // Read and write, so that the open does not wait for the executable to open it.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + path.string());
  return fd;
}

// Opens a terminal for sample2 in `dir`: the writer holds its master side, and
// sample2 is a link to its other side, which echoes nothing and hands a line to
// its reader as soon as its line feed is written.
int open_terminal(const fs::path& dir) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    throw std::runtime_error("no terminal to be had");
  const std::string side = ptsname(master);
  const int slave = open(side.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios modes{};
  if (slave < 0 || tcgetattr(slave, &modes) != 0) throw std::runtime_error("open " + side);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (tcsetattr(slave, TCSANOW, &modes) != 0) throw std::runtime_error("tcsetattr " + side);
  close(slave);
  fs::create_symlink(side, dir / "sample2");
  return master;
}

bool send(int fd, const std::string& text) {
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The shipped log, then an invalid command, with the writer still holding the pipe.
void check_pipe_invalid(const std::string& exe, const std::string& sample, const fs::path& scratch,
                        Tally& tally) {
  const fs::path dir = fresh_dir(scratch / "pipe-invalid");
  const int fd = open_pipe(dir);
  std::string problems;
  if (!send(fd, sample + "$ bogus\n")) problems += "\n  cannot write the pipe";
  Run run = start(exe, dir, {});
  if (!follow(run, Clock::now() + kPatience, ended)) {
    problems += "\n  still running after " + std::to_string(kPatience.count()) +
                " s with the writer holding the pipe; its last output: " +
                shown_line(run.out_text.substr(run.out_text.size() -
                                               std::min<std::size_t>(run.out_text.size(), 60)));
    stop(run);
  } else {
    if (describe(run.status) != "exit status 1")
      problems += "\n  " + describe(run.status) + ", expected exit status 1";
    const std::string err = first_difference("Invalid cmd: bogus\nInvalid command\n", run.err_text);
    if (!err.empty()) problems += "\n  stderr, " + err;
    const std::string last = "Handling cmd: '$ bogus'\n";
    if (run.out_text.size() < last.size() ||
        run.out_text.compare(run.out_text.size() - last.size(), last.size(), last) != 0) {
      problems += "\n  stdout does not end with the invalid command's line";
    }
  }
  close(fd);
  tally.record("a named pipe: the shipped log and an invalid command, the writer holding it",
               problems);
}

// The shipped log sent a command line at a time, each after the previous one's
// "Handling cmd" line arrived; then the writer ends the input (closes the pipe,
// or types the terminal's end of input), and the run must equal the run on the file.
enum class Source { kPipe, kTerminal };

void check_steps(const std::string& exe, const std::string& sample, const fs::path& scratch,
                 Source source, Tally& tally) {
  const bool pipe = source == Source::kPipe;
  const fs::path file_dir = fresh_dir(scratch / (pipe ? "pipe-steps-file" : "terminal-steps-file"));
  write_file(file_dir / "sample2", sample);
  const Run expected = run_to_end(exe, file_dir);

  const fs::path dir = fresh_dir(scratch / (pipe ? "pipe-steps" : "terminal-steps"));
  const int fd = pipe ? open_pipe(dir) : open_terminal(dir);
  Run run = start(exe, dir, {});
  std::string problems;
  std::istringstream lines(sample);
  std::string line;
  std::getline(lines, line);  // the first line is never handled
  std::string pending = line + "\n";
  std::size_t seen = 0;  // how much of standard output the steps so far account for
  while (problems.empty() && std::getline(lines, line)) {
    pending += line + "\n";
    if (line.empty() || line[0] != '$') continue;  // a listing line goes with the next command
    if (!send(fd, pending)) problems += "\n  cannot write the pipe";
    pending.clear();
    const std::string handled = "Handling cmd: '" + line + "'\n";
    const bool arrived = follow(run, Clock::now() + kPatience, [&](const Run& r) {
      const std::size_t at = r.out_text.find(handled, seen);
      if (at == std::string::npos) return false;
      seen = at + handled.size();
      return true;
    });
    if (!arrived) {
      problems += "\n  '" + line + "' sent, and no \"Handling cmd\" line for it within " +
                  std::to_string(kPatience.count()) + " s: it waited for more input";
    }
  }
  bool held = true;
  if (problems.empty()) {
    send(fd, pending);
    if (pipe) {
      close(fd);
      held = false;
    } else {
      send(fd, "\x04");  // the terminal's end of input, at the start of a line
    }
    if (!follow(run, Clock::now() + kPatience, ended))
      problems += pipe ? "\n  no end after the pipe closed" : "\n  no end after end of input";
    problems += compare(expected, run);
  }
  if (held) close(fd);
  stop(run);
  tally.record(std::string(pipe ? "a named pipe" : "a terminal") +
                   " written a command line at a time, each after its trace",
               problems);
}

}  // namespace

int main(int argc, char** argv) {
  std::string skip_read_errors;
  std::string skip_live_pipe;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--skip-read-errors" && i + 1 < argc) {
      skip_read_errors = argv[++i];
    } else if (arg == "--skip-live-pipe" && i + 1 < argc) {
      skip_live_pipe = argv[++i];
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() != 5) {
    std::cerr << "usage: input_check [--skip-read-errors WHY] [--skip-live-pipe WHY] "
                 "EXECUTABLE INTERPOSER LAYOUT SAMPLE SCRATCH_DIR\n";
    return 2;
  }
  try {
    const std::string exe = fs::absolute(args[0]);
    const std::string interposer = fs::absolute(args[1]);
    const std::string layout = fs::absolute(args[2]);
    const std::string sample = read_file(args[3]);
    const fs::path scratch = fs::absolute(args[4]);
    Tally tally;
    if (skip_read_errors.empty()) {
      check_read_errors(exe, interposer, sample, scratch, tally);
      check_interrupted_reads(exe, interposer, sample, scratch, tally);
      check_no_random_source(exe, interposer, scratch, tally);
    } else {
      tally.skip("reads of the data file that fail part-way", skip_read_errors);
      tally.skip("no random source for the name index's key", skip_read_errors);
    }
    check_key_draws(layout, interposer, skip_read_errors.empty(), scratch, tally);
    if (skip_live_pipe.empty()) {
      check_pipe_invalid(exe, sample, scratch, tally);
      check_steps(exe, sample, scratch, Source::kPipe, tally);
      check_steps(exe, sample, scratch, Source::kTerminal, tally);
    } else {
      tally.skip("a named pipe whose writer keeps it open", skip_live_pipe);
    }
    std::cout << tally.passed << " passed, " << tally.failed << " failed, " << tally.skipped
              << " skipped\n";
    return tally.failed == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "input_check: " << e.what() << '\n';
    return 1;
  }
}
