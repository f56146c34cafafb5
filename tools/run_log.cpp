// The part of scripts/run-log that must hold under signals: builds the executable
// when none is given, then runs it on the user's log in a scratch directory whose
// sample2 is a link to the log. Interruptions (HUP, INT, TERM) are blocked from
// the first instruction and taken one at a time with sigwaitinfo, so that one at
// any moment ends the build (its whole process group) or the run (the same signal,
// passed on), leaves no process and no scratch directory behind, and ends this
// program by that signal. A shell cannot do this: it runs its traps only between
// commands, and a child it has forked runs the parent's traps until it has exec'd.
//
// usage: run_log TOP FILE EXECUTABLE SCRATCH_PARENT [OPTION...]
//   TOP: the source tree, whose build/part2 is built when EXECUTABLE is "";
//   FILE: the log, by an absolute path; SCRATCH_PARENT: an absolute directory.
// Status: the executable's, or 1 when it could not be built, 2 when no scratch
// directory can be made, 127 when it cannot be started.

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// How long the rest of a build's process group has to end after its shell did,
// and how often that is looked at, before it is killed.
constexpr int kGroupGraceTicks = 200;
constexpr long kTickNanoseconds = 10'000'000;

sigset_t interruptions() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&set, sig);
  return set;
}

std::string scratch;  // the scratch directory, once made

int remove_entry(const char* path, const struct stat* /*info*/, int /*kind*/, FTW* /*walk*/) {
  std::remove(path);
  return 0;
}

void remove_scratch() {
  if (!scratch.empty()) nftw(scratch.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// Ends this program by `sig`, as the run it stood for was ended.
[[noreturn]] void end_by(int sig) {
  remove_scratch();
  std::signal(sig, SIG_DFL);
  kill(getpid(), sig);  // pending while blocked, delivered when unblocked
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + sig);
}

[[noreturn]] void end_with(int status) {
  remove_scratch();
  std::exit(status);
}

void say(const std::string& text) {
  const std::string line = "run-log: " + text + "\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nothing more can be said.
  }
}

// Copies the file at `path` to standard error, as far as both allow.
void show_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char block[1 << 13];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0 &&
         write(STDERR_FILENO, block, static_cast<std::size_t>(got)) == got) {
  }
  close(fd);
}

// Starts `argv` in `dir` with the given standard descriptors (-1: keep) and the
// signal mask and dispositions of a fresh process, in a process group of its own
// when `own_group`. Waits until it has exec'd, and returns its pid, or -1 with
// errno set when it could not be started.
pid_t start(const std::vector<std::string>& argv, const std::string& dir, int in, int out,
            bool own_group) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (own_group) setpgid(0, 0);
    const sigset_t blocked = interruptions();
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
    if (in >= 0) dup2(in, STDIN_FILENO);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (chdir(dir.c_str()) == 0) execv(args[0], args.data());
    const int failure = errno;
    if (write(report[1], &failure, sizeof failure) < 0) {
      // The parent sees an end of file and takes it as started.
    }
    _exit(127);
  }
  const int fork_failure = errno;
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    errno = fork_failure;
    return -1;
  }
  if (own_group) setpgid(pid, pid);  // also here, so that it holds before the child runs
  int failure = 0;
  ssize_t got;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    waitpid(pid, nullptr, 0);
    errno = failure;
    return -1;
  }
  return pid;
}

// Waits for `child` to end, passing each interruption on to it (to its whole
// process group when `group`). Returns its wait status; `interrupted` is the
// first interruption taken, or stays 0.
int wait_for(pid_t child, bool group, int& interrupted) {
  sigset_t set = interruptions();
  sigaddset(&set, SIGCHLD);
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    const int sig = sigwaitinfo(&set, nullptr);
    if (sig <= 0 || sig == SIGCHLD) continue;
    if (interrupted == 0) interrupted = sig;
    kill(group ? -child : child, sig);
  }
}

// After a build's shell ended by an interruption: the rest of its group (make,
// the compilers) got it too, and being orphans they are this program's children
// now (it is their subreaper). Waits for them to end, and kills what is left
// after a moment.
void end_group(pid_t group) {
  for (int tick = 0; tick < kGroupGraceTicks; ++tick) {
    pid_t ended;
    while ((ended = waitpid(-1, nullptr, WNOHANG)) > 0) {
    }
    if (ended < 0 && errno == ECHILD) return;
    const timespec pause{0, kTickNanoseconds};
    nanosleep(&pause, nullptr);
  }
  kill(-group, SIGKILL);
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
}

// Takes the build lock, waiting for other runs' builds; -1 when an interruption
// came first (in `interrupted`) or the lock cannot be had (errno).
int take_build_lock(const std::string& top, int& interrupted) {
  const std::string dir = top + "/build";
  mkdir(dir.c_str(), 0777);
  const int fd = open((dir + "/.run-log.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  const sigset_t set = interruptions();
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      close(fd);
      return -1;
    }
    const timespec pause{0, 5 * kTickNanoseconds};
    const int sig = sigtimedwait(&set, nullptr, &pause);
    if (sig > 0) {
      interrupted = sig;
      close(fd);
      return -1;
    }
  }
  return fd;
}

// Builds TOP/build/part2 as scripts/run-sample does, its output kept in the
// scratch directory and shown only when the build fails. Returns with the build
// lock held (its descriptor), so that no other run's build replaces the
// executable before it has been started.
int build(const std::string& top) {
  int interrupted = 0;
  const int lock = take_build_lock(top, interrupted);
  if (interrupted != 0) end_by(interrupted);
  if (lock < 0) {
    say("cannot lock the build: " + std::string(std::strerror(errno)));
    end_with(1);
  }
  const std::string log_path = scratch + "/build.log";
  const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const std::vector<std::string> command = {
      "/bin/sh", "-c",
      "set -e; scripts/ensure-deps; [ -f build/CMakeCache.txt ] || cmake --preset default; "
      "cmake --build --preset default --target part2 -j "
      "\"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}\""};
  const pid_t pid = log < 0 || nothing < 0 ? -1 : start(command, top, nothing, log, true);
  if (pid < 0) {
    say("cannot start the build: " + std::string(std::strerror(errno)));
    end_with(1);
  }
  close(log);
  close(nothing);
  const int status = wait_for(pid, true, interrupted);
  if (interrupted != 0) {
    end_group(pid);
    end_by(interrupted);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    show_file(log_path);
    say("the executable could not be built");
    end_with(1);
  }
  return lock;
}

}  // namespace

int main(int argc, char** argv) {
  const sigset_t set = interruptions();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGCHLD, SIG_DFL);  // so that children are there to wait for
  // The build's processes that outlive their parent become this program's, so
  // that none of them is left running after an interruption.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  sigset_t child_ended;
  sigemptyset(&child_ended);
  sigaddset(&child_ended, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child_ended, nullptr);
  if (argc < 5) {
    say("usage: run_log TOP FILE EXECUTABLE SCRATCH_PARENT [OPTION...]");
    return 2;
  }
  const std::string top = argv[1];
  const std::string file = argv[2];
  std::string exe = argv[3];
  const std::string parent = argv[4];

  std::string pattern = parent + "/run-log.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    say("cannot make a scratch directory in " + parent + ": " + std::strerror(errno));
    return 2;
  }
  scratch = pattern;
  if (symlink(file.c_str(), (scratch + "/sample2").c_str()) != 0) {
    say("cannot link " + file + " into " + scratch + ": " + std::strerror(errno));
    end_with(2);
  }

  int lock = -1;
  if (exe.empty()) {
    lock = build(top);
    exe = top + "/build/part2";
  }
  std::vector<std::string> command = {exe};
  for (int i = 5; i < argc; ++i) command.emplace_back(argv[i]);
  const pid_t pid = start(command, scratch, -1, -1, false);
  const int failure = errno;
  if (lock >= 0) close(lock);
  if (pid < 0) {
    say("cannot run " + exe + ": " + std::strerror(failure));
    end_with(127);
  }
  int interrupted = 0;
  const int status = wait_for(pid, false, interrupted);
  if (interrupted != 0) end_by(interrupted);
  if (WIFSIGNALED(status)) end_by(WTERMSIG(status));
  end_with(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}
