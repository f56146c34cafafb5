#include "command_steps.h"

#include <string>

void CommandSteps::command(std::string_view line) {
  if (!lines_.handed_on()) say(findings_, ends_.check_command(line));
  command_ = line;
  WordReader words(line);
  prompt_ = words.next();
  verb_ = words.next();
  verb_end_ = words.pos;
  if (prompt_ == "$" || (verb_ != "cd" && verb_ != "ls")) return;  // invalid() says it
  if (prompt_ == "$cd" || prompt_ == "$ls") {
    findings_.warn(column_of(line, prompt_), kind::kPrompt)
        << "the first word " << Quoted{prompt_} << " is taken as the prompt: a blank is"
        << " missing after '$', and the command is " << Quoted{verb_};
  } else {
    findings_.warn(column_of(line, prompt_), kind::kPrompt)
        << "the first word " << Quoted{prompt_} << " is not the prompt '$': the line is read"
        << " as a command all the same";
  }
}

void CommandSteps::name_read(std::string_view name, WordReader& words) {
  name_ = name;
  const std::string_view extra = words.next();
  if (extra.empty() || ends_.alone_said_on(lines_.number())) return;  // said so
  findings_.warn(column_of(command_, extra), kind::kExtraWords)
      << "the words after the name " << Quoted{name} << " are ignored";
}

Dir* CommandSteps::subdir(Dir* dir, std::string_view name, std::string_view verb) {
  const std::size_t column = name.empty() ? verb_end_ + 1 : column_of(command_, name);
  if (Dir* found = tree_.find(dir, name)) {
    said_of_found(dir, name, verb, column);
    return found;
  }
  // The line ends in a carriage return and ls alone would list the directory.
  const bool return_ends_ls = verb == "ls" && name.empty() && !command_.empty() &&
                              command_.back() == '\r' &&
                              without_returns(command_).size() == verb_end_;
  Text said = findings_.fail(column, kind::kMissingDir);
  if (return_ends_ls) {
    said << "the carriage return that ends the line follows ls as white space: it looks for a"
         << " directory with an empty name, and " << Quoted{dir->name} << " has none";
  } else if (name.empty()) {
    said << verb << (verb == "ls" ? " followed by white space" : " without a name")
         << " looks for a directory with an empty name, and " << Quoted{dir->name} << " has none";
  } else {
    said << verb << " " << Quoted{name} << ": " << Quoted{dir->name}
         << " has no directory of that name";
    hint_missing(dir, name, verb);
  }
  lines_.end_run();
  if (return_ends_ls) say(findings_, ends_.saw_return_feed(command_));
  // What the rest of the log most likely means.
  if (name.empty()) return dir;
  if (Dir* const path = tree_.walk(dir, name)) return path;  // "/" is the root's path
  return tree_.add_missing(dir, name);
}

void CommandSteps::cd_up(const Dir* current) {
  if (current->parent != nullptr) return;
  findings_.warn(column_of(command_, name_), kind::kCdUpRoot)
      << "cd .. in the root: the root stays current";
}

void CommandSteps::invalid(std::string_view verb) {
  const std::size_t first = word_start(command_, 0);
  if (looks_listed(command_) && (!starts_dir(command_) || dir_line_has_name(command_))) {
    // Most often an ls left out: the line is read as the first of its listing
    // (not a lone "dir", which would end the run again).
    findings_.fail(1, kind::kNotCommand)
        << "a listing line where a command is expected: an 'ls' before it is missing";
    lines_.end_run();
    lines_.replay(command_);
    return;
  }
  if (first == command_.size()) {
    findings_.fail(1, kind::kNotCommand)
        << (command_.empty() ? "an empty line" : "a blank line") << " where a command is expected";
  } else if (verb.empty()) {
    Text said = findings_.fail(first + 1, kind::kNotCommand);
    said << "a line of one word where a command is expected";
    if (prompt_ == "cd" || prompt_ == "ls") {
      said << ": the '$' is missing";
    } else if (prompt_ == "$cd" || prompt_ == "$ls") {
      said << ": a blank is missing after '$'";
    }
  } else {
    Text said = findings_.fail(column_of(command_, verb), kind::kUnknownCommand);
    said << "the command " << Quoted{verb} << " is neither cd nor ls";
    if (prompt_ == "$cd" || prompt_ == "$ls") {
      said << ": the first word " << Quoted{prompt_}
           << " is taken as the prompt, and a blank is missing after '$'";
    } else if (prompt_ == "cd" || prompt_ == "ls") {
      said << ": the first word " << Quoted{prompt_}
           << " is taken as the prompt, never as the command, and the '$' is missing";
    } else if (prompt_ != "$") {
      said << ": the first word " << Quoted{prompt_} << " is taken as the prompt '$'";
    }
  }
  lines_.end_run();
  lines_.read_next_as_listing();
}

// Says what a cd or ls that found its directory did, where the name may not mean
// what it says.
void CommandSteps::said_of_found(const Dir* dir, std::string_view name, std::string_view verb,
                                 std::size_t column) {
  if (name.empty()) {
    findings_.warn(column, kind::kEmptyName)
        << (verb == "ls" ? "ls followed by white space lists the directory with an"
                         : "cd without a name enters the directory with an")
        << " empty name in " << Quoted{dir->name} << ", not " << Quoted{dir->name} << " itself";
  } else if (name == ".." || name == "/") {
    findings_.warn(column, kind::kLiteralName)
        << verb << " " << name << " names the directory called " << Quoted{name} << " in "
        << Quoted{dir->name} << (name == ".." ? ", not the parent" : ", not the root");
  } else if (name == "." || name.find('/') != std::string_view::npos) {
    findings_.warn(column, kind::kLiteralName)
        << "names are looked up as written: " << verb << " " << Quoted{name}
        << " names the child called " << Quoted{name} << " of " << Quoted{dir->name};
  }
}

// Why a cd or ls NAME may have missed the directory it meant.
void CommandSteps::hint_missing(Dir* dir, std::string_view name, std::string_view verb) {
  Text said = findings_.lead();
  if (name == "/") {
    said << (verb == "ls" ? " (ls / does not list the root)" : " (cd / does not go to the root)");
  } else if (name == "..") {
    said << " (ls .. does not list the parent)";
  } else if (name.size() > 1 && name.back() == '/') {
    said << " (the trailing slash is part of the name";
    const std::string_view bare = name.substr(0, name.size() - 1);
    if (tree_.find(dir, bare) != nullptr) said << ": " << Quoted{bare} << " is there";
    said << ")";
  } else if (name == "." || name.find('/') != std::string_view::npos) {
    said << " (names are looked up as written: " << verb << " " << Shown{name}
         << " looks for a child named " << Quoted{name} << ")";
  } else if (const auto line = listings_.file_line(dir, name)) {
    said << " (line " << *line << " lists a file of that name)";
  } else {
    std::string returned(name);
    for (int returns = 0; returns < 2; ++returns) {  // CR LF, or CR CR LF
      returned += '\r';
      if (tree_.find(dir, returned) != nullptr) {
        said << " (its directory " << Quoted{returned} << " ends in a carriage return)";
        break;
      }
    }
  }
}
