// Standard output and standard error as this program writes them: every byte is
// written in full or its failure is handled, here and nowhere else.
#include "line_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string_view>
#include <type_traits>

// Present only in coverage builds, which link it in on purpose: the counters of a
// process that ends with _exit are otherwise lost.
extern "C" void __gcov_dump() __attribute__((weak));  // NOLINT(bugprone-reserved-identifier)

namespace {

// After a write that failed: 0 when it is to be tried again (it was interrupted,
// or the descriptor would block and now takes more), otherwise the errno.
int retry_after_failure(int fd) {
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
    return 0;
  }
  return errno == EINTR ? 0 : errno;
}

// Completes the write of `size` bytes whose first write(2) returned `written`:
// writes the rest after a short or interrupted write, and waits until a descriptor
// that would block takes more. Returns 0 when every byte was written, otherwise
// the errno of the failure.
int finish_write(int fd, const char* data, std::size_t size, ssize_t written) {
  for (;;) {
    if (written >= 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      if (size == 0) return 0;
    } else if (const int failure = retry_after_failure(fd); failure != 0) {
      return failure;
    }
    written = ::write(fd, data, size);
  }
}

// Writes all the bytes of `parts`, in one writev(2) unless it is cut short, and the
// rest as finish_write does. Returns 0, or the errno of the failure.
int write_all(int fd, const std::string_view* parts, std::size_t count) {
  iovec pieces[kMostLineParts + 1];
  std::size_t pieces_left = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (parts[i].empty()) continue;
    // writev(2) only reads through the pointer.
    pieces[pieces_left++] = iovec{const_cast<char*>(parts[i].data()), parts[i].size()};
  }
  iovec* next = pieces;
  while (pieces_left > 1) {
    const ssize_t written = ::writev(fd, next, static_cast<int>(pieces_left));
    if (written < 0) {
      if (const int failure = retry_after_failure(fd); failure != 0) return failure;
      continue;
    }
    auto done = static_cast<std::size_t>(written);
    for (; pieces_left > 0 && done >= next->iov_len; ++next, --pieces_left) done -= next->iov_len;
    if (pieces_left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  if (pieces_left == 0) return 0;
  const char* const data = static_cast<const char*>(next->iov_base);
  return finish_write(fd, data, next->iov_len, ::write(fd, data, next->iov_len));
}

[[noreturn]] void stop_tracing(const char* reason);

// The reason given when standard output's stream was already in a failed state.
constexpr const char* kStreamFailed = "the stream had failed";

// The buffer of std::cout or std::cerr. The framework's own lines pass through
// it too, so they wait out a descriptor that would block and fail under the
// same policy as the trace lines. It keeps no put area: every byte reaches it
// through overflow or xsputn, so a line written through it finds at once whether
// anything is held before it. Never destroyed: the streams are flushed at exit.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) {}

  // Writes what the buffer holds, then the parts given, in one write: text held
  // before a line (a line written to the stream without a flush, the framework's
  // own) never leaves in a write of its own, looking like a line that was flushed.
  bool write_through(const std::string_view* parts, std::size_t count) {
    std::string_view all[kMostLineParts + 1];
    std::size_t n = 0;
    all[n++] = std::string_view(space_, held_);
    held_ = 0;  // not tried again if the write fails
    for (std::size_t i = 0; i < count; ++i) all[n++] = parts[i];
    return send(all, n);
  }

  // How many bytes it holds, for the test of the common case in write_line.
  const std::size_t* held() const { return &held_; }

  // For a descriptor that is not this program's: every write fails, none is tried.
  void disown() { owned_ = false; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (held_ == kSpace && !drain()) return traits_type::eof();
    space_[held_++] = traits_type::to_char_type(c);
    return c;
  }

  std::streamsize xsputn(const char* data, std::streamsize size) override {
    const auto n = static_cast<std::size_t>(size);
    if (n <= kSpace - held_) {
      std::memcpy(space_ + held_, data, n);
      held_ += n;
      return size;
    }
    const std::string_view text(data, n);
    return write_through(&text, 1) ? size : 0;
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  // Empties the buffer before writing it, so that a failed write is not tried again.
  bool drain() { return write_through(nullptr, 0); }

  // A failure on standard output ends the process; one on standard error is let go.
  bool send(const std::string_view* parts, std::size_t count) {
    const int failure = owned_ ? write_all(fd_, parts, count) : EBADF;
    if (failure == 0) return true;
    if (fd_ == STDOUT_FILENO) stop_tracing(std::strerror(failure));
    return false;
  }

  static constexpr std::size_t kSpace = 4096;
  const int fd_;
  std::size_t held_ = 0;  // the first held_ bytes of space_ are still to be written
  bool owned_ = true;
  char space_[kSpace];
};

DescriptorBuffer* const stdout_buffer = new DescriptorBuffer(STDOUT_FILENO);
DescriptorBuffer* const stderr_buffer = new DescriptorBuffer(STDERR_FILENO);

// The trace is the product: once a byte of it is lost, the run cannot pass. Writes
// what standard error holds and then the reason, and ends the process with status
// 1 at once, without flushing standard output, so nothing more is attempted there.
[[noreturn]] void stop_tracing(const char* reason) {
  char message[256];
  const int length = std::snprintf(message, sizeof message,
                                   "cannot write the trace to standard output: %s\n", reason);
  if (length > 0) {
    // After what standard error still holds; nothing more can be done if it fails too.
    const std::string_view text(message,
                                std::min(static_cast<std::size_t>(length), sizeof message - 1));
    stderr_buffer->write_through(&text, 1);
  }
  if (__gcov_dump != nullptr) __gcov_dump();
  _exit(1);
}

// Runs at exit, after the framework's closing report and before the library's own
// flush of std::cout, which sends what the buffer still holds and stops the run if
// that fails. A std::cout whose state was set to failed wrote nothing since (the
// framework's report among it) without a write failing: that fails the run too.
void finish_standard_output() {
  if (std::cout.rdbuf() == stdout_buffer && !std::cout.good()) stop_tracing(kStreamFailed);
}

// A closed standard descriptor is held by the read end of a pipe whose write end is
// closed, which needs no file system: writes to it fail (EBADF) as on a closed one,
// and no file opened later, such as the data file or a report file, can take its
// number and receive output meant for the stream. False when even a pipe cannot
// be had (no descriptor left).
bool hold_if_closed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return true;
  int ends[2];
  if (::pipe(ends) != 0) return false;
  ::close(ends[1]);
  if (ends[0] == fd) return true;
  const bool held = ::dup2(ends[0], fd) == fd;
  ::close(ends[0]);
  return held;
}

const bool streams_ready = [] {
  // Standard error that cannot be held is never written, as its number may come
  // to name a file; standard output that cannot be held ends the run before a
  // byte of the trace could land in such a file.
  if (!hold_if_closed(STDERR_FILENO)) stderr_buffer->disown();
  if (!hold_if_closed(STDOUT_FILENO)) stop_tracing(std::strerror(EBADF));
  std::cout.rdbuf(stdout_buffer);
  std::cerr.rdbuf(stderr_buffer);
  standard_output.held = stdout_buffer->held();
  standard_output.buffer = stdout_buffer;
  std::atexit(finish_standard_output);
  return true;
}();

}  // namespace

int write_bytes(int fd, const char* data, std::size_t size) {
  return finish_write(fd, data, size, 0);
}

// Every line but those of the common case, which write_line writes itself.
void flush_line(std::ostream& out, const std::string_view* parts, std::size_t count) {
  std::streambuf* const buf = out.rdbuf();
  if (buf == stdout_buffer) {
    if (!out.good()) stop_tracing(kStreamFailed);
    if (std::ostream* tied = out.tie()) tied->flush();
    stdout_buffer->write_through(parts, count);  // returns only on success
    return;
  }
  // A stream in a failed state writes nothing and keeps its state, as write() does.
  if (!out.good()) return;
  if (std::ostream* tied = out.tie()) tied->flush();
  bool ok;
  if (buf == stderr_buffer) {
    ok = stderr_buffer->write_through(parts, count);
  } else {
    ok = true;
    for (std::size_t i = 0; ok && i < count; ++i) {
      const auto n = static_cast<std::streamsize>(parts[i].size());
      ok = buf->sputn(parts[i].data(), n) == n;
    }
    ok = ok && buf->pubsync() != -1;
  }
  if (!ok) out.setstate(std::ios_base::badbit);
}

// ssize_t as the header can name it, so that the result passes through unchanged
// and the call can end in write(2) itself.
static_assert(std::is_same_v<ssize_t, std::ptrdiff_t>);

std::ptrdiff_t write_standard_output(const char* data, std::size_t size) {
  return ::write(STDOUT_FILENO, data, size);
}

void finish_standard_output_line(const char* data, std::size_t size, std::ptrdiff_t written) {
  const int failure = finish_write(STDOUT_FILENO, data, size, written);
  if (failure != 0) stop_tracing(std::strerror(failure));
}
