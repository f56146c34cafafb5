// How a test driver starts the program it tests: directly, or, in a cross build,
// under the emulator that CTest names in CROSSCOMPILING_EMULATOR (its words
// separated by blanks), since the build machine cannot run the target's programs.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// The emulator's words, if any, then the program and its arguments.
inline std::vector<std::string> target_command(const std::string& program,
                                               const std::vector<std::string>& args) {
  std::vector<std::string> words;
  if (const char* emulator = std::getenv("CROSSCOMPILING_EMULATOR")) {
    std::istringstream in(emulator);
    for (std::string word; in >> word;) words.push_back(word);
  }
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// Replaces this process with the command; returns only when that fails.
inline void exec_command(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
}
