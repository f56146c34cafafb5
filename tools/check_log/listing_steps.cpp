#include "listing_steps.h"

// A listing of a directory that an earlier one gave entries adds its own to
// them, so that a name both give counts twice: said at its first entry, as a
// listing that gives none changes nothing.
void ListingSteps::listing(const Dir* target) {
  const bool handed_on = lines_.handed_on();
  if (handed_on && names_of_ == target) {
    // Lines after a stray line go on with the listing it broke off.
    relisting_ = false;
    return;
  }
  names_.clear(lines_.number());
  names_of_ = target;
  // The ls handed on for a line that is not a command stands on that line.
  listing_line_ = handed_on ? lines_.handed_on_at() : lines_.number();
  listing_added_ = false;
  listing_files_ = false;
  relisting_ = tree_.has_entries(target);
}

void ListingSteps::add_dir(Dir* target, std::string_view line) {
  if (!dir_line_has_name(line)) {
    findings_.fail(1, kind::kLoneDir) << "a directory line of just 'dir' has no name, and the"
                                      << " test case fails with std::out_of_range";
    lines_.end_run();
    return;  // skipped
  }
  const std::string_view name = dir_line_name(line);
  constexpr std::size_t kNameColumn = kDirNameStart + 1;
  const char fourth = line[kDirNameStart - 1];
  const bool ends_in_return = line.back() == '\r';
  const Dir* const made = tree_.add_listed(target, name);
  say(findings_, ends_.check_dir(line, name));
  // "dir\r": the return stands for the fourth character, and no line end mends it.
  const bool return_for_separator = ends_in_return && line.size() == kDirNameStart;
  bool as_written = !name.empty();  // the name is the one its writer gave
  if (fourth != ' ' && !is_space(fourth)) {
    findings_.warn(kDirNameStart, kind::kDirSeparator)
        << "the directory line " << Quoted{line}
        << " skips its fourth character: a directory named " << Quoted{name};
    as_written = false;
  } else if (fourth != ' ' && !return_for_separator) {
    findings_.warn(kDirNameStart, kind::kDirSeparator)
        << "the fourth character of the directory line " << Quoted{line} << " is "
        << Quoted{line.substr(kDirNameStart - 1, 1)}
        << ", not a blank: it is skipped as one, a directory named " << Quoted{name};
  }
  const std::string_view visible = without_returns(name);
  if (name.empty()) {
    Text said = findings_.warn(kNameColumn, kind::kEmptyName);
    said << "the directory line " << Quoted{line} << " names a directory with an empty name";
    if (return_for_separator) said << "; without its carriage return it is a lone 'dir'";
    as_written = false;
  } else if (word_end(visible, 0) < visible.size()) {
    findings_.warn(kNameColumn, kind::kDirSpace)
        << "the directory name " << Quoted{name}
        << " holds white space, which it keeps: a cd name is one word, so no cd enters it";
  } else if (ends_in_return) {
    if (!ends_.known()) {
      Text said = findings_.warn(kNameColumn, kind::kLineEnds);
      said << "the directory name " << Quoted{name} << " ends in a carriage return, which it keeps";
      if (visible.empty()) {
        said << ": it is not the empty name";
      } else {
        said << ": cd " << Quoted{visible} << " does not find it";
      }
    }
  } else if (name.find('/') != std::string_view::npos || name == "." || name == "..") {
    Text said = findings_.warn(kNameColumn, kind::kLiteralName);
    said << "the directory name " << Quoted{name};
    if (name == "..") {
      said << " is looked up by ls .. alone: cd .. goes to the parent";
    } else if (name == "/") {
      said << " is what cd / and ls / look up: neither goes to the root";
    } else {
      said << " is looked up as written: cd " << Shown{name} << " looks for a child named "
           << Quoted{name};
    }
  }
  if (ends_in_return && !return_for_separator) say(findings_, ends_.saw_return_feed(line));
  enter(target, made->name, kNameColumn, true, as_written);
}

void ListingSteps::add_file(const Dir* target, std::string_view line) {
  const FileLineReading read = read_file_line(line);
  const std::string_view name = read.file.name;
  // Where the size's word ends: most often where its digits do.
  const std::size_t word_stop = word_end(line, read.size_end);
  const std::string_view size_word = line.substr(read.size_start, word_stop - read.size_start);
  const std::size_t column = read.size_start + 1;
  bool as_written = false;
  switch (read.size_reading) {
    case SizeReading::kNothing:
      findings_.warn(1, kind::kBlankLine)
          << (line.empty() ? "an empty line" : "a blank line")
          << " in a listing adds a file of size 0 with an empty name";
      break;
    case SizeReading::kNoDigits:
      if (starts_command(line.substr(read.size_start))) {
        findings_.warn(column, kind::kIndentedCommand)
            << "a command line indented by white space is a listing line: it adds a file of"
            << " size 0 with an empty name, and the listing goes on";
      } else {
        Text said = findings_.warn(column, kind::kSizeNotNumber);
        said << "the size " << Quoted{size_word}
             << " is not a number: it adds a file of size 0 with an empty name";
        if (size_word == "cd" || size_word == "ls") said << " (a command starts with '$')";
      }
      break;
    case SizeReading::kTooLarge:
      findings_.warn(column, kind::kSizeRange)
          << "the size " << Quoted{size_word}
          << (read.negative ? " is beyond 32 bits" : " is above 4294967295")
          << ": read as 4294967295, and the name is not read: an empty name";
      break;
    case SizeReading::kNumber:
      as_written = said_of_number(line, read, size_word, word_stop);
      break;
  }
  if (const auto advice = ends_.check_file(line, findings_.active())) {
    findings_.drop();
    say(findings_, advice);
  }
  enter(target, name, as_written ? column_of(line, name) : column, false, as_written);
  constexpr std::uint64_t kMostTotal = 0xFFFFFFFF;
  if (!wrapped_ && total_ + read.file.size > kMostTotal) {
    wrapped_ = true;
    findings_.warn(column, kind::kTotalWraps)
        << "with this file the tree's total passes 4294967295: totals wrap modulo 2^32";
  }
  total_ += read.file.size;
}

void ListingSteps::listed(const Dir* target) {
  tree_.listed(target, listing_files_);
  relisting_ = false;
}

std::optional<std::uint64_t> ListingSteps::file_line(const Dir* dir, std::string_view name) const {
  if (names_of_ != dir) return std::nullopt;
  const ListingNames::Entry* listed = names_.find(name);
  if (listed == nullptr || listed->is_dir) return std::nullopt;
  return names_.line_of(*listed);
}

bool ListingSteps::said_of_number(std::string_view line, const FileLineReading& read,
                                  std::string_view size_word, std::size_t word_stop) {
  const std::string_view name = read.file.name;
  const std::size_t column = read.size_start + 1;
  std::string_view rest = line.substr(word_start(line, read.name_end));
  while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
  if (read.size_end < word_stop) {
    Text said = findings_.warn(column, kind::kSizeNotWhole);
    said << "the size " << Quoted{size_word} << " is not a whole number: read as "
         << std::uint64_t{read.file.size} << " with the name " << Quoted{name};
    if (!rest.empty()) said << ", and " << Quoted{rest} << " is ignored";
    return false;
  }
  if (read.negative) {
    findings_.warn(column, kind::kSizeRange)
        << "the size " << Quoted{size_word} << " has a minus sign: read as "
        << std::uint64_t{read.file.size};
  }
  if (name.empty()) {
    findings_.warn(column, kind::kNoName) << "the size " << std::uint64_t{read.file.size}
                                          << " has no name: a file with an empty name";
    return false;
  }
  if (!rest.empty()) {
    findings_.warn(column_of(line, rest), kind::kExtraWords)
        << "the words after the name " << Quoted{name}
        << " are ignored: a file name ends at the first white space";
  }
  return true;
}

// Records a new entry of `dir`, the target of the listing, and reports a name it
// already has, where the line gives the name as written: a name that the lenient
// reading made is said as such. In a listing that repeats one, the repeat is
// reported once, at its first entry.
void ListingSteps::enter(const Dir* dir, std::string_view name, std::size_t column, bool is_dir,
                         bool as_written) {
  listing_files_ = listing_files_ || !is_dir;
  if (!listing_added_) {
    listing_added_ = true;
    if (relisting_) {
      findings_.warn(1, kind::kRelisting)
          << "the listing of " << Quoted{dir->name} << " from line " << listing_line_
          << " repeats an earlier one: a name that both give counts twice";
    }
  }
  const ListingNames::Entry* before = names_.find_or_add(name, lines_.number(), is_dir);
  if (relisting_) return;
  if (before == nullptr || !as_written) return;
  Text said = findings_.warn(column, kind::kDuplicate);
  said << (is_dir ? "the directory " : "the file ") << Quoted{name} << " is already "
       << (before->is_dir ? "a directory" : "a file") << " in " << Quoted{dir->name} << " (line "
       << names_.line_of(*before) << "): both are kept";
  if (!is_dir && !before->is_dir) said << ", and both count";
  if (is_dir && before->is_dir) said << ", and cd " << Quoted{name} << " enters the first";
}
