#include "log_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <limits>
#include <new>

LineReader::LineReader(std::istream& stream, std::size_t block)
    : in(stream), capacity(block > 0 ? block : 1) {
  bytes = static_cast<char*>(std::malloc(capacity));
  if (bytes == nullptr) throw std::bad_alloc();
}

LineReader::~LineReader() { std::free(bytes); }

bool LineReader::next_slowly(std::string_view& line) {
  while (!at_end) {
    fill();
    if (take_line(line)) return true;
  }
  // What is left is a last line without its line feed, if anything is.
  const std::size_t held = end - begin;
  if (held == 0) return false;
  line = std::string_view(bytes + begin, held);
  begin = searched = end;
  return true;
}

void LineReader::fill() {
  // What is left of the block is a line without its end yet: it moves to the start,
  // and the block grows when that line fills it.
  const std::size_t held = end - begin;
  if (begin > 0) {
    std::memmove(bytes, bytes + begin, held);
    searched -= begin;
    begin = 0;
    end = held;
  }
  if (end == capacity) {
    // Doubling past the largest size would wrap, on a 32-bit target to 0 at 2^31,
    // and realloc to 0 bytes frees the block: that fails as an allocation does.
    if (capacity > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
    void* const grown = std::realloc(bytes, 2 * capacity);
    if (grown == nullptr) throw std::bad_alloc();
    bytes = static_cast<char*>(grown);
    capacity *= 2;
  }
  // One fill of the stream's buffer at a time, as std::getline takes it: peek()
  // waits for at most one read of the source, and readsome() takes what that read
  // gave without asking for more. So a line of a pipe is handled as soon as its line
  // feed arrives, and a read that fails cannot take the bytes before it along.
  // Through the stream, whose sentry turns a read error of its buffer into badbit
  // and whose end of file is final: a terminal or a growing file that has more
  // after its end is not read again.
  using Traits = std::istream::traits_type;
  if (Traits::eq_int_type(in.peek(), Traits::eof())) {
    at_end = true;
    // A failed read is an end too, but the line it cut is not a line, as for
    // std::getline: nothing held is returned, not even a command line whose line
    // feed had yet to come.
    if (in.bad()) begin = searched = end;
    return;
  }
  char* const room = bytes + end;
  std::streamsize got = in.readsome(room, static_cast<std::streamsize>(capacity - end));
  // A stream buffer without a get area shows nothing held: take the byte peek() saw.
  if (got == 0 && in.get(*room)) got = 1;
  end += static_cast<std::size_t>(got);
}

LogFile::Buffer::Buffer(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY)) {}

LogFile::Buffer::~Buffer() {
  if (fd >= 0) ::close(fd);
}

LogFile::Buffer::int_type LogFile::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd < 0) return traits_type::eof();
  ssize_t got;
  for (;;) {
    got = ::read(fd, space, sizeof space);
    if (got >= 0) break;
    if (errno == EINTR) continue;
    // A descriptor that would block (standard input set non-blocking by another
    // program) is waited on, as writes are.
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) break;
  }
  if (got < 0) {
    // Nothing more is read, as after the end: the stream's sentry turns this
    // into its badbit, on every standard library.
    failure = errno;
    ::close(fd);
    fd = -1;
    throw std::ios_base::failure(std::strerror(failure));
  }
  if (got == 0) return traits_type::eof();
  setg(space, space, space + got);
  return traits_type::to_int_type(*gptr());
}

std::string_view dir_line_name(std::string_view line) {
  // The standard string's own exception, message included, for a line too short
  // (std::string_view's would name itself).
  if (!dir_line_has_name(line)) static_cast<void>(std::string(line).substr(kDirNameStart));
  return line.substr(kDirNameStart);
}

namespace {

// Inlined into both readers, so that parse_file_line computes only what it returns.
[[gnu::always_inline]] inline FileLineReading read_fields(std::string_view line) {
  // The decimal extraction of an unsigned integer: an optional sign, then digits;
  // no digits gives 0, too many gives the largest value, and both fail the
  // stream, so no name is read. A minus sign negates modulo 2^32.
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::size_t end = line.size();
  std::size_t pos = word_start(line, 0);
  const std::size_t size_start = pos;
  if (pos == end) return {{0, {}}, SizeReading::kNothing, false, pos, pos, pos};
  const bool negative = line[pos] == '-';
  if (negative || line[pos] == '+') ++pos;
  const std::size_t digits_start = pos;
  std::uint64_t wide = 0;  // stops growing once it is past kMax
  for (; pos < end; ++pos) {
    const auto digit = static_cast<unsigned char>(line[pos] - '0');
    if (digit > 9) break;
    if (wide <= kMax) wide = wide * 10 + digit;
  }
  if (pos == digits_start) return {{0, {}}, SizeReading::kNoDigits, negative, size_start, pos, pos};
  if (wide > kMax) return {{kMax, {}}, SizeReading::kTooLarge, negative, size_start, pos, pos};
  auto value = static_cast<std::uint32_t>(wide);
  if (negative) value = 0U - value;
  // The name: the next word, as WordReader::next reads it; none at the end of the line.
  const std::size_t name_start = word_start(line, pos);
  const std::size_t name_end = word_end(line, name_start);
  return {{value, line.substr(name_start, name_end - name_start)},
          SizeReading::kNumber,
          negative,
          size_start,
          pos,
          name_end};
}

}  // namespace

FileLineReading read_file_line(std::string_view line) { return read_fields(line); }

FileLine parse_file_line(std::string_view line) { return read_fields(line).file; }
