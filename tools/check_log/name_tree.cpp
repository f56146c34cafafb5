/*
 * Looks for the directory that a name may have meant where it is a path, lacks white space at its
 * end or is mistyped, and remembers where each directory was first listed. walk(), find_padded()
 * and nearest() only search the tree; nearest() also draws on edits_left_, a budget shared by its
 * calls. listed() and listing_of() share an open-addressed table of nodes, probed through
 * slot_of(), with the fuller record of a listing in held_ where the caller asks for it.
 */
#include "name_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Names as long as this at most, and directories of as many children at most, are
// weighed for a typo: the weighing costs their product.
constexpr std::size_t kMostTypoLength = 64;
constexpr std::size_t kMostTypoChildren = 1024;

// std::tolower is undefined for a negative char, which a byte above 127 can be, hence the cast.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The edits from `a` to `b` (in, out, changed, two neighbours swapped), the letters
// compared without case and one more where their case differs; above `most`, any
// number above it.
std::size_t edits(std::string_view a, std::string_view b, std::size_t most) {
  // The table below ignores case and would find 0 edits between "Foo" and "foo", so names that
  // differ only in case are given 1 here.
  const std::size_t cased = a.size() == b.size() && a != b &&
                                    std::equal(a.begin(), a.end(), b.begin(),
                                               [](char x, char y) { return lower(x) == lower(y); })
                                ? 1
                                : 0;
  if (cased != 0) return cased;
  // Each edit changes the length by one at most, so the difference in length is the least that the
  // edits can be.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > most) return most + 1;
  // Three rows of the table of edits between prefixes.
  std::vector<std::size_t> before(b.size() + 1), row(b.size() + 1), next(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    next[0] = i;
    std::size_t least = next[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (same ? 0 : 1)});
      // Two neighbours swapped count as one edit: for "ab" and "ba" this takes before[0] + 1,
      // which is 1, where changing both letters costs 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        next[j] = std::min(next[j], before[j - 2] + 1);
      }
      least = std::min(least, next[j]);
    }
    // No later row can fall below this one's least: a swap reaches back two rows but adds one, and
    // a row's least is at most one above that of the row before.
    if (least > most) return most + 1;
    // The rows move up by one, and the oldest becomes `next`, to be overwritten.
    before.swap(row);
    row.swap(next);
  }
  return row[b.size()];
}

}  // namespace

Dir* NameTree::walk(Dir* dir, std::string_view name, std::vector<std::string>* cds) {
  // A plain name, the empty one included, is no path and gives null, so name.front() below has a
  // character to read.
  if (name != "." && name != ".." && name.find('/') == std::string_view::npos) return nullptr;
  const auto cd = [cds](std::string_view to) {
    if (cds != nullptr) cds->push_back("$ cd " + std::string(to));
  };
  // There is no cd to the root in `cds`: two levels down, "/a" becomes two "$ cd .." and then "$
  // cd a".
  if (name.front() == '/') {
    for (std::size_t up = depth(dir); up > 0; --up) cd("..");
    dir = root_;
  }
  for (std::size_t at = 0; dir != nullptr && at < name.size();) {
    const std::size_t stop = std::min(name.find('/', at), name.size());
    const std::string_view part = name.substr(at, stop - at);
    if (part == "..") {
      // At the root, ".." stays there and adds no command. Empty parts and "." are passed over
      // too, so "a//b/" walks to a, then b.
      if (dir->parent != nullptr) {
        cd(part);
        dir = dir->parent;
      }
    } else if (!part.empty() && part != ".") {
      // Added before the lookup: when a part is not found and the result is null, `cds` ends with
      // the command that failed.
      cd(part);
      dir = find(dir, part);
    }
    at = stop + 1;
  }
  return dir;
}

Dir* NameTree::find_padded(Dir* dir, std::string_view name) {
  static constexpr std::string_view kPads[] = {" ",   "\t",   "\r",   "  ",  " \t",  " \r",
                                               "\t ", "\t\t", "\t\r", "\r ", "\r\t", "\r\r"};
  std::string padded(name);
  for (const std::string_view pad : kPads) {
    // Cuts off the pad tried before. One character of padding is tried before two.
    padded.resize(name.size());
    if (Dir* found = find(dir, padded.append(pad))) return found;
  }
  return nullptr;
}

const Dir* NameTree::nearest(const Dir* dir, std::string_view name) {
  if (name.size() > kMostTypoLength || dir->subdirs.size() > kMostTypoChildren) return nullptr;
  // Two edits are allowed from five characters on; in a shorter name they would change too much of
  // it.
  const std::size_t most = name.size() >= 5 ? 2 : 1;
  const Dir* best = nullptr;
  std::size_t best_edits = most + 1;
  for (const Dir* child : dir->subdirs) {
    const std::string_view other = child->name;
    const std::uint64_t cost = std::uint64_t{name.size() + 1} * (other.size() + 1);
    // A child that costs more than what is left is passed over, not the end of the search: a
    // shorter name may still be affordable.
    if (other.size() > kMostTypoLength || cost > edits_left_) continue;
    edits_left_ -= cost;
    // Only a child nearer than the best so far is of use, so the limit shrinks as the search goes
    // on, and of equals the first stays.
    const std::size_t found = edits(name, other, std::min(most, best_edits - 1));
    // The edits must be fewer than the characters, or any one-letter name would be taken for any
    // other.
    if (found < best_edits && found < name.size()) {
      best = child;
      best_edits = found;
    }
  }
  return best;
}

// Gives the slot that holds `dir`, or the empty one where it belongs. The table must not be empty,
// and its size must be a power of two for the mask to work: listed() starts at 64 and doubles.
std::size_t NameTree::slot_of(const Dir* dir) const {
  // Nodes are apart by more than 16 bytes: the bits above those mix well.
  const std::size_t mask = first_lines_.size() - 1;
  std::size_t at =
      static_cast<std::size_t>(
          (reinterpret_cast<std::uintptr_t>(dir) >> 4) * std::uint64_t{0x9e3779b97f4a7c15} >> 17) &
      mask;
  while (first_lines_[at].dir != nullptr && first_lines_[at].dir != dir) at = (at + 1) & mask;
  return at;
}

void NameTree::listed(const Dir* dir, const Listing& listing, bool held) {
  // Doubled before it is seven eighths full, so that a probe always meets an empty slot.
  if (8 * (listed_ + 1) > 7 * first_lines_.size()) {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * first_lines_.size()), Slot{nullptr, 0});
    old.swap(first_lines_);
    // The mask has changed with the size, so each node has to be placed anew.
    for (const Slot& slot : old) {
      if (slot.dir != nullptr) first_lines_[slot_of(slot.dir)] = slot;
    }
  }
  Slot& slot = first_lines_[slot_of(dir)];
  // The first listing stays; a later one of the same directory changes nothing.
  if (slot.dir != nullptr) return;
  slot = Slot{dir, listing.line};
  ++listed_;
  if (held) held_.try_emplace(dir, listing);
}

std::optional<NameTree::Listing> NameTree::listing_of(const Dir* dir) const {
  // Before the first listing there may be no slots to probe.
  if (listed_ == 0) return std::nullopt;
  const Slot& slot = first_lines_[slot_of(dir)];
  if (slot.dir == nullptr) return std::nullopt;
  const auto held = held_.find(dir);
  if (held != held_.end()) return held->second;
  // Without a held record only the line is known; the zeros stand for a count and a digest that
  // were not kept.
  return Listing{slot.line, 0, 0};
}
