// The fuzzing build's entry point: the executable's own main, run again and again
// in one process on each new input (AFL++'s persistent mode), after a fork server
// started once the process and its sanitizers are set up. In this build a fatal
// input stop unwinds to the framework instead of ending the process
// (FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION), so it costs no new process either.
#include <cstdio>

// The framework's main from test.cpp, renamed in this build only.
int run_executable(int argc, char** argv);

namespace {

// Inputs per process: the tree's nodes live until the process ends, so this bounds
// the memory that runs in one process add up to.
constexpr unsigned kRunsPerProcess = 1000;

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
#ifdef __AFL_HAVE_MANUAL_CONTROL
#pragma clang diagnostic ignored "-Wgnu-statement-expression"  // AFL++'s own macros use them
  __AFL_INIT();
  while (__AFL_LOOP(kRunsPerProcess)) status = run_executable(argc, argv);
#else
  std::fputs("fuzz/persistent.cpp: built without AFL++'s compiler; running once\n", stderr);
  status = run_executable(argc, argv);
#endif
  return status;
}
