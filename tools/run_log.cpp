// The part of scripts/run-log that must hold under signals: runs EXECUTABLE on the
// user's log in a scratch directory whose sample2 is a link to the log. Each
// interruption (HUP, INT, QUIT, TERM) that was not ignored when this program started
// is blocked from its first instruction and taken with sigwaitinfo, so that one at
// any moment is passed on to the executable (or ends this program before it has
// started one), leaves no scratch directory behind, and ends this program by that
// signal. One that was ignored stays ignored, here and in the executable. A shell
// cannot do this: it runs its traps only between commands, a child it has forked
// drops a signal until it has exec'd, and one started with & ignores INT and QUIT.
//
// usage: run_log FILE EXECUTABLE SCRATCH_PARENT [OPTION...]
//   FILE: the log, by an absolute path; SCRATCH_PARENT: an absolute directory.
// Status: the executable's (by the same signal when one ended it), 2 when no scratch
// directory can be made or EXECUTABLE is not an executable, 127 when it cannot be
// started otherwise.

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string scratch;           // the scratch directory, once made
struct sigaction child_ended;  // SIGCHLD's disposition as this program found it

int remove_entry(const char* path, const struct stat* /*info*/, int /*kind*/, FTW* /*walk*/) {
  std::remove(path);
  return 0;
}

void remove_scratch() {
  if (!scratch.empty()) nftw(scratch.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// Ends this program by `sig`, as the run it stood for was ended; without a core
// file, which would show this program and not the run.
[[noreturn]] void end_by(int sig) {
  remove_scratch();
  rlimit core{};
  if (getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
  }
  signal(sig, SIG_DFL);
  kill(getpid(), sig);  // pending while blocked, delivered when unblocked
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + sig);
}

[[noreturn]] void end_with(int status) {
  remove_scratch();
  _exit(status);
}

void say(const std::string& text) {
  const std::string line = "run-log: " + text + "\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nothing more can be said.
  }
}

// Ends with `status` and says why, last: a standard error whose reader has gone
// ends this program by SIGPIPE at the write, with nothing left behind.
[[noreturn]] void fail(int status, const std::string& text) {
  remove_scratch();
  say(text);
  _exit(status);
}

// `fd`, moved above the standard descriptors: one of them that the caller closed
// stays closed for the executable, and is not written to by mistake.
int above_standard(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// Starts `argv` in `dir` with the standard descriptors and signal dispositions that
// this program was given and the empty signal mask of a fresh process (a shell
// clears its own as well). Waits until it has exec'd, and returns its pid, or -1
// with errno set when it could not be started.
pid_t start(char** argv, const char* dir) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  report[0] = above_standard(report[0]);
  report[1] = above_standard(report[1]);
  if (report[0] < 0 || report[1] < 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // An interruption passed on before this point is delivered here, by its default action.
    sigaction(SIGCHLD, &child_ended, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(dir) == 0) execv(argv[0], argv);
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

// Waits for `child` to end, passing each interruption in `taken` on to it. Returns
// its wait status; `interrupted` is the first interruption taken, or stays 0.
int wait_for(pid_t child, sigset_t taken, int& interrupted) {
  sigaddset(&taken, SIGCHLD);
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    const int sig = sigwaitinfo(&taken, nullptr);
    if (sig <= 0 || sig == SIGCHLD) continue;
    if (interrupted == 0) interrupted = sig;
    kill(child, sig);
  }
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t taken;
  sigemptyset(&taken);
  for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    struct sigaction found {};
    if (sigaction(sig, nullptr, &found) == 0 && found.sa_handler != SIG_IGN) sigaddset(&taken, sig);
  }
  sigset_t blocked = taken;
  sigaddset(&blocked, SIGCHLD);  // taken with sigwaitinfo too, when the run ends
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  // An ignored SIGCHLD would leave no child to wait for.
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &by_default, &child_ended);
  if (argc < 4) {
    say("usage: run_log FILE EXECUTABLE SCRATCH_PARENT [OPTION...]");
    return 2;
  }
  const std::string file = argv[1];
  const std::string exe = argv[2];
  const std::string parent = argv[3];

  std::string pattern = parent + "/run-log.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    say("cannot make a scratch directory in " + parent + ": " + std::strerror(errno));
    return 2;
  }
  scratch = pattern;
  if (symlink(file.c_str(), (scratch + "/sample2").c_str()) != 0) {
    fail(2, "cannot link " + file + " into " + scratch + ": " + std::strerror(errno));
  }

  // One that came before the start needs no executable to end.
  const timespec now{0, 0};
  const int early = sigtimedwait(&taken, nullptr, &now);
  if (early > 0) end_by(early);
  // The executable takes the place of the first three arguments, its options follow.
  argv[3] = argv[2];
  const pid_t pid = start(argv + 3, scratch.c_str());
  if (pid < 0) {
    const int failure = errno;
    if (failure == ENOEXEC || failure == EACCES) {
      fail(2, "not an executable: " + exe + " (" + std::strerror(failure) + ")");
    }
    fail(127, "cannot run " + exe + ": " + std::strerror(failure));
  }
  int interrupted = 0;
  const int status = wait_for(pid, taken, interrupted);
  if (interrupted != 0) end_by(interrupted);
  if (WIFSIGNALED(status)) end_by(WTERMSIG(status));
  end_with(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}
