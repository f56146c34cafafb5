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

void Findings::add(std::uint64_t line, std::size_t column, bool error, std::string_view message,
                   std::string_view more, std::string_view kind) {
  ++count_;
  Text(text_) << file_ << ":" << line << ":" << std::uint64_t{column}
              << (error ? ": error: " : ": warning: ") << message << more << " [" << kind << "]\n";
  if (write_each_ || text_.size() >= kFlushAt) flush();
}

void Findings::flush() {
  if (const int failure = write_bytes(STDOUT_FILENO, text_.data(), text_.size()); failure != 0) {
    give_up("cannot write the findings to standard output", "", std::strerror(failure));
  }
  text_.clear();
}

Text LineFinding::warn(std::size_t column, std::string_view kind) {
  if (active_) return more();
  start(false, column, kind);
  return Text(text_);
}

Text LineFinding::fail(std::size_t column, std::string_view kind) {
  if (active_ && error_) return more();
  if (active_) more_.insert(0, "; " + text_);
  start(true, column, kind);
  return Text(text_);
}

void LineFinding::close(std::uint64_t line) {
  if (!active_) return;
  findings_.add(line, column_, error_, text_, more_, kind_);
  active_ = false;
}

void LineFinding::start(bool error, std::size_t column, std::string_view kind) {
  if (!active_) more_.clear();
  active_ = true;
  error_ = error;
  column_ = column;
  kind_ = kind;
  text_.clear();
}

Text LineFinding::more() {
  more_.append("; ");
  return Text(more_);
}
