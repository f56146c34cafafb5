// Preloaded into the executable by input_check: reads of the data file (sample2 in
// the working directory) deliver at most FAILING_READ_CHUNK bytes each and, once
// FAILING_READ_AFTER bytes have been delivered, fail with EIO, as a read does on a
// disk error or on a terminal that hung up. With FAILING_READ_ERROR=EINTR, the read
// at that point fails once with EINTR instead, as one that a signal interrupted,
// and the reads after it go on. Every other read is left alone.
// Also getrandom(2), the source of the name index's key: with FAILING_RANDOM set to
// ENOSYS (a kernel or a sandbox without it) or EAGAIN (a pool not ready yet at
// boot), every call fails so; with EINTR, the first call fails so and the later
// ones reach the kernel. With FIXED_RANDOM set, a call that would reach the kernel
// fills the buffer with the bytes 00 01 02 .. instead: a key that the test knows.
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

std::size_t setting(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtoull(text, nullptr, 10) : static_cast<std::size_t>(-1);
}

bool is_data_file(int fd) {
  struct stat data {};
  static const bool known = ::stat("sample2", &data) == 0;
  static const struct stat file = data;
  struct stat st {};
  return known && ::fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

std::size_t delivered = 0;
bool interrupted = false;  // the one EINTR has been given

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's own
extern "C" ssize_t read(int fd, void* buf, size_t count) {
  if (!is_data_file(fd)) return ::syscall(SYS_read, fd, buf, count);
  static const std::size_t after = setting("FAILING_READ_AFTER");
  static const std::size_t chunk = std::max<std::size_t>(setting("FAILING_READ_CHUNK"), 1);
  static const char* const error = std::getenv("FAILING_READ_ERROR");
  static const bool once = error != nullptr && std::strcmp(error, "EINTR") == 0;
  if (delivered >= after && !(once && interrupted)) {
    interrupted = true;
    errno = once ? EINTR : EIO;
    return -1;
  }
  std::size_t most = std::min(count, chunk);
  if (delivered < after) most = std::min(most, after - delivered);
  const ssize_t n = ::syscall(SYS_read, fd, buf, most);
  if (n > 0) delivered += static_cast<std::size_t>(n);
  return n;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's own
extern "C" ssize_t getrandom(void* buf, size_t length, unsigned int flags) {
  static const char* const setting = std::getenv("FAILING_RANDOM");
  static bool random_interrupted = false;
  if (setting != nullptr && std::strcmp(setting, "ENOSYS") == 0) {
    errno = ENOSYS;
    return -1;
  }
  if (setting != nullptr && std::strcmp(setting, "EAGAIN") == 0) {
    errno = EAGAIN;
    return -1;
  }
  if (setting != nullptr && std::strcmp(setting, "EINTR") == 0 && !random_interrupted) {
    random_interrupted = true;
    errno = EINTR;
    return -1;
  }
  if (std::getenv("FIXED_RANDOM") != nullptr) {
    auto* bytes = static_cast<unsigned char*>(buf);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i);
    return static_cast<ssize_t>(length);
  }
  return ::syscall(SYS_getrandom, buf, length, flags);
}
