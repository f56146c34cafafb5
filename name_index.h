// Finding a directory's children by name: the index, and the keyed hash it rests on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

struct Dir;

// A SipHash key: its 16 bytes as two words, each read little-endian.
struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

// SipHash-c-d of `data` (c rounds a word, d at the end), the same on every target.
// The index uses SipHash-1-3; SipHash-2-4, the algorithm's first form, has the
// published test vectors that check both.
template <int CompressionRounds, int FinalizationRounds>
std::uint64_t siphash(const SipKey& key, std::string_view data);

// This run's key, drawn at the first call: from the system's random source or,
// without one, from the clocks and the run's addresses.
const SipKey& run_key();

// The first child of `dir` named exactly `name`, searched one by one; null when
// there is none.
Dir* first_child_named(const Dir* dir, std::string_view name);

// Finds children by name in directories with many of them, with the result of
// first_child_named. Valid while one tree is being read and nothing else changes
// it: its nodes are never freed or renamed, and children are only ever appended.
// Each directory's index is a flat table of 4-byte positions in its `subdirs`,
// hashed by name and at least three eighths full once it has doubled: at most
// 32/3 bytes a child, beside one map entry a directory. The hash is keyed, by
// default by a key drawn at random once a run, so that no log can choose names
// that fall in one place of the table; the layout decides no result. Worth
// building only where it serves many lookups: one lookup costs less searched
// one by one.
struct NameIndex {
  struct Children {
    std::vector<std::uint32_t> slots;  // a power of two of them; 0 is empty, else position + 1
    std::size_t indexed = 0;           // how many of the directory's children are in `slots`
  };
  std::unordered_map<const Dir*, Children> dirs;
  // Unset: the run's key, drawn when the first table is built. Set: this key, so
  // that a test knows the layout.
  std::optional<SipKey> key;

  NameIndex() = default;
  explicit NameIndex(const SipKey& fixed) : key(fixed) {}
};

// Directories with at least this many children are searched through the index.
constexpr std::size_t kIndexFrom = 32;

// The first child of `dir` named exactly `name`, or null; takes the children that
// were appended since the last call into the index first.
Dir* find_child(NameIndex& index, Dir* dir, std::string_view name);
