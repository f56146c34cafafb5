// Names by a keyed hash, knowing no tree: SipHash, the run's key, and NameTable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A SipHash key: its 16 bytes as two words, each read little-endian.
struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

// SipHash-c-d of `data` (c rounds a word, d at the end), the same on every target.
// The table uses SipHash-1-3; SipHash-2-4, the algorithm's first form, has the
// published test vectors that check both.
template <int CompressionRounds, int FinalizationRounds>
std::uint64_t siphash(const SipKey& key, std::string_view data);

// This run's key, drawn at the first call: from the system's random source or,
// without one, from the clocks and the run's addresses.
const SipKey& run_key();

// A table of names, for a caller that keeps the names itself: the children of a
// directory, the names of one listing. It stores no name, only a 4-byte value for
// each, the name's position in the caller's storage, and asks the caller for the
// name at a position through `name_of`, any callable that takes a std::uint32_t
// position and returns the name there as something a std::string_view compares
// with. name_of is called only on positions stored before the call, and only on
// one whose hash bits (below) are the name's.
//
// Open addressing with linear probing over a power of two of slots, hashed with
// SipHash-1-3 under a key (by default the run's, so that no log can choose names
// that fall in one place; the layout decides no result). Each call hashes its name
// once and probes once. The first table has kFirstSize slots; it doubles before
// one more value would make it three quarters full, so that a probe always meets
// an empty slot.
//
// Each slot holds, beside the value, the low 32 bits of its name's hash, the bits
// the slot was chosen by: a probe compares them before it reads a name, and
// doubling moves each slot by them, without reading a name or hashing again. Where
// the names live in storage of their own, a probe that read a name for every slot
// it passes would miss the cache on each; with the bits a lookup reads just the
// name it finds, unless two names share all 32 (bench/README.md has the figures).
//
// Usage, for names kept in `stored` (any storage that finds a name by position):
//   const auto name_of = [&stored](std::uint32_t position) { return stored[position]; };
//   const std::uint32_t found = table.find_or_insert(name, stored.size(), name_of);
//   if (found != NameTable::kNotFound) {
//     ... `name` is stored already, at `found` ...
//   } else {
//     stored.push_back(name);  // where the table now says it is
//   }
class NameTable {
 public:
  // A power of two, as the probe masks with it.
  static constexpr std::size_t kFirstSize = 64;
  static_assert((kFirstSize & (kFirstSize - 1)) == 0);
  // The most values a table holds: that many fill three quarters of 2^32 slots, the
  // most whose position the 32 stored hash bits give.
  static constexpr std::size_t kMost = (std::size_t{3} << 30) - 1;

  // What a lookup gives for a name the table does not hold: a value that no
  // position takes, as positions stay below kMost.
  static constexpr std::uint32_t kNotFound = 0xFFFFFFFF;
  static_assert(kMost < kNotFound);

  // Hashed under the run's key.
  NameTable() : NameTable(run_key()) {}
  // Hashed under `key`, so that a test knows the layout.
  explicit NameTable(const SipKey& key) : key_(key) {}

  // The position of `name`, or kNotFound when the table has no such name.
  template <typename NameOf>
  std::uint32_t find(std::string_view name, const NameOf& name_of) const {
    if (count_ == 0) return kNotFound;
    return position_in(slots_[slot_of(siphash<1, 3>(key_, name), name, name_of)]);
  }

  // The position of `name`, already in the table; or kNotFound, when it was not
  // and is now stored at `position`. A table of kMost values, or a position of
  // kMost or more, stores nothing and only finds.
  template <typename NameOf>
  std::uint32_t find_or_insert(std::string_view name, std::size_t position, const NameOf& name_of) {
    if (count_ >= kMost || position >= kMost) return find(name, name_of);
    if (4 * (std::uint64_t{count_} + 1) >= 3 * std::uint64_t{slots_.size()}) grow();
    const std::uint64_t hash = siphash<1, 3>(key_, name);
    Slot& slot = slots_[slot_of(hash, name, name_of)];
    if (slot.value != kEmpty) return position_in(slot);
    slot = Slot{static_cast<std::uint32_t>(position + 1), static_cast<std::uint32_t>(hash)};
    ++count_;
    return kNotFound;
  }

  // Forgets every name; memory beyond the first size is given back.
  void clear();

  // How many names the table holds.
  std::size_t size() const { return count_; }

  // The layout, for tests: how many slots, and the position in one (kNotFound when
  // empty).
  std::size_t slot_count() const { return slots_.size(); }
  std::uint32_t position_at(std::size_t slot) const { return position_in(slots_[slot]); }

 private:
  // A slot's value is its position + 1, so that a table of zeros is empty and an
  // empty slot's position is kNotFound, without a test.
  static constexpr std::uint32_t kEmpty = 0;
  static_assert(kEmpty - 1 == kNotFound);
  struct Slot {
    std::uint32_t value;  // kEmpty, or position + 1
    std::uint32_t hash;   // the low 32 bits of the name's hash
  };

  static std::uint32_t position_in(const Slot& slot) { return slot.value - 1; }

  // The one probe: from the slot that `hash` picks, one slot on at a time, the
  // first that is empty or that `matches`.
  template <typename Matches>
  std::size_t probe(std::uint64_t hash, const Matches& matches) const {
    const std::size_t mask = slots_.size() - 1;
    for (auto at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
      if (slots_[at].value == kEmpty || matches(slots_[at])) return at;
    }
  }

  // The slot that holds `name`, or the empty one where it would go.
  template <typename NameOf>
  std::size_t slot_of(std::uint64_t hash, std::string_view name, const NameOf& name_of) const {
    const auto bits = static_cast<std::uint32_t>(hash);
    return probe(hash, [&](const Slot& slot) {
      return slot.hash == bits && std::string_view(name_of(position_in(slot))) == name;
    });
  }

  // The first table, or one of twice the slots with every value moved over.
  void grow();

  std::vector<Slot> slots_;  // none until the first value
  std::size_t count_ = 0;
  SipKey key_;
};
