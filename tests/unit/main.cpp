// The unit tests' entry point: the framework with a report stream of its own.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ostream>
#include <streambuf>

namespace {

// The framework's report goes to standard output's descriptor through a stream of
// its own, unbuffered, so that no capture of std::cout takes it in and a forked
// child holds none of it.
struct ReportBuf : std::streambuf {
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      const ssize_t w = write(STDOUT_FILENO, s + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += w;
    }
    return done;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ReportBuf report_buf;
  std::ostream report(&report_buf);
  doctest::Context context(argc, argv);
  context.setCout(&report);
  return context.run();
}
