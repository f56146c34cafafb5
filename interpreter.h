// The reading of a session log into a tree: which line is a command, where a
// listing ends, what each command and listing line does. The executable and
// check-log both run it, each with steps of its own, so that a rule changed here
// changes for both.
#pragma once

#include <string_view>

#include "answer.h"
#include "log_lines.h"

// What `Steps` provides, called in the order of the log:
//   std::string_view command(Dir* current, std::string_view line)
//                                                         a command line, before it is read;
//                                                         gives the line to read: `line`, or
//                                                         the line as check-log has fixed it,
//                                                         valid until the next command
//   void name_read(std::string_view name, WordReader& words)
//                                                         after the name of a cd or an ls NAME
//   Dir* subdir(Dir* dir, std::string_view name, std::string_view verb)
//                                                         the child that cd NAME or ls NAME
//                                                         names, never null
//   void listing(Dir* target)                             an ls, before its listing lines
//   void add_dir(Dir* current, Dir* target, std::string_view line)
//                                                         a directory line
//   void add_file(Dir* target, std::string_view line)     any other listing line
//   void listed(Dir* target)                              the end of a listing
//   void cd(std::string_view name)                        a cd, before it moves
//   void cd_up(Dir* current, Dir* up)                     cd .., to `up`
//   void invalid(std::string_view verb)                   a command that is neither; the line
//                                                         is skipped
// A step where the run ends either ends the process (the executable) or goes on
// past that line (check-log reads on).

// Handles the command `line` and the run of commands that its listings hand on,
// reading further lines from `log` (a LineReader or StreamLines; each line is a
// view that is used up before the next is read). Returns the directory that is
// current afterwards.
template <typename Steps, typename Lines>
Dir* run_commands(Steps& steps, Dir* current, std::string_view line, Lines& log) {
  // A listing that ends at a command line hands that line over to the next turn
  // of this loop rather than to a nested call, so a long run of consecutive ls
  // commands cannot exhaust the stack.
  std::string_view command = line;
  for (;;) {
    command = steps.command(current, command);

    WordReader words(command);
    words.next();  // the prompt, never looked at
    const std::string_view verb = words.next();

    if (verb == "ls") {
      Dir* target = current;
      if (!words.eof) {
        const std::string_view name = words.next();
        steps.name_read(name, words);
        target = steps.subdir(current, name, verb);
      }
      steps.listing(target);
      bool ended_by_command = false;
      std::string_view entry;
      while (log.next(entry)) {
        if (starts_command(entry)) {
          ended_by_command = true;
          break;
        }
        if (starts_dir(entry)) {
          steps.add_dir(current, target, entry);
        } else {
          steps.add_file(target, entry);
        }
      }
      steps.listed(target);
      if (!ended_by_command) return current;
      command = entry;
      continue;
    }

    if (verb == "cd") {
      const std::string_view name = words.next();
      steps.name_read(name, words);
      steps.cd(name);
      if (name == "..") {
        // The root has no parent: there `cd ..` stays in the root.
        Dir* up = current->parent != nullptr ? current->parent : current;
        steps.cd_up(current, up);
        return up;
      }
      return steps.subdir(current, name, verb);
    }

    steps.invalid(verb);
    return current;
  }
}

// Reads a whole log into the tree below `root`, the first line dropped unread.
// Returns the directory that is current at the end.
template <typename Steps, typename Lines>
Dir* run_log(Steps& steps, Dir* root, Lines& lines) {
  Dir* current = root;
  std::string_view line;
  lines.next(line);  // the first line is never interpreted
  while (lines.next(line)) {
    current = run_commands(steps, current, line, lines);
  }
  return current;
}
