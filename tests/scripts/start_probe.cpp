// Stands in for the executable in tests/scripts/run_log_check: writes to REPORT how
// it was started, as the kernel shows it (a shell would set its own mask first):
// the lines SigBlk and SigIgn of /proc/self/status, then "closed:" and those of
// the standard descriptors that are closed. Also what a shell cannot do for the
// check: --ended runs COMMAND and says how it ended, "exited N" or "killed by N",
// which a shell's $? does not tell apart; --on-socket runs COMMAND with one end of
// a socket pair as its standard input.
//
// usage: start_probe REPORT
//        start_probe --ended COMMAND...
//        start_probe --on-socket COMMAND...
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--ended") == 0) {
    const pid_t pid = fork();
    if (pid == 0) {
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 2;
    if (WIFSIGNALED(status)) {
      std::cout << "killed by " << WTERMSIG(status) << '\n';
    } else {
      std::cout << "exited " << WEXITSTATUS(status) << '\n';
    }
    return std::cout.flush() ? 0 : 2;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--on-socket") == 0) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || dup2(pair[0], STDIN_FILENO) < 0) return 2;
    execvp(argv[2], argv + 2);
    return 127;
  }
  if (argc != 2) return 2;
  // First, before this program opens anything of its own.
  std::string closed = "closed:";
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) closed += " " + std::to_string(fd);
  }
  std::ifstream status("/proc/self/status");
  std::ofstream report(argv[1]);
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) report << line << '\n';
  }
  report << closed << '\n';
  report.close();
  return status.eof() && report ? 0 : 1;
}
