// Preloaded into the executable by fault_check: write(2) and writev(2) to standard
// output take fewer bytes than they are given, as a pipe, a socket or a signal can
// make them do. Settings, from the environment:
// - SHORT_WRITE_MOST: a call takes at most this many bytes;
// - SHORT_WRITE_CUTS: offsets of the output, separated by commas: a call that would
//   write past one stops there, so a cut can fall inside any piece of a writev;
// - SHORT_WRITE_ERROR: EINTR or EAGAIN: the call after each short one fails with it,
//   as an interrupted write or a full non-blocking descriptor does.
// Every other descriptor is left alone.
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Settings {
  std::size_t most = static_cast<std::size_t>(-1);
  std::vector<std::size_t> cuts;  // ascending
  int error = 0;                  // 0: none
};

const Settings& settings() {
  static const Settings read = [] {
    Settings s;
    if (const char* most = std::getenv("SHORT_WRITE_MOST"))
      s.most = std::max<std::size_t>(std::strtoull(most, nullptr, 10), 1);
    if (const char* cuts = std::getenv("SHORT_WRITE_CUTS")) {
      for (const char* at = cuts; *at != '\0';) {
        char* end = nullptr;
        s.cuts.push_back(std::strtoull(at, &end, 10));
        at = *end == ',' ? end + 1 : end + std::strlen(end);
      }
      std::sort(s.cuts.begin(), s.cuts.end());
    }
    if (const char* error = std::getenv("SHORT_WRITE_ERROR")) {
      if (std::strcmp(error, "EINTR") == 0) s.error = EINTR;
      if (std::strcmp(error, "EAGAIN") == 0) s.error = EAGAIN;
    }
    return s;
  }();
  return read;
}

std::size_t written = 0;   // bytes of standard output so far
bool fail_next = false;    // the last call was short
std::size_t next_cut = 0;  // index of the first cut not yet passed

// How many of `count` bytes the next call may take; -1 when it is to fail.
ssize_t allowance(std::size_t count) {
  const Settings& s = settings();
  if (fail_next && s.error != 0) {
    fail_next = false;
    errno = s.error;
    return -1;
  }
  while (next_cut < s.cuts.size() && s.cuts[next_cut] <= written) ++next_cut;
  std::size_t allowed = std::min(count, s.most);
  if (next_cut < s.cuts.size()) allowed = std::min(allowed, s.cuts[next_cut] - written);
  return static_cast<ssize_t>(allowed);
}

ssize_t taken(ssize_t n, std::size_t count) {
  if (n > 0) {
    written += static_cast<std::size_t>(n);
    fail_next = static_cast<std::size_t>(n) < count;
  }
  return n;
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's own
extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  if (fd != STDOUT_FILENO || count == 0) return ::syscall(SYS_write, fd, buf, count);
  const ssize_t allowed = allowance(count);
  if (allowed < 0) return -1;
  return taken(::syscall(SYS_write, fd, buf, static_cast<std::size_t>(allowed)), count);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's own
extern "C" ssize_t writev(int fd, const iovec* iov, int iovcnt) {
  std::size_t count = 0;
  for (int i = 0; i < iovcnt; ++i) count += iov[i].iov_len;
  if (fd != STDOUT_FILENO || count == 0) return ::syscall(SYS_writev, fd, iov, iovcnt);
  const ssize_t allowed = allowance(count);
  if (allowed < 0) return -1;
  // The pieces as far as the allowance reaches, the last of them cut.
  std::vector<iovec> pieces;
  std::size_t left = static_cast<std::size_t>(allowed);
  for (int i = 0; i < iovcnt && left > 0; ++i) {
    const std::size_t n = std::min(left, iov[i].iov_len);
    pieces.push_back(iovec{iov[i].iov_base, n});
    left -= n;
  }
  return taken(::syscall(SYS_writev, fd, pieces.data(), static_cast<int>(pieces.size())), count);
}
