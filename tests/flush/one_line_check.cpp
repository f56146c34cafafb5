// Every line of the trace, and of the diagnostics, must reach its stream whole in
// a write of its own, as it ends: a line is a line feed followed by a flush, which
// is also what leaves only whole lines behind a fatal stop. Runs the executable
// with -q (so that the framework writes nothing of its own) on the log of every
// golden case, with standard output and standard error on SOCK_SEQPACKET sockets,
// where each write arrives as one message, and checks that every message is
// exactly one line; where the case runs with -q itself, that the messages make up
// its golden output too. A line written to std::cout and not flushed leaves with
// the next one, in a message of two lines.
//
// usage: one_line_check EXECUTABLE CASES_DIR SAMPLE SCRATCH_DIR

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../first_difference.h"
#include "../target_command.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The messages that arrived on each stream, and how the run ended.
struct Messages {
  std::vector<std::string> out;
  std::vector<std::string> err;
  int status = -1;  // the wait status
  bool truncated = false;
};

// The largest message taken whole; far longer than any line of the golden logs' traces.
constexpr std::size_t kLargest = 1 << 20;

Messages run(const std::string& exe, const fs::path& dir) {
  int out[2];
  int err[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, out) != 0 ||
      socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, err) != 0) {
    throw std::runtime_error("socketpair");
  }
  const std::vector<std::string> command = target_command(exe, {"-q"});
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    if (chdir(dir.c_str()) != 0 || in < 0 || dup2(in, STDIN_FILENO) < 0 ||
        dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0) {
      _exit(127);
    }
    if (in != STDIN_FILENO) close(in);  // the executable starts with its three streams only
    alarm(60);                          // a hang ends as a failure
    exec_command(command);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Messages got;
  std::vector<char> buffer(kLargest);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  for (int open_fds = 2; open_fds > 0;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = recv(fds[k].fd, buffer.data(), buffer.size(), MSG_TRUNC);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // the end: the program never writes nothing
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_fds;
        continue;
      }
      if (static_cast<std::size_t>(n) > buffer.size()) got.truncated = true;
      const auto size = std::min(static_cast<std::size_t>(n), buffer.size());
      (k == 0 ? got.out : got.err).emplace_back(buffer.data(), size);
    }
  }
  while (waitpid(pid, &got.status, 0) < 0 && errno == EINTR) {
  }
  return got;
}

// The first message that is not exactly one line, described; empty when none.
std::string not_one_line(const std::vector<std::string>& messages, const char* stream) {
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::string& m = messages[i];
    if (m.back() != '\n' || std::count(m.begin(), m.end(), '\n') != 1) {
      return std::string("\n  ") + stream + " write " + std::to_string(i + 1) + " of " +
             std::to_string(messages.size()) + " holds " +
             std::to_string(std::count(m.begin(), m.end(), '\n')) + " line feeds: '" +
             shown_line(m) + "'";
    }
  }
  return {};
}

std::string joined(const std::vector<std::string>& messages) {
  std::string all;
  for (const std::string& m : messages) all += m;
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: one_line_check EXECUTABLE CASES_DIR SAMPLE SCRATCH_DIR\n";
    return 2;
  }
  try {
    const std::string exe = fs::absolute(argv[1]);
    const fs::path cases = argv[2];
    const fs::path sample = argv[3];
    const fs::path scratch = fs::absolute(argv[4]);
    std::vector<fs::path> statuses;
    for (const auto& entry : fs::directory_iterator(cases)) {
      if (entry.path().extension() == ".status") statuses.push_back(entry.path());
    }
    std::sort(statuses.begin(), statuses.end());
    int passed = 0;
    int failed = 0;
    std::set<fs::path> logs_seen;
    for (const fs::path& status : statuses) {
      const std::string name = status.stem().string();
      fs::path log = cases / (name + ".log");
      if (name.rfind("shipped_sample", 0) == 0) log = sample;
      if (!fs::exists(log)) log.clear();            // no data file
      if (!logs_seen.insert(log).second) continue;  // the same log runs once
      const fs::path dir = scratch / name;
      fs::remove_all(dir);
      fs::create_directories(dir);
      if (!log.empty()) fs::copy(log, dir / "sample2", fs::copy_options::recursive);

      const Messages got = run(exe, dir);
      std::string problems;
      if (!WIFEXITED(got.status)) problems += "\n  the run did not exit";
      if (got.truncated) problems += "\n  a write longer than " + std::to_string(kLargest);
      problems += not_one_line(got.out, "stdout");
      problems += not_one_line(got.err, "stderr");
      if (!fs::exists(cases / (name + ".args"))) {  // its golden run is this one
        const std::string diff =
            first_difference(read_file(cases / (name + ".out")), joined(got.out));
        if (!diff.empty()) {
          problems += "\n  stdout against " + name + ".out, ";
          problems += diff;
        }
      }
      std::cout << (problems.empty() ? "ok   " : "FAIL ") << name << ": " << got.out.size()
                << " writes to stdout, " << got.err.size() << " to stderr" << problems << '\n';
      (problems.empty() ? passed : failed) += 1;
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "one_line_check: " << e.what() << '\n';
    return 1;
  }
}
