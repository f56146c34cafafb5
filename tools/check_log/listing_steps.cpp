/*
 * Takes an ls's listing line by line, warns where an entry is read otherwise than it seems, and
 * offers a fix where one is certain. listing() sets up the state of one listing, add_dir() and
 * add_file() take its lines, and listed() ends it, in that order. Each line is judged first, then
 * fixed, then recorded through enter(), which checks it against the names given so far. Until
 * lines_.run_ended() a line with a fix is still recorded as it stands; after that only its fixed
 * form counts. The lines left after fixes are counted and hashed, so that listed() can tell a
 * repeat.
 */
#include "listing_steps.h"

#include <utility>

namespace {

// FNV-1a over a listing's lines, in a diff: what tells a listing that repeats an
// earlier one line for line, without keeping the lines.
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325;
std::uint64_t hash_line(std::uint64_t hash, std::string_view line) {
  constexpr std::uint64_t kPrime = 0x100000001b3;
  for (const char c : line) hash = (hash ^ static_cast<unsigned char>(c)) * kPrime;
  // The line's end is hashed too, so that the lines "ab" and "c" do not hash as "a" and "bc" do.
  return (hash ^ '\n') * kPrime;
}

// The digits of a size written with thousands separators ("7,000,000"), or empty.
std::string without_separators(std::string_view word) {
  // One to three digits must stand before the first comma. In "7,000,000" head is 1, so commas are
  // due at 1 and 5 and digits everywhere else, which gives "7000000".
  const std::size_t head = word.find(',');
  if (head == 0 || head > 3 || head == std::string_view::npos) return {};
  std::string digits;
  for (std::size_t at = 0; at < word.size(); ++at) {
    const bool separator_place = at >= head && (at - head) % 4 == 0;
    if (separator_place ? word[at] != ',' : (word[at] < '0' || word[at] > '9')) return {};
    if (!separator_place) digits += word[at];
  }
  // What follows the head must be whole groups of a comma and three digits: "7,00" has 3
  // characters after its head, not a multiple of 4, and gives an empty string.
  return (word.size() - head) % 4 == 0 ? digits : std::string();
}

}  // namespace

void ListingSteps::listing(const Dir* target) {
  const bool handed_on = lines_.handed_on();
  // names_, listing_added_, first_entry_ and held_ stay as they are here, so a name given before
  // the stray line still counts as a duplicate after it, and the rest is not reported as a second
  // listing.
  if (handed_on && names_of_ == target) {
    // Lines after a stray line go on with the listing it broke off.
    earlier_.reset();
    return;
  }
  // Entries keep their lines as offsets from this number, so it must be that of the line being
  // read, at or before the first entry's.
  names_.clear(lines_.number());
  names_of_ = target;
  // The ls handed on for a line that is not a command stands on that line.
  listing_line_ = handed_on ? lines_.handed_on_at() : lines_.number();
  // Zero keeps listed() from deleting a line that is not an ls when it removes a repeated listing.
  ls_line_ = handed_on ? 0 : lines_.number();
  listing_added_ = false;
  // The tree keeps the first listing of a directory that had entries, so every later one is
  // compared with that one.
  earlier_ = tree_.listing_of(target);
  held_ = NameTree::Listing{listing_line_, kHashStart, 0};
  first_entry_ = 0;
}

void ListingSteps::add_dir(Dir* target, std::string_view line) {
  // This comes before the fourth character is read below: a line of just 'dir' has none. Nothing
  // is recorded for it, as the run ends here.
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
  say(findings_, ends_.check_dir(line, name));
  // "dir\r": the return stands for the fourth character, and no line end mends it.
  const bool return_for_separator = ends_in_return && line.size() == kDirNameStart;
  bool as_written = !name.empty();  // the name is the one its writer gave
  // In "dirxab" the 'x' is dropped and the name is "ab". as_written turns false, so that enter()
  // does not report a duplicate of a name that the writer did not give.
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
  // Returns at the end are set aside, so that they are not taken for white space inside the name;
  // a fix puts them back.
  const std::string_view visible = without_returns(name);
  const std::size_t word = word_end(visible, 0);
  std::string fix;
  if (name.empty()) {
    Text said = findings_.warn(kNameColumn, kind::kEmptyName);
    said << "the directory line " << Quoted{line} << " names a directory with an empty name";
    if (return_for_separator) said << "; without its carriage return it is a lone 'dir'";
    as_written = false;
  } else if (word < visible.size()) {
    findings_.warn(kNameColumn, kind::kDirSpace)
        << "the directory name " << Quoted{name}
        << " holds white space, which it keeps: a cd name is one word, so no cd enters it";
    // Blanks and tabs after one word are no part of the name its writer meant.
    if (word > 0 && visible.find_first_not_of(" \t", word) == std::string_view::npos) {
      // "dir ab  \r" has the visible name "ab  " and a first word of 2 characters, so the fix is
      // "dir ab\r". A name that starts with a blank, or has a second word, gets no fix: what was
      // meant is not certain.
      fix.append(line.substr(0, kDirNameStart)).append(visible.substr(0, word));
      fix.append(name.substr(visible.size()));
    }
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
  // True means that the fixed text will be read as a line of its own. Going on would put the
  // directory in the tree twice, once under each name.
  if (!fix.empty() && fix_line(fix)) return;
  if (ends_in_return && !return_for_separator) say(findings_, ends_.saw_return_feed(line));
  // The node is made before enter() because names_ keeps a directory's name by pointer: made->name
  // outlives the listing, while `name` points into a line that is soon gone.
  const Dir* const made = tree_.add(target, name);
  if (enter(target, made->name, kNameColumn, true, as_written, 0)) {
    remove_line();
  } else {
    // Only a line that stays is held, and in its fixed form, so that held_ describes the listing
    // as the diff leaves it.
    hold(fix.empty() ? line : fix);
  }
}

void ListingSteps::add_file(const Dir* target, std::string_view line) {
  const FileLineReading read = read_file_line(line);
  const std::string_view name = read.file.name;
  // Where the size's word ends: most often where its digits do.
  const std::size_t word_stop = word_end(line, read.size_end);
  // The whole word is quoted, not just its digits: in "12ab x" the digits end at 2 but the word at
  // 4, so the message shows "12ab".
  const std::string_view size_word = line.substr(read.size_start, word_stop - read.size_start);
  const std::size_t column = read.size_start + 1;
  // Stays false unless the size is a number, so the empty names made by the other readings are not
  // reported as duplicates of one another.
  bool as_written = false;
  std::string fix;
  bool remove = false;
  switch (read.size_reading) {
    case SizeReading::kNothing:
      findings_.warn(1, kind::kBlankLine)
          << (line.empty() ? "an empty line" : "a blank line")
          << " in a listing adds a file of size 0 with an empty name";
      // Only noted here: the advice of check_file() below can still call the deletion off.
      remove = true;
      break;
    case SizeReading::kNoDigits:
      if (starts_command(line.substr(read.size_start))) {
        findings_.warn(column, kind::kIndentedCommand)
            << "a command line indented by white space is a listing line: it adds a file of"
            << " size 0 with an empty name, and the listing goes on";
        fix = line.substr(read.size_start);
      } else {
        Text said = findings_.warn(column, kind::kSizeNotNumber);
        said << "the size " << Quoted{size_word}
             << " is not a number: it adds a file of size 0 with an empty name";
        // The verb without its '$' is most likely a command, so "cd a" gets the fix "$ cd a".
        if (size_word == "cd" || size_word == "ls") {
          said << " (a command starts with '$')";
          fix.append("$ ").append(line.substr(read.size_start));
        }
      }
      break;
    case SizeReading::kTooLarge:
      findings_.warn(column, kind::kSizeRange)
          << "the size " << Quoted{size_word}
          << (read.negative ? " is beyond 32 bits" : " is above 4294967295")
          << ": read as 4294967295, and the name is not read: an empty name";
      break;
    case SizeReading::kNumber:
      as_written = said_of_number(line, read, size_word, word_stop, fix);
      break;
  }
  // Asked after the switch, because it is told whether the line has a finding already.
  if (const auto advice = ends_.check_file(line, findings_.active())) {
    // A line of several lines: no fix of the line as one.
    findings_.drop();
    say(findings_, advice);
    fix.clear();
    remove = false;
  }
  if (!fix.empty() && fix_line(fix)) return;
  // Past the run's end a deleted line is gone, so its entry and size are not recorded. Before it,
  // the file of size 0 is still entered below.
  if (remove && remove_line()) return;
  // A name that is not as written may be empty or made from part of the size's word, so the size's
  // column is given instead.
  const std::size_t name_column = as_written ? column_of(line, name) : column;
  if (enter(target, name, name_column, false, as_written, read.file.size)) {
    // Before the run's end the repeated file is still in the tree, so its size goes on to the
    // total; past it, the deleted line adds nothing.
    if (remove_line()) return;
  } else if (!remove) {
    hold(fix.empty() ? line : fix);
  }
  constexpr std::uint64_t kMostTotal = 0xFFFFFFFF;
  // Said once for the whole log, since listing() does not reset wrapped_. From 4294967290, a file
  // of 5 just fits and one of 6 passes the limit. The sum is taken in 64 bits, so the test itself
  // does not wrap.
  if (!wrapped_ && total_ + read.file.size > kMostTotal) {
    wrapped_ = true;
    findings_.warn(column, kind::kTotalWraps)
        << "with this file the tree's total passes 4294967295: totals wrap modulo 2^32";
  }
  total_ += read.file.size;
}

void ListingSteps::listed(const Dir* target) {
  // An ls without entries is not kept as the directory's listing, so a later one that has entries
  // counts as the first.
  if (!listing_added_) return;
  if (!earlier_) {
    tree_.listed(target, held_, fixes_.kept());
    return;
  }
  // A repeat line for line goes, with its ls where the log has one.
  if (fixes_.kept() && held_.entries == earlier_->entries && held_.digest == earlier_->digest) {
    if (ls_line_ != 0 && ls_line_ + 1 == first_entry_) fixes_.remove(ls_line_);
    for (std::uint64_t line = first_entry_; line <= last_entry_; ++line) fixes_.remove(line);
  }
  // Entries that go on after a stray line must not be compared with the earlier listing again.
  earlier_.reset();
}

std::optional<std::uint64_t> ListingSteps::file_line(const Dir* dir, std::string_view name) const {
  if (names_of_ != dir) return std::nullopt;
  const ListingNames::Entry* listed = names_.find(name);
  // A name stands for its first entry. Where a directory gave it first, a file of that name has no
  // line here.
  if (listed == nullptr || listed->is_dir) return std::nullopt;
  return names_.line_of(*listed);
}

bool ListingSteps::said_of_number(std::string_view line, const FileLineReading& read,
                                  std::string_view size_word, std::size_t word_stop,
                                  std::string& fix) {
  const std::string_view name = read.file.name;
  const std::size_t column = read.size_start + 1;
  // The words after the name. White space at the end is cut off below, so that a trailing blank or
  // return is not reported as an extra word.
  std::string_view rest = line.substr(word_start(line, read.name_end));
  while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
  if (read.size_end < word_stop) {
    Text said = findings_.warn(column, kind::kSizeNotWhole);
    said << "the size " << Quoted{size_word} << " is not a whole number: read as "
         << std::uint64_t{read.file.size} << " with the name " << Quoted{name};
    if (!rest.empty()) said << ", and " << Quoted{rest} << " is ignored";
    // Thousands separators: the number is the digits.
    const std::string digits = without_separators(size_word);
    // The digits are read again to see that they fit: "7,000,000 a" is fixed to "7000000 a", but
    // "9,000,000,000 a" would be too large and gets no fix.
    if (!digits.empty() && read_file_line(digits).size_reading == SizeReading::kNumber) {
      fix.append(line.substr(0, read.size_start)).append(digits).append(line.substr(word_stop));
    }
    return false;
  }
  // A minus sign changes the size but not the name, so the checks go on and the name can still
  // count as written.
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
// reading made is said as such. A listing that repeats one is reported once, at
// its first entry.
bool ListingSteps::enter(const Dir* dir, std::string_view name, std::size_t column, bool is_dir,
                         bool as_written, std::uint32_t size) {
  // Done at the first entry rather than at the ls, because an ls that lists nothing repeats
  // nothing.
  if (!listing_added_) {
    listing_added_ = true;
    first_entry_ = lines_.number();
    if (earlier_) {
      findings_.warn(1, kind::kRelisting)
          << "the listing of " << Quoted{dir->name} << " from line " << listing_line_
          << " repeats the one from line " << earlier_->line
          << ": a name that both give counts twice";
    }
  }
  // Moved on with each entry, so that listed() knows the last line to delete.
  last_entry_ = lines_.number();
  // A name that is not as written is recorded too, so that a later line giving it is still
  // compared with it.
  const ListingNames::Entry* before = names_.find_or_add(name, lines_.number(), is_dir, size);
  if (before == nullptr || !as_written) return false;
  // Asked before warn() makes a finding of the duplicate itself. A line with another finding is
  // not offered for deletion, and nor is a file whose size differs: "5 a" after "5 a" can go, "6
  // a" cannot.
  const bool alone = !findings_.active();  // nothing else said of the line
  Text said = findings_.warn(column, kind::kDuplicate);
  said << (is_dir ? "the directory " : "the file ") << Quoted{name} << " is already "
       << (before->is_dir ? "a directory" : "a file") << " in " << Quoted{dir->name} << " (line "
       << names_.line_of(*before) << "): both are kept";
  if (!is_dir && !before->is_dir) said << ", and both count";
  if (is_dir && before->is_dir) said << ", and cd " << Quoted{name} << " enters the first";
  // The same entry again: the line adds nothing its writer meant.
  return alone && (is_dir ? before->is_dir != 0
                          : before->is_dir == 0 && ListingNames::size_of(*before) == size);
}

bool ListingSteps::fix_line(const std::string& text) {
  std::string phrase = "write ";
  Text(phrase) << Quoted{text};
  findings_.fix(phrase);
  fixes_.replace(lines_.number(), {text});
  // False tells the caller to go on with the line as it stands, since that is what the run reads.
  // After true the caller must return at once, as the fixed text comes back as a line.
  if (!lines_.run_ended()) return false;
  lines_.reread(text);
  return true;
}

void ListingSteps::hold(std::string_view line) {
  // Counted even without a diff; the hash, which costs time for each character, is made only for
  // one.
  ++held_.entries;
  if (fixes_.kept()) held_.digest = hash_line(held_.digest, line);
}

bool ListingSteps::remove_line() {
  findings_.fix("delete the line");
  fixes_.remove(lines_.number());
  // True means that the line is to be treated as gone: unlike a fixed line, it leaves no text to
  // read again.
  return lines_.run_ended();
}
