// The part of scripts/run-log that must hold under signals: runs EXECUTABLE on the
// user's log in a scratch directory whose sample2 is a link to the log. Each
// interruption (HUP, INT, QUIT, TERM) that was not ignored when this program started
// is blocked from its first instruction and taken with sigwaitinfo, so that one at
// any moment is passed on to the executable (or ends this program before it has
// started one), leaves no scratch directory behind, and ends this program by that
// signal. One that was ignored stays ignored, here and in the executable. A shell
// cannot do this: it runs its traps only between commands, a child it has forked
// drops a signal until it has exec'd, and one started with & ignores INT and QUIT.
// A signal that cannot be taken (KILL, or any other that ends this program) ends
// the executable with it, and the scratch directory it leaves is removed by the
// next run: each run holds a lock on its own for as long as it lives.
//
// usage: run_log FILE EXECUTABLE SCRATCH_PARENT [OPTION...]
//   FILE: the log, absolute or relative to the working directory; SCRATCH_PARENT:
//   an absolute directory.
// Status: the executable's (by the same signal when one ended it), 2 when no scratch
// directory can be made or EXECUTABLE is not an executable, 127 when it cannot be
// started otherwise.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char prefix[] = "run-log.";  // of every scratch directory, then mkdtemp's six characters
std::string parent;                // SCRATCH_PARENT
int parent_fd = -1;                // and its descriptor, once open
std::string scratch;               // the scratch directory's name in it, once made
struct sigaction child_ended;      // SIGCHLD's disposition as this program found it

// Removes `name` in the directory `at` and what is in it, never through a
// symbolic link: only directories that run-log made are given.
void remove_tree(int at, const char* name) {
  const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      close(fd);
    } else {
      while (const dirent* entry = readdir(dir)) {
        const char* e = entry->d_name;
        if (std::strcmp(e, ".") == 0 || std::strcmp(e, "..") == 0) continue;
        if (unlinkat(fd, e, 0) != 0 && errno == EISDIR) remove_tree(fd, e);
      }
      closedir(dir);
    }
  }
  unlinkat(at, name, AT_REMOVEDIR);
}

void remove_scratch() {
  if (!scratch.empty()) remove_tree(parent_fd, scratch.c_str());
}

// Whether `name` is one that mkdtemp gives for run-log's pattern.
bool scratch_name(const char* name) {
  const std::size_t length = std::strlen(prefix);
  if (std::strncmp(name, prefix, length) != 0 || std::strlen(name) != length + 6) return false;
  for (const char* c = name + length; *c != '\0'; ++c) {
    const bool alnum =
        (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// `fd` is still the directory named `name` in SCRATCH_PARENT, not one removed.
bool still_there(int fd, const char* name) {
  struct stat held {};
  struct stat named {};
  return fstat(fd, &held) == 0 && held.st_nlink > 0 &&
         fstatat(parent_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Removes the scratch directories that runs ended by a signal they could not take
// left behind: this user's, named as run-log names them, made as mkdtemp makes
// them, and whose lock no live run holds.
void sweep() {
  const int fd = openat(parent_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (!scratch_name(name) || scratch == name) continue;
    const int left = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (left < 0) continue;
    struct stat info {};
    if (fstat(left, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 07777) == 0700 &&
        flock(left, LOCK_EX | LOCK_NB) == 0 && still_there(left, name)) {
      remove_tree(parent_fd, name);
    }
    close(left);
  }
  closedir(dir);
}

// Makes the scratch directory and locks it for the life of this program. A sweep
// by another run may take a directory just made, before its lock: then it is made
// again. Returns the directory's descriptor, or -1 with errno set.
int make_scratch() {
  for (int tries = 0; tries < 100; ++tries) {
    std::string path = parent + "/" + prefix + "XXXXXX";
    if (mkdtemp(path.data()) == nullptr) return -1;
    const std::string name = path.substr(path.rfind('/') + 1);
    const int fd = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX) == 0 && still_there(fd, name.c_str())) {
      scratch = name;
      return fd;
    }
    if (fd >= 0) close(fd);
  }
  errno = EAGAIN;
  return -1;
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

// Starts `argv` in `dir` with the standard descriptors and signal dispositions that
// this program was given and the empty signal mask of a fresh process (a shell
// clears its own as well). It is killed when this program ends first, by whatever
// signal. Waits until it has exec'd, and returns its pid, or -1 with errno set
// when it could not be started.
pid_t start(char** argv, int dir) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t self = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // An interruption passed on before this point is delivered here, by its default action.
    sigaction(SIGCHLD, &child_ended, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // KILL, which nothing ignores; checked after it is set, for a parent already gone.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != self) _exit(127);
    if (fchdir(dir) == 0) execv(argv[0], argv);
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

// The interpreter that the #! line of `exe` names, when it is not there: execv
// says ENOENT of a script whose interpreter is missing. Empty otherwise.
std::string missing_interpreter(const std::string& exe) {
  std::FILE* file = std::fopen(exe.c_str(), "re");
  if (file == nullptr) return "";
  char line[PATH_MAX + 2] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!read || line[0] != '#' || line[1] != '!') return "";
  const char* begin = line + 2;
  while (*begin == ' ' || *begin == '\t') ++begin;
  std::string interpreter(begin, std::strcspn(begin, " \t\n"));
  if (interpreter.empty() || access(interpreter.c_str(), F_OK) == 0) return "";
  return interpreter;
}

// What sample2 links to: FILE, from the working directory when it is relative. A
// path to it longer than a link can hold goes through this program's descriptor of
// the working directory instead, which the executable reaches in /proc while this
// program lives. Empty when neither can be had (errno set).
std::string link_target(const std::string& file) {
  if (file.front() == '/') return file;
  if (char* here = getcwd(nullptr, 0)) {
    std::string path = std::string(here) + "/" + file;
    std::free(here);
    if (path.size() < PATH_MAX) return path;
  }
  const int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return "";
  return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(here) + "/" + file;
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
  if (argc < 4 || argv[1][0] == '\0') {
    say("usage: run_log FILE EXECUTABLE SCRATCH_PARENT [OPTION...]");
    return 2;
  }
  const std::string file = argv[1];
  const std::string exe = argv[2];
  parent = argv[3];

  parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int dir = parent_fd < 0 ? -1 : make_scratch();
  if (dir < 0) {
    say("cannot make a scratch directory in " + parent + " (TMPDIR): " + std::strerror(errno));
    return 2;
  }
  sweep();
  const std::string target = link_target(file);
  if (target.empty() || symlinkat(target.c_str(), parent_fd, (scratch + "/sample2").c_str()) != 0) {
    fail(2,
         "cannot link " + file + " into " + parent + "/" + scratch + ": " + std::strerror(errno));
  }

  // One that came before the start needs no executable to end.
  const timespec now{0, 0};
  const int early = sigtimedwait(&taken, nullptr, &now);
  if (early > 0) end_by(early);
  // The executable takes the place of the first three arguments, its options follow.
  argv[3] = argv[2];
  const pid_t pid = start(argv + 3, dir);
  if (pid < 0) {
    const int failure = errno;
    if (failure == ENOEXEC || failure == EACCES) {
      fail(2, "not an executable: " + exe + " (" + std::strerror(failure) + ")");
    }
    const std::string interpreter = failure == ENOENT ? missing_interpreter(exe) : "";
    if (!interpreter.empty())
      fail(127, "cannot run " + exe + ": no such interpreter: " + interpreter);
    fail(127, "cannot run " + exe + ": " + std::strerror(failure));
  }
  int interrupted = 0;
  const int status = wait_for(pid, taken, interrupted);
  if (interrupted != 0) end_by(interrupted);
  if (WIFSIGNALED(status)) end_by(WTERMSIG(status));
  end_with(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}
