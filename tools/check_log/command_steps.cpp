/*
 * Reads one command line of a log at a time, says what is odd or wrong about it, and records the
 * fix that would mend it. command() comes first for each line: it splits the line into the views
 * command_, prompt_ and verb_, which the other methods use for columns and fixes, so the text
 * behind them must outlive the line's handling. A cd or ls then goes through subdir(), and a line
 * that is neither goes to invalid(). A failure ends the run but not the reading: CountedLines is
 * told what to give next, or a likely directory is returned, so that later lines still make sense.
 */
#include "command_steps.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// A directory or file line, as a listing gives it: an 'ls' is missing before it
// where a command is expected (not a lone "dir", which no listing gives either).
bool is_listing_line(std::string_view line) {
  // A file line counts even where its size is too large to read as a number, since looks_listed()
  // accepts that case too.
  return looks_listed(line) && (!starts_dir(line) || dir_line_has_name(line));
}

// What to write in a line's place, as a phrase: "'L'", "'L' 2 times then 'M'".
std::string lines_phrase(const std::vector<std::string>& lines) {
  std::string phrase;
  for (std::size_t at = 0; at < lines.size();) {
    // Joins neighbours only, because the order of cd lines matters: a, a, b, a becomes "'a' 2
    // times then 'b' then 'a'". Starting one past `at` also makes each round move forward.
    std::size_t same = at + 1;
    while (same < lines.size() && lines[same] == lines[at]) ++same;
    if (at > 0) phrase += " then ";
    Text(phrase) << Quoted{lines[at]};
    if (same - at > 1) Text(phrase) << " " << std::uint64_t{same - at} << " times";
    at = same;
  }
  return phrase;
}

}  // namespace

std::string_view CommandSteps::command(Dir* current, std::string_view line) {
  // A "$ ls" that CountedLines handed on is not in the log, so its line end has nothing to be said
  // about it.
  if (!lines_.handed_on()) say(findings_, ends_.check_command(line));
  parse(line);
  // Cleared before the early return below, or subdir() would still see the flag of an earlier line
  // and blame a missing 'ls' for this one's failure.
  listed_ = false;
  if (prompt_ == "$" || (verb_ != "cd" && verb_ != "ls")) return line;  // invalid() says it
  if (is_listing_line(line)) {
    // The executable reads it as the command it holds; subdir() says so where that
    // finds no directory.
    listed_ = true;
    // While the run lasts the line must be followed as the executable reads it, so "dir ls" lists
    // the current directory and gets a warning. Once the run has ended, the same line is taken as
    // the listing entry it looks like, with "$ ls" read first.
    const bool ended = lines_.run_ended();
    if (!ended && !finds_its_directory(current)) return line;
    findings_.warn(1, kind::kPrompt)
        << "a listing line where a command is expected is read as the command "
        << Quoted{line.substr(static_cast<std::size_t>(verb_.data() - line.data()))}
        << ": an 'ls' before it is missing";
    insert_listing();
    if (!ended) return line;
    findings_.keep_column();
    return read_instead(lines_.hand_on_before(line));
  }
  if (prompt_ == "$cd" || prompt_ == "$ls") {
    findings_.warn(column_of(line, prompt_), kind::kPrompt)
        << "the first word " << Quoted{prompt_} << " is taken as the prompt: a blank is"
        << " missing after '$', and the command is " << Quoted{verb_};
  } else {
    findings_.warn(column_of(line, prompt_), kind::kPrompt)
        << "the first word " << Quoted{prompt_} << " is not the prompt '$': the line is read"
        << " as a command all the same";
  }
  std::string fixed = prompt_fixed();
  // Any other first word, as in "# cd a", has no known fix, and the line is read as it stands
  // whether or not the run has ended.
  if (fixed.empty()) return line;
  fix_to({fixed});
  // Before the end of the run the fix is only proposed: the directory reached must be the one that
  // the executable reaches with the line unfixed.
  if (!lines_.run_ended()) return line;
  findings_.keep_column();
  // The text moves into the member before it is parsed, since the returned view and the parsed
  // words point into it after this method returns.
  fixed_ = std::move(fixed);
  return read_instead(fixed_);
}

void CommandSteps::parse(std::string_view line) {
  command_ = line;
  WordReader words(line);
  prompt_ = words.next();
  verb_ = words.next();
  // The offset just past the verb, 4 for "$ ls": a name that is empty has no text of its own to
  // take a column from.
  verb_end_ = words.pos;
}

// Parses again so that columns and fixes refer to the text that is now read, and clears the
// listing flag, which belonged to the text it replaces.
std::string_view CommandSteps::read_instead(std::string_view line) {
  parse(line);
  listed_ = false;
  return line;
}

void CommandSteps::name_read(std::string_view name, WordReader& words) {
  name_ = name;
  const std::string_view extra = words.next();
  if (extra.empty() || ends_.alone_said_on(lines_.number())) return;  // said so
  findings_.warn(column_of(command_, extra), kind::kExtraWords)
      << "the words after the name " << Quoted{name} << " are ignored";
}

// Tries an exact match first, then the causes of a miss from the surest to the vaguest. It never
// returns null: where nothing better is known, the result is `dir` itself or a newly added child.
Dir* CommandSteps::subdir(Dir* dir, std::string_view name, std::string_view verb) {
  const std::size_t column = name.empty() ? verb_end_ + 1 : column_of(command_, name);
  if (Dir* found = tree_.find(dir, name)) {
    said_of_found(dir, name, verb, column);
    return found;
  }
  // Past the end of the run, a name that its listing gave with white space after
  // it, which that listing's line says.
  if (lines_.run_ended() && !name.empty()) {
    if (Dir* padded = tree_.find_padded(dir, name)) return padded;
  }
  if (listed_) {
    findings_.fail(1, kind::kMissingDir)
        << "a listing line where a command is expected is read as the command "
        << Quoted{command_.substr(static_cast<std::size_t>(verb_.data() - command_.data()))}
        << ", and " << Quoted{dir->name} << " has no such directory: an 'ls' before it is missing";
    insert_listing();
    // After this the log is read on as if the 'ls' were there: replay() gives "$ ls" and then this
    // same line as its first entry. Returning `dir` keeps the current directory unchanged for that
    // listing.
    lines_.end_run();
    lines_.replay(command_);
    return dir;
  }
  // The line ends in a carriage return and ls alone would list the directory.
  const bool return_ends_ls = verb == "ls" && name.empty() && !command_.empty() &&
                              command_.back() == '\r' &&
                              without_returns(command_).size() == verb_end_;
  Text said = findings_.fail(column, kind::kMissingDir);
  std::vector<std::string> fix;
  Dir* meant = nullptr;
  if (return_ends_ls) {
    said << "the carriage return that ends the line follows ls as white space: it looks for a"
         << " directory with an empty name, and " << Quoted{dir->name} << " has none";
  } else if (name.empty()) {
    said << verb << (verb == "ls" ? " followed by white space" : " without a name")
         << " looks for a directory with an empty name, and " << Quoted{dir->name} << " has none";
    // Only blanks and tabs may be cut, so "$ ls  " is fixed to "$ ls". Other text after the verb
    // gets no fix here.
    if (verb == "ls" && command_.find_first_not_of(" \t", verb_end_) == std::string_view::npos) {
      fix.emplace_back(command_.substr(0, verb_end_));
    }
  } else {
    said << verb << " " << Quoted{name} << ": " << Quoted{dir->name}
         << " has no directory of that name";
    meant = hint_missing(dir, name, verb, fix);
  }
  // A path that leads somewhere: the cd lines that go there, none where it stays.
  std::vector<std::string> cds;
  Dir* const path = name.empty() ? nullptr : tree_.walk(dir, name, &cds);
  // An ls gets no such fix, as cd lines would change the current directory rather than list
  // another. Its path still decides the directory returned below.
  if (verb == "cd" && path != nullptr) fix = std::move(cds);
  // A cd whose path stays where it is has an empty list of lines, and fix_to() turns that into
  // deleting the line. The second condition lets this case through.
  if (!fix.empty() || (verb == "cd" && path != nullptr)) fix_to(fix);
  // Comes after the message and its hints, because the first call appends the note on the run's
  // end to the same finding. Later calls do nothing.
  lines_.end_run();
  if (return_ends_ls) say(findings_, ends_.saw_return_feed(command_));
  // What the rest of the log most likely means.
  if (name.empty()) return dir;
  if (meant != nullptr) return meant;
  if (path != nullptr) return path;  // "/" is the root's path
  return tree_.add(dir, name);
}

void CommandSteps::cd_up(const Dir* current) {
  if (current->parent != nullptr) return;
  // The column comes from name_, so name_read() must have been called for this line before.
  findings_.warn(column_of(command_, name_), kind::kCdUpRoot)
      << "cd .. in the root: the root stays current";
}

void CommandSteps::invalid(std::string_view verb) {
  const std::size_t first = word_start(command_, 0);
  if (is_listing_line(command_)) {
    // Most often an ls left out: the line is read as the first of its listing.
    findings_.fail(1, kind::kNotCommand)
        << "a listing line where a command is expected: an 'ls' before it is missing";
    insert_listing();
    lines_.end_run();
    lines_.replay(command_);
    return;
  }
  // No word starts before the end, so the line is empty or blank. Nothing is replayed: the next
  // line is read as the command.
  if (first == command_.size()) {
    findings_.fail(1, kind::kNotCommand)
        << (command_.empty() ? "an empty line" : "a blank line") << " where a command is expected";
    findings_.fix("delete the line");
    fixes_.remove(lines_.number());
    lines_.end_run();
    return;
  }
  if (verb.empty()) {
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
  // Non-empty only where the first word is cd or ls, with or without a '$' stuck to it. "cd a"
  // becomes "$ cd a", whose prompt and verb are both valid, so the reread line does not come back
  // here.
  std::string fixed = prompt_fixed();
  if (!fixed.empty()) fix_to({fixed});
  lines_.end_run();
  if (fixed.empty()) {
    lines_.read_next_as_listing();
  } else {
    lines_.reread(std::move(fixed));
  }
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
    // Tested before the branch for names with a slash, which "/" would match as well.
    findings_.warn(column, kind::kLiteralName)
        << verb << " " << name << " names the directory called " << Quoted{name} << " in "
        << Quoted{dir->name} << (name == ".." ? ", not the parent" : ", not the root");
  } else if (name == "." || name.find('/') != std::string_view::npos) {
    findings_.warn(column, kind::kLiteralName)
        << "names are looked up as written: " << verb << " " << Quoted{name}
        << " names the child called " << Quoted{name} << " of " << Quoted{dir->name};
  }
}

// Adds its hint to the finding that subdir() has begun. The order of the cases matters: "a/" must
// meet the trailing slash case before the one for any slash. Only a padded directory is returned;
// a near name is merely suggested, as it may be a wrong guess.
Dir* CommandSteps::hint_missing(Dir* dir, std::string_view name, std::string_view verb,
                                std::vector<std::string>& fix) {
  Text said = findings_.lead();
  const std::string_view bare = name.substr(0, name.size() - 1);
  if (name == "/") {
    said << (verb == "ls" ? " (ls / does not list the root)" : " (cd / does not go to the root)");
  } else if (name == "..") {
    said << " (ls .. does not list the parent)";
  } else if (name.size() > 1 && name.back() == '/') {
    said << " (the trailing slash is part of the name";
    if (tree_.find(dir, bare) != nullptr) said << ": " << Quoted{bare} << " is there";
    said << ")";
  } else if (name == "." || name.find('/') != std::string_view::npos) {
    said << " (names are looked up as written: " << verb << " " << Shown{name}
         << " looks for a child named " << Quoted{name} << ")";
  } else if (const auto line = listings_.file_line(dir, name)) {
    said << " (line " << *line << " lists a file of that name)";
  } else if (Dir* padded = tree_.find_padded(dir, name)) {
    said << " (its directory " << Quoted{padded->name} << " ends in "
         << (without_returns(padded->name) == name ? "a carriage return" : "white space") << ")";
    return padded;
  } else if (const Dir* near = tree_.nearest(dir, name)) {
    said << " (did you mean " << Quoted{near->name} << "?)";
  }
  if (verb == "ls" && name.size() > 1 && name.back() == '/' && tree_.find(dir, bare) != nullptr) {
    // Cuts just the slash and keeps whatever follows the name. In "$ ls a/" the name is at offset
    // 5, so the first 6 characters stay and the rest starts at 7, giving "$ ls a".
    const std::size_t at = column_of(command_, name) - 1;
    fix.push_back(std::string(command_.substr(0, at + bare.size())) +
                  std::string(command_.substr(at + name.size())));
  }
  return nullptr;
}

bool CommandSteps::finds_its_directory(Dir* current) const {
  WordReader words(command_);
  words.next();
  words.next();
  // An ls with nothing after it lists the current directory, which always exists. With white space
  // after it, the name looked up is what follows, possibly empty.
  if (verb_ == "ls" && words.eof) return true;
  const std::string_view name = words.next();
  return (verb_ == "cd" && name == "..") || tree_.find(current, name) != nullptr;
}

std::string CommandSteps::prompt_fixed() const {
  // The offset of the first word drops white space before it: in "  cd a" it is 2, and the result
  // is "$ cd a". For "$cd a" one more is skipped, the old '$', as a new one is put in front.
  const auto at = static_cast<std::size_t>(prompt_.data() - command_.data());
  if (prompt_ == "$cd" || prompt_ == "$ls") return "$ " + std::string(command_.substr(at + 1));
  if (prompt_ == "cd" || prompt_ == "ls") return "$ " + std::string(command_.substr(at));
  return {};
}

// Tells the reader and records the fix together, so that the two agree. A recorded fix on a line
// before the one that ended the run can make CountedLines::next() stop, since it changes what
// follows.
void CommandSteps::fix_to(const std::vector<std::string>& lines) {
  findings_.fix(lines.empty()
                    ? "delete the line"
                    : "write " + lines_phrase(lines) + (lines.size() > 1 ? " in its place" : ""));
  fixes_.replace(lines_.number(), lines);
}

void CommandSteps::insert_listing() {
  findings_.fix("insert '$ ls' before it");
  // Recorded against the log's own line number, and the line itself stays as it is.
  fixes_.insert_before(lines_.number(), "$ ls");
}
