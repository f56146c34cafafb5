/*
 * Ends a line's finding by formatting it into a buffer, which goes to standard output in bulk or
 * line by line, and exits the process when a write fails.
 */
#include "findings.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "line_output.h"

void give_up(std::string_view what, std::string_view name, const char* reason) {
  std::string message = "check-log: ";
  message.append(what).append(name);
  if (reason != nullptr) message.append(": ").append(reason);
  message += '\n';
  static_cast<void>(write_bytes(STDERR_FILENO, message.data(), message.size()));
  std::exit(kCannotCheck);
}

void Findings::close(std::uint64_t line) {
  column_kept_ = false;
  if (!active_) return;
  active_ = false;
  // Lines said by an earlier reading drop out before the count, while a quiet finding is counted
  // first, so count() still tells of it.
  if (line <= said_through_) return;
  ++count_;
  if (quiet_) return;
  Text(out_) << file_ << ":" << line << ":" << std::uint64_t{column_}
             << (error_ ? ": error: " : ": warning: ") << text_ << more_ << " [" << kind_ << "]\n";
  if (write_each_ || out_.size() >= kFlushAt) flush();
}

void Findings::flush() {
  if (const int failure = write_bytes(STDOUT_FILENO, out_.data(), out_.size()); failure != 0) {
    give_up("cannot write the findings to standard output", "", std::strerror(failure));
  }
  out_.clear();
}
