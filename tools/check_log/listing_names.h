// The names of the listing being read, each with the line that gave it first:
// what tells a name given twice, and the file that a cd just after it met.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "name_table.h"

// One listing is enough: entries reach a directory only through its listings, and
// a listing that repeats one is reported as a whole. Hashed under the run's key,
// as the name index is, so that no log can choose names that fall in one place.
class ListingNames {
 public:
  // 16 bytes: a listing can hold as many entries as the log has lines.
  struct Entry {
    // A file's: a copy in `blocks_` or `large_`, after its size; a directory's: its node's.
    const char* name;
    std::uint32_t length;
    std::uint32_t offset : 31;  // its line, counted from the listing's command line
    std::uint32_t is_dir : 1;
  };

  std::uint64_t line_of(const Entry& entry) const { return start_ + entry.offset; }
  // The size a file's entry gives; 0 for a directory's.
  static std::uint32_t size_of(const Entry& entry) {
    std::uint32_t size = 0;
    if (entry.is_dir == 0) std::memcpy(&size, entry.name - sizeof size, sizeof size);
    return size;
  }

  // Forgets every entry, for the listing whose command is on line `start`.
  void clear(std::uint64_t start) {
    start_ = start;
    // A large listing's room is given back, as the table's is.
    if (entries_.capacity() > NameTable::kFirstSize) {
      std::vector<Entry>().swap(entries_);
    } else {
      entries_.clear();
    }
    table_.clear();
    long_lengths_.clear();
    blocks_.resize(std::min<std::size_t>(blocks_.size(), 1));
    large_.clear();
    used_ = 0;
  }

  // The entry of that name, or null.
  const Entry* find(std::string_view name) const;

  // The entry of that name if there is one; else adds it, with the line that gave
  // it, and returns null. A directory's name is its node's, which outlives the
  // listing: it is not copied. A name past what an entry holds is not added.
  const Entry* find_or_add(std::string_view name, std::uint64_t line, bool is_dir,
                           std::uint32_t size);

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  // Hashing is most of what a long name costs (a name can be as long as the log):
  // one this long is hashed only once another of its length comes, as only that
  // one can equal it.
  static constexpr std::size_t kLong = 1024;
  static constexpr std::uint32_t kHashed = 0xFFFFFFFF;  // in long_lengths_: in the table
  static constexpr std::size_t kMostLength = 0xFFFFFFFF;
  static constexpr std::uint64_t kMostOffset = 0x7FFFFFFF;

  struct NameOf {
    const std::vector<Entry>* entries;
    std::string_view operator()(std::uint32_t position) const {
      const Entry& e = (*entries)[position];
      return std::string_view(e.name, e.length);
    }
  };

  void add(std::string_view name, std::uint64_t line, bool is_dir, std::uint32_t size) {
    entries_.push_back(Entry{is_dir ? name.data() : keep(name, size),
                             static_cast<std::uint32_t>(name.size()),
                             static_cast<std::uint32_t>(line - start_), is_dir ? 1U : 0U});
  }
  // A copy of a file's name, which lives in the line buffer only until the next
  // line, after its size; returns where the name starts.
  const char* keep(std::string_view name, std::uint32_t size);

  NameTable table_;
  // Each length of long names given: the position + 1 of the one name of that
  // length not hashed yet, or kHashed once the names of that length are in table_.
  std::unordered_map<std::size_t, std::uint32_t> long_lengths_;
  std::vector<Entry> entries_;
  std::uint64_t start_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> large_;
  std::size_t used_ = 0;
};
