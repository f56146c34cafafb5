#include "counted_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The line that check-log hands on: an ls of the current directory.
constexpr std::string_view kListing = "$ ls";

// How many lines a regular file holds from byte `offset` on, read without moving
// its offset; false when it cannot be read.
bool count_lines_from(int fd, std::uint64_t offset, std::uint64_t& count) {
  char block[1 << 16];
  count = 0;
  bool open_line = false;  // the last byte read is not a line feed
  for (;;) {
    const ssize_t got = ::pread(fd, block, sizeof block, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    const char* at = block;
    const char* const end = block + got;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
      ++count;
      ++at;
    }
    open_line = block[got - 1] != '\n';
    offset += static_cast<std::uint64_t>(got);
  }
  if (open_line) ++count;
  return true;
}

}  // namespace

bool looks_listed(std::string_view line) {
  if (starts_dir(line)) return true;
  const SizeReading size = read_file_line(line).size_reading;
  return size == SizeReading::kNumber || size == SizeReading::kTooLarge;
}

bool say(Findings& findings, const std::optional<LineEndAdvice>& advice) {
  if (!advice) return false;
  findings.warn(advice->column, kind::kLineEnds) << advice->message;
  return true;
}

bool CountedLines::next(std::string_view& line) {
  handed_on_ = false;
  if (replaying_) {
    replaying_ = false;
    hand_on(line, number_);
    return true;
  }
  if (held_) {
    held_ = false;
    line = held_line_;
    return true;
  }
  if (rereading_) {
    rereading_ = false;
    line = reread_;
    return true;
  }
  // A line's finding is written before the next line is waited for: a pipe's
  // writer may be waiting to see it. The first line's, on returns alone, waits
  // for whether another line follows.
  if (!ends_.first_pending()) findings_.close(number_);
  // Fixes of lines before the run's end change what follows it: it is read anew.
  const bool fixed_before_end = fixes_.first_line() != 0 && fixes_.first_line() < end_line_;
  if (run_ended_ && end_line_ != 0 && !read_once_ && fixed_before_end) {
    stopped_ = true;
    return false;
  }
  bool more = reader_->next(line);
  if (!more && more_ != nullptr) {
    reader_ = more_;
    more_ = nullptr;
    more = reader_->next(line);
  }
  if (ends_.first_pending()) {
    say(findings_, ends_.first_advice(more));
    findings_.close(number_);
  }
  if (!more) return false;
  ++number_;
  consumed_ += line.size() + 1;
  if (keep_read_ && !run_ended_) {
    if (kept_read_.size() + line.size() >= kMostKept) {
      keep_read_ = false;
      read_once_ = true;
      std::string().swap(kept_read_);
    } else {
      kept_read_.append(line).push_back('\n');
    }
  }
  if (number_ == 1) {
    first(line);
    return true;
  }
  say(findings_, ends_.saw_line(number_, line));
  line = ends_.as_read(line);
  if (list_next_) {
    list_next_ = false;
    if (looks_listed(line)) {
      held_ = true;
      held_line_ = line;
      hand_on(line, number_ - 1);
    }
  }
  return true;
}

void CountedLines::replay(std::string_view line) {
  replaying_ = true;
  held_ = true;
  held_line_ = line;
}

std::string_view CountedLines::hand_on_before(std::string_view line) {
  held_ = true;
  held_line_ = line;
  std::string_view listing;
  hand_on(listing, number_);
  return listing;
}

void CountedLines::reread(std::string text) {
  findings_.keep_column();
  rereading_ = true;
  reread_ = std::move(text);
}

void CountedLines::hand_on(std::string_view& line, std::uint64_t at) {
  line = kListing;
  handed_on_ = true;
  handed_on_at_ = at;
}

void CountedLines::first(std::string_view line) {
  // The first line is dropped whatever it holds.
  if (ends_.saw_first(line)) return;
  if (without_returns(line) != "$ cd /") {
    findings_.warn(1, kind::kFirstLine)
        << "the first line " << Quoted{line} << " is not '$ cd /': it is dropped unread, as every"
        << " first line is";
  }
}

void CountedLines::end_run() {
  if (run_ended_) return;
  run_ended_ = true;
  end_line_ = number_;
  ends_.run_ended();
  Text said = findings_.lead();
  said << ": the run ends here";
  std::uint64_t after = 0;
  if (!source_.regular || !count_lines_from(source_.fd, source_.start + consumed_, after)) {
    said << "; what follows it is never read";
  } else if (after == 0) {
    said << ", at the last line";
  } else {
    said << "; " << after << (after == 1 ? " line after it is" : " lines after it are")
         << " never read";
  }
}
