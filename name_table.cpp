// SipHash, the drawing of the run's key, and NameTable's clearing and doubling.
#include "name_table.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Eight bytes as a little-endian word, whatever the target's byte order (compilers
// make this one load where the order is little-endian already).
std::uint64_t load_word(const unsigned char* bytes) {
  return static_cast<std::uint64_t>(bytes[0]) | static_cast<std::uint64_t>(bytes[1]) << 8 |
         static_cast<std::uint64_t>(bytes[2]) << 16 | static_cast<std::uint64_t>(bytes[3]) << 24 |
         static_cast<std::uint64_t>(bytes[4]) << 32 | static_cast<std::uint64_t>(bytes[5]) << 40 |
         static_cast<std::uint64_t>(bytes[6]) << 48 | static_cast<std::uint64_t>(bytes[7]) << 56;
}

// The first `count` bytes (fewer than 8) as a little-endian word.
std::uint64_t load_part(const unsigned char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = count; i-- > 0;) word = (word << 8) | bytes[i];
  return word;
}

constexpr std::uint64_t rotate_left(std::uint64_t word, int bits) {
  return (word << bits) | (word >> (64 - bits));
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v2 += v3;
    v1 = rotate_left(v1, 13);
    v3 = rotate_left(v3, 16);
    v1 ^= v0;
    v3 ^= v2;
    v0 = rotate_left(v0, 32);
    v2 += v1;
    v0 += v3;
    v1 = rotate_left(v1, 17);
    v3 = rotate_left(v3, 21);
    v1 ^= v2;
    v3 ^= v0;
    v2 = rotate_left(v2, 32);
  }

  template <int Rounds>
  void absorb(std::uint64_t word) {
    v3 ^= word;
    for (int i = 0; i < Rounds; ++i) round();
    v0 ^= word;
  }
};

}  // namespace

template <int CompressionRounds, int FinalizationRounds>
std::uint64_t siphash(const SipKey& key, std::string_view data) {
  // The algorithm's starting state: "somepseudorandomlygeneratedbytes", under the key.
  SipState s{key.k0 ^ 0x736f6d6570736575, key.k1 ^ 0x646f72616e646f6d, key.k0 ^ 0x6c7967656e657261,
             key.k1 ^ 0x7465646279746573};
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t whole = data.size() - data.size() % 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    s.absorb<CompressionRounds>(load_word(bytes + at));
  }
  // The last 0-7 bytes, with the length modulo 256 in the top byte.
  const std::uint64_t last = (static_cast<std::uint64_t>(data.size()) << 56) |
                             load_part(bytes + whole, data.size() - whole);
  s.absorb<CompressionRounds>(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < FinalizationRounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

template std::uint64_t siphash<1, 3>(const SipKey&, std::string_view);
template std::uint64_t siphash<2, 4>(const SipKey&, std::string_view);

namespace {

// A key from the system's random source, which never blocks with GRND_NONBLOCK.
// Where there is none (a kernel or a sandbox without getrandom, or a pool not yet
// ready at boot), the clocks and this run's addresses, which the system places at
// random, hashed: harder to guess from outside than a fixed key, and the key only
// ever decides the layout, never a result.
SipKey draw_key() {
  const int saved_errno = errno;
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, GRND_NONBLOCK);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  errno = saved_errno;
  if (got == sizeof bytes) return {load_word(bytes), load_word(bytes + 8)};
  const auto nanoseconds = [](clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(now.tv_nsec);
  };
  const std::uint64_t local = 0;
  const std::uint64_t parts[] = {nanoseconds(CLOCK_REALTIME), nanoseconds(CLOCK_MONOTONIC),
                                 static_cast<std::uint64_t>(getpid()),
                                 reinterpret_cast<std::uintptr_t>(&local),
                                 reinterpret_cast<std::uintptr_t>(&errno)};
  const std::string_view seed(reinterpret_cast<const char*>(parts), sizeof parts);
  // Any two different fixed keys: what is unknown from outside is the seed.
  constexpr SipKey kFirstHalf{0, 1};
  constexpr SipKey kSecondHalf{0, 2};
  return {siphash<2, 4>(kFirstHalf, seed), siphash<2, 4>(kSecondHalf, seed)};
}

}  // namespace

// Drawn on the first table built, so that a log without a large directory draws none.
const SipKey& run_key() {
  static const SipKey key = draw_key();
  return key;
}

void NameTable::clear() {
  if (slots_.size() > kFirstSize) {
    std::vector<Slot>(kFirstSize, Slot{kEmpty, 0}).swap(slots_);
  } else {
    std::fill(slots_.begin(), slots_.end(), Slot{kEmpty, 0});
  }
  count_ = 0;
}

void NameTable::grow() {
  std::vector<Slot> old(slots_.empty() ? kFirstSize : 2 * slots_.size(), Slot{kEmpty, 0});
  old.swap(slots_);
  // The stored bits are the low 32 of the hash, all that a mask of up to 2^32
  // slots takes: each value goes where hashing its name again would put it.
  // The names are all different, so none matches.
  const auto never = [](const Slot&) { return false; };
  for (const Slot& slot : old) {
    if (slot.value != kEmpty) slots_[probe(slot.hash, never)] = slot;
  }
}
