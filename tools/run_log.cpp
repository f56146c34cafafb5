// The part of scripts/run-log that must hold under signals: runs EXECUTABLE on the
// user's log in a scratch directory whose sample2 is a link to the log (or a copy of
// it: below). Each interruption (HUP, INT, QUIT, TERM) that was not ignored when
// this program started is blocked from its first instruction and taken with
// sigwaitinfo, so that one at any moment is passed on to the executable (or ends
// this program before it has started one), leaves no scratch directory behind, and
// ends this program by that signal. One that was ignored stays ignored, here and in
// the executable. A shell cannot do this: it runs its traps only between commands, a
// child it has forked drops a signal until it has exec'd, and one started with &
// ignores INT and QUIT. A signal that cannot be taken (KILL, or any other that ends
// this program) cannot clean up: PR_SET_PDEATHSIG ends the executable with it, and
// the scratch directory stays where mkdtemp made it, as any program's does that is
// killed. The executable stays in this program's process group: ^Z from a terminal
// stops both, fg resumes both, with nothing to pass on.
//
// FILE - is standard input from where it stands, as cat - reads it: a link to
// /dev/stdin opens a regular file again, from its start. So when standard input
// can seek, the rest of it is copied into sample2 before the run. A pipe or a
// terminal has no start to go back to: /dev/stdin reads it where it stands, its
// lines as they arrive.
//
// --answer prints the answer alone: the first value of the test case's check. The
// trace goes to /dev/null, and the framework writes its XML report, successful
// checks included, to a file in the scratch directory, where this program reads the
// value. Text in that report is escaped (every '<'), and no log's name is in it, so
// no log can forge it, as a name can forge text in the trace or in the console
// report that shares its standard output. The options that make the report come
// after the caller's, where the framework looks first.
//
// usage: run_log [--answer] FILE EXECUTABLE SCRATCH_PARENT [OPTION...]
//   FILE: the log, absolute or relative to the working directory, or - for standard
//   input; SCRATCH_PARENT: an absolute directory.
// Status: the executable's (by the same signal when one ended it), 2 when no scratch
// directory can be made, EXECUTABLE is not an executable or standard input cannot
// be read or copied, 127 when it cannot be started otherwise. With --answer, once
// it ran: 0 when the run completed, whatever the answer; 1 when it ended at a fatal
// line (the executable says why) or the test case threw; 2 when the run gave no
// answer or it could not be written.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char prefix[] = "run-log.";  // of every scratch directory, then mkdtemp's six characters
std::string parent;                // SCRATCH_PARENT
int parent_fd = -1;                // and its descriptor, once open
std::string scratch;               // the scratch directory's name in it, once made
struct sigaction child_ended;      // SIGCHLD's disposition as this program found it

// The framework's report for --answer, in the scratch directory, and the options
// that make it: the last of each of the names the framework takes is the one it
// looks for first. A reporter given by the caller as well would write into it too.
const char report_name[] = "answer.xml";
char report_options[][24] = {"--reporters=xml", "-r=xml", "--out=answer.xml", "--success=true",
                             "--quiet=false"};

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

// Makes the scratch directory. Returns its descriptor, or -1 with errno set.
int make_scratch() {
  std::string path = parent + "/" + prefix + "XXXXXX";
  if (mkdtemp(path.data()) == nullptr) return -1;
  scratch = path.substr(path.rfind('/') + 1);
  return openat(parent_fd, scratch.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

// `fd` moved to a number above the standard descriptors, closed on exec: one that
// the caller closed must stay closed for the executable. -1 with errno set.
int above_standard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int failure = errno;
  close(fd);
  errno = failure;
  return moved;
}

// Starts `argv` in `dir` with the standard descriptors and signal dispositions that
// this program was given and the empty signal mask of a fresh process (a shell
// clears its own as well); with `out` as its standard output when it is not -1. It
// is killed when this program ends first, by whatever signal. Waits until it has
// exec'd, and returns its pid, or -1 with errno set when it could not be started.
pid_t start(char** argv, int dir, int out) {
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
    if (fchdir(dir) == 0 && (out < 0 || dup2(out, STDOUT_FILENO) >= 0)) {
      execv(argv[0], argv);
    }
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

// Ends this program by an interruption that came before now, if one did.
void end_if_interrupted(const sigset_t& taken) {
  const timespec now{0, 0};
  const int sig = sigtimedwait(&taken, nullptr, &now);
  if (sig > 0) end_by(sig);
}

// Copies standard input, from where it stands to its end, into sample2 in the
// scratch directory `dir`. An interruption is taken between blocks, so that one
// ends a long copy at once, with nothing left. A write past the disk's end or the
// file size limit (SIGXFSZ is blocked) fails, and says so.
void copy_input(int dir, const sigset_t& taken) {
  if ((fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) == O_WRONLY) {
    fail(2, "cannot read: - (standard input is open for writing only)");
  }
  const std::string cannot = "cannot copy - into " + parent + " (TMPDIR): ";
  // Not moved above the standard descriptors: it is closed before the run.
  const int to = openat(dir, "sample2", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (to < 0) fail(2, cannot + std::strerror(errno));
  char block[1 << 16];
  for (;;) {
    end_if_interrupted(taken);
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(2, std::string("cannot read: - (") + std::strerror(errno) + ")");
    }
    for (ssize_t sent = 0; sent < got;) {
      const ssize_t put = write(to, block + sent, static_cast<std::size_t>(got - sent));
      if (put < 0 && errno != EINTR) fail(2, cannot + std::strerror(errno));
      if (put > 0) sent += put;
    }
  }
  // Some file systems say only here that the data did not fit.
  if (close(to) != 0) fail(2, cannot + std::strerror(errno));
}

// What the framework's XML report says of a run.
struct Reading {
  enum Kind { kAnswer, kThrew, kStopped, kNoCheck, kNoReport } kind;
  std::string text;  // the answer's digits, or the exception's message
};

// The text between `open` at or after `from` and the `close` after it, white space
// around it taken off; npos in `at` when there is none.
std::string element_text(const std::string& xml, const char* open, const char* close,
                         std::size_t from, std::size_t& at) {
  at = xml.find(open, from);
  if (at == std::string::npos) return "";
  const std::size_t begin = xml.find('>', at);
  const std::size_t end = begin == std::string::npos ? begin : xml.find(close, begin);
  if (end == std::string::npos) {
    at = std::string::npos;
    return "";
  }
  std::string text = xml.substr(begin + 1, end - begin - 1);
  const std::size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// Reads the report as the framework writes it: each element on lines of its own,
// and in text and attributes every '<' written as &lt;, so that an element's name
// stands only where the framework wrote that element.
Reading read_report(const std::string& xml) {
  if (xml.empty()) return {Reading::kNoReport, ""};
  std::size_t at = 0;
  std::string text = element_text(xml, "<Exception", "</Exception>", 0, at);
  if (at != std::string::npos) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
      bool entity = false;
      for (const auto& [name, c] :
           {std::pair{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}}) {
        if (text.compare(i, std::strlen(name), name) == 0) {
          plain += c;
          i += std::strlen(name) - 1;
          entity = true;
          break;
        }
      }
      if (!entity) plain += text[i];
    }
    // The library's words, shown as text whatever bytes they hold.
    std::string shown;
    for (const unsigned char c : plain) {
      if (c >= 0x20 && c < 0x7f) {
        shown += static_cast<char>(c);
      } else {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        shown += escaped;
      }
    }
    return {Reading::kThrew, shown};
  }
  if (xml.find("</doctest>") == std::string::npos) return {Reading::kStopped, ""};
  const std::size_t check = xml.find("<Expression ");
  if (check == std::string::npos || xml.find("<Expression ", check + 1) != std::string::npos) {
    return {Reading::kNoCheck, ""};
  }
  // The check's values as the framework shows them: the answer, " == ", the expected.
  text = element_text(xml, "<Expanded>", "</Expanded>", check, at);
  const std::size_t digits = text.find_first_not_of("0123456789");
  if (at == std::string::npos || digits == 0 || digits == std::string::npos || digits > 10 ||
      text.compare(digits, 4, " == ") != 0) {
    return {Reading::kNoCheck, ""};
  }
  return {Reading::kAnswer, text.substr(0, digits)};
}

// The report the executable wrote in the scratch directory `dir`, or nothing.
std::string report_in(int dir) {
  std::string xml;
  const int fd = openat(dir, report_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return xml;
  char block[8192];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) != 0) {
    if (got > 0) {
      xml.append(block, static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      xml.clear();
      break;
    }
  }
  close(fd);
  return xml;
}

// Ends a run of --answer that exited with `code`: prints the answer alone, or says
// why there is none. The scratch directory goes first: a standard output whose
// reader has gone ends this program by SIGPIPE at the write.
[[noreturn]] void give_answer(int dir, int code) {
  const Reading reading = read_report(report_in(dir));
  switch (reading.kind) {
    case Reading::kAnswer: {
      remove_scratch();
      const std::string line = reading.text + "\n";
      std::size_t sent = 0;
      while (sent < line.size()) {
        const ssize_t put = write(STDOUT_FILENO, line.data() + sent, line.size() - sent);
        if (put > 0) {
          sent += static_cast<std::size_t>(put);
        } else if (put < 0 && errno != EINTR) {
          fail(2, std::string("cannot write the answer: ") + std::strerror(errno));
        }
      }
      _exit(0);
    }
    case Reading::kThrew:
      fail(1, "the test case threw an exception: " + reading.text);
    case Reading::kStopped:
      // A fatal line: the executable has said why on standard error, and exited.
      if (code == 1) end_with(1);
      fail(2, "no answer: the executable ended with status " + std::to_string(code) +
                  " before its report did");
    case Reading::kNoCheck:
      fail(2, "no answer: the framework ran no check (an option left it out)");
    case Reading::kNoReport:
      break;
  }
  fail(2, "no answer: the executable wrote no report in " + parent + " (TMPDIR)");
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
  sigaddset(&blocked, SIGXFSZ);  // a copy of - past the file size limit fails instead
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  // An ignored SIGCHLD would leave no child to wait for.
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &by_default, &child_ended);
  const bool answer = argc > 1 && std::strcmp(argv[1], "--answer") == 0;
  if (answer) {
    --argc;
    ++argv;
  }
  if (argc < 4 || argv[1][0] == '\0') {
    say("usage: run_log [--answer] FILE EXECUTABLE SCRATCH_PARENT [OPTION...]");
    return 2;
  }
  const std::string file = argv[1];
  const std::string exe = argv[2];
  parent = argv[3];
  // Before anything is opened, which would take the number of a closed one.
  if (file == "-" && fcntl(STDIN_FILENO, F_GETFL) < 0) {
    fail(2, "cannot read: - (standard input is closed)");
  }

  parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int dir = parent_fd < 0 ? -1 : make_scratch();
  if (dir < 0) {
    fail(2, "cannot make a scratch directory in " + parent + " (TMPDIR): " + std::strerror(errno));
  }
  if (file == "-" && lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) {
    copy_input(dir, taken);
  } else {
    const std::string target = file == "-" ? "/dev/stdin" : link_target(file);
    if (target.empty() ||
        symlinkat(target.c_str(), parent_fd, (scratch + "/sample2").c_str()) != 0) {
      fail(2,
           "cannot link " + file + " into " + parent + "/" + scratch + ": " + std::strerror(errno));
    }
  }
  int out = -1;
  if (answer) {
    out = above_standard(open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (out < 0) fail(2, std::string("cannot open /dev/null: ") + std::strerror(errno));
  }

  // One that came before the start needs no executable to end.
  end_if_interrupted(taken);
  // The executable, the caller's options, then those of --answer.
  std::vector<char*> args{argv[2]};
  args.insert(args.end(), argv + 4, argv + argc);
  if (answer) {
    for (char* option : report_options) args.push_back(option);
  }
  args.push_back(nullptr);
  const pid_t pid = start(args.data(), dir, out);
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
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  if (answer) give_answer(dir, code);
  end_with(code);
}
