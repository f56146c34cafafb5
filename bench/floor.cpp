// The floor of a run: replays a captured trace to standard output with one
// write(2) per line, the least that flushing every line can cost; with --bulk,
// in large writes instead, for reference.
//
// usage: floor [--bulk] TRACE_FILE

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

bool write_all(const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(STDOUT_FILENO, p, n);
    if (w < 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool bulk = argc == 3 && std::strcmp(argv[1], "--bulk") == 0;
  if (argc != 2 && !bulk) {
    std::fprintf(stderr, "usage: floor [--bulk] TRACE_FILE\n");
    return 2;
  }
  // The whole trace is read up front in one piece, so the timing is that of the writes.
  std::ifstream in(argv[argc - 1], std::ios::binary | std::ios::ate);
  if (!in) return 1;
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return 1;
  constexpr std::size_t kChunk = 1 << 20;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end;
    if (bulk) {
      end = std::min(text.size(), at + kChunk);
    } else {
      const std::size_t nl = text.find('\n', at);
      end = nl == std::string::npos ? text.size() : nl + 1;
    }
    if (!write_all(text.data() + at, end - at)) return 1;
    at = end;
  }
  return 0;
}
