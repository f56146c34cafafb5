// Stands in for the executable in tests/scripts/run_log_check: writes to REPORT how
// it was started, as the kernel shows it (a shell would set its own mask first):
// the lines SigBlk and SigIgn of /proc/self/status, then "closed:" and those of
// the standard descriptors that are closed.
//
// usage: start_probe REPORT
#include <fcntl.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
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
