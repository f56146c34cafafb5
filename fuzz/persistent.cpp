// The fuzzing build's entry point: a program's own main, run again and again in
// one process on each new input (AFL++'s persistent mode), after a fork server
// started once the process and its sanitizers are set up. In this build a fatal
// input stop unwinds to the framework instead of ending the process
// (FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION), so it costs no new process either.
// FUZZ_ENTRY names that main (the executable's, by default), FUZZ_RUNS_PER_PROCESS
// how many inputs a process takes, and FUZZ_FAILURE_STATUS, if set, a status that
// ends the process with it, for the fuzzer to count (AFL_CRASH_EXITCODE).
#include <cstdio>
#include <cstdlib>

#ifndef FUZZ_ENTRY
#define FUZZ_ENTRY run_executable  // the framework's main from test.cpp
#endif
#ifndef FUZZ_RUNS_PER_PROCESS
#define FUZZ_RUNS_PER_PROCESS 1000
#endif

// The program's main, renamed in this build only.
int FUZZ_ENTRY(int argc, char** argv);

namespace {

// Inputs per process: the tree's nodes live until the process ends, so this bounds
// the memory that runs in one process add up to.
constexpr unsigned kRunsPerProcess = FUZZ_RUNS_PER_PROCESS;

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
#ifdef __AFL_HAVE_MANUAL_CONTROL
#pragma clang diagnostic ignored "-Wgnu-statement-expression"  // AFL++'s own macros use them
  __AFL_INIT();
  while (__AFL_LOOP(kRunsPerProcess)) {
    status = FUZZ_ENTRY(argc, argv);
#ifdef FUZZ_FAILURE_STATUS
    if (status == FUZZ_FAILURE_STATUS) std::exit(status);
#endif
  }
#else
  std::fputs("fuzz/persistent.cpp: built without AFL++'s compiler; running once\n", stderr);
  status = FUZZ_ENTRY(argc, argv);
#endif
  return status;
}
