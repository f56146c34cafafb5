/*
 * Finds a listing's entries by name and avoids hashing long names where it can. A long name that
 * is alone in its length is reached through long_lengths_ and compared directly; once another long
 * name of that length is offered, they go through table_. The bytes of a name are kept right
 * behind its size.
 */
#include "listing_names.h"

const ListingNames::Entry* ListingNames::find(std::string_view name) const {
  if (name.size() >= kLong) {
    const auto first = long_lengths_.find(name.size());
    if (first == long_lengths_.end()) return nullptr;
    if (first->second != kHashed) {
      const Entry& e = entries_[first->second - 1];
      return std::string_view(e.name, e.length) == name ? &e : nullptr;
    }
  }
  const std::uint32_t found = table_.find(name, NameOf{&entries_});
  return found == NameTable::kNotFound ? nullptr : &entries_[found];
}

const ListingNames::Entry* ListingNames::find_or_add(std::string_view name, std::uint64_t line,
                                                     bool is_dir, std::uint32_t size) {
  // Past these limits nothing is added, so null then means only that the name is not held.
  if (entries_.size() >= NameTable::kMost || name.size() > kMostLength ||
      line - start_ > kMostOffset) {
    return find(name);
  }
  const auto position = static_cast<std::uint32_t>(entries_.size());
  if (name.size() >= kLong) {
    std::uint32_t& first = long_lengths_[name.size()];
    if (first == 0) {
      first = position + 1;  // the only name of its length: no other equals it
      add(name, line, is_dir, size);
      return nullptr;
    }
    if (first != kHashed) {
      // The first name enters the table only now, so that the lookup below finds a repeat of it.
      table_.find_or_insert(NameOf{&entries_}(first - 1), first - 1, NameOf{&entries_});
      first = kHashed;
    }
  }
  const std::size_t held = table_.size();
  const std::uint32_t found = table_.find_or_insert(name, position, NameOf{&entries_});
  if (found != NameTable::kNotFound) return &entries_[found];
  // If the table did not grow, it did not take the name, and an entry added here could not be
  // found.
  if (table_.size() > held) add(name, line, is_dir, size);
  return nullptr;
}

const char* ListingNames::keep(std::string_view name, std::uint32_t size) {
  const std::size_t length = sizeof size + name.size();
  char* at = nullptr;
  // A large name gets its own allocation and leaves used_ alone, so the current block goes on
  // filling.
  if (name.size() > kBlock / 4) {
    large_.push_back(std::unique_ptr<char[]>(new char[length]));  // not zeroed: written at once
    at = large_.back().get();
  } else {
    if (blocks_.empty() || used_ + length > kBlock) {
      blocks_.push_back(std::unique_ptr<char[]>(new char[kBlock]));
      used_ = 0;
    }
    at = blocks_.back().get() + used_;
    used_ += length;
  }
  std::memcpy(at, &size, sizeof size);
  name.copy(at + sizeof size, name.size());
  return at + sizeof size;
}
