// Writes a large, valid session log of one shape to standard output,
// reproducible from the seed. Every shape puts a file of kBase bytes in the root,
// so the tree's total is above 30000000 and only the root reaches the threshold:
// the work-list trace stays two lines long whatever the size.
//
// usage: gen SHAPE LINES [SEED]
//   wide      ten directories with many files each
//   deep      one chain of nested directories
//   balanced  a tree with 5-20 entries a directory and 8-12 levels, every directory
//             entered with cd, listed, and left with cd ..
//   lsrun     long runs of consecutive ls commands
//   names     directory and file names of 60-200 bytes, directories entered by name
//             among many siblings; the answer is planted: 24933642
//   worklist  about sqrt(20 * LINES) directories that all reach the threshold, so
//             that the work list written by the selection is most of the trace; the
//             answer is planted: 24933642
//   longline  for the growth of bench/growth: a directory and a file named by one
//             name of LINES bytes, and the directory entered by that name
//   flat      LINES directories in the root, each entered by name and left
//   same      LINES directories of one name in the root, the name entered each time
//   onehash   LINES/3 directories in the root, each entered by name, whose names all
//             have one value of libstdc++'s std::hash on a 64-bit little-endian target
//   lowbits   the same with names whose values share their low 24 bits only
//   randname  the same with random names of the same length, to set the two beside
//   fanout    for bench/threshold: a chain of directories of 9 to 64 children,
//             around the size from which the name index is used, each child
//             entered by name many times
//   longdir   for bench/check-log: a directory line whose name is 200 * LINES bytes
//             of x, the listing's last line
//   longfile  a file line whose name is 300 * LINES bytes, then a cd to a directory
//             that is not there, which ends the run
//   listing   one listing of LINES entries, every tenth a directory
//   subdirs   LINES / 40 directories in the root, each entered by name, listing 36
//             subdirectories, and left

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kBase = 40000000;
constexpr std::uint32_t kMaxFile = 100000;

struct Gen {
  std::mt19937_64 rng;
  std::size_t budget;  // log lines still to write
  std::string out;

  std::uint64_t pick(std::uint64_t lo, std::uint64_t hi) {
    return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng);
  }
  void line(const std::string& s) {
    out += s;
    out += '\n';
    if (budget > 0) --budget;
    if (out.size() >= (1u << 20)) flush();
  }
  void file(std::size_t i) {
    line(std::to_string(pick(1, kMaxFile)) + " f" + std::to_string(i) + ".dat");
  }
  // `count` bytes of `c`, the start of a line that line() ends, written in pieces
  // so that a line of hundreds of MB is never held whole.
  void repeat(char c, std::size_t count) {
    while (count > 0) {
      const std::size_t piece = std::min<std::size_t>(count, 1u << 20);
      out.append(piece, c);
      count -= piece;
      if (out.size() >= (1u << 20)) flush();
    }
  }
  void flush() {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  }
};

void wide(Gen& g) {
  constexpr int kDirs = 10;
  g.line("$ cd /");
  g.line("$ ls");
  for (int d = 0; d < kDirs; ++d) g.line("dir d" + std::to_string(d));
  g.line(std::to_string(kBase) + " base.img");
  const std::size_t per_dir = g.budget / kDirs;
  for (int d = 0; d < kDirs; ++d) {
    g.line("$ cd d" + std::to_string(d));
    g.line("$ ls");
    for (std::size_t i = 0; i + 3 < per_dir; ++i) g.file(i);
    g.line("$ cd ..");
  }
}

void deep(Gen& g) {
  g.line("$ cd /");
  g.line("$ ls");
  g.line("dir d");
  g.line(std::to_string(kBase) + " base.img");
  while (g.budget > 4) {
    g.line("$ cd d");
    g.line("$ ls");
    g.line("dir d");
    g.file(0);
  }
}

void balanced(Gen& g) {
  const std::size_t max_depth = g.pick(8, 12);
  // Subdirectories per directory, on average about the branching that fills the
  // budget at that depth (a directory writes about 15 lines).
  const double branching =
      std::pow(static_cast<double>(g.budget) / 15.0, 1.0 / static_cast<double>(max_depth));
  const std::uint64_t most = static_cast<std::uint64_t>(std::ceil(branching)) + 1;
  const std::uint64_t least = most > 3 ? most - 3 : 1;
  g.line("$ cd /");
  g.line(std::string("$ ls"));
  // Depth-first, with each directory's child count drawn before its listing;
  // the budget shrinks the child counts as it runs out.
  struct Frame {
    std::size_t children;
    std::size_t next;
  };
  std::vector<Frame> stack;
  std::size_t serial = 0;
  const auto list = [&](bool root, std::size_t depth) {
    const std::size_t entries = g.pick(5, 20);
    std::size_t dirs = depth < max_depth && g.budget > 200 ? g.pick(least, most) : 0;
    if (dirs > entries) dirs = entries;
    for (std::size_t i = 0; i < dirs; ++i) g.line("dir s" + std::to_string(i));
    for (std::size_t i = dirs; i < entries; ++i) g.file(serial++);
    if (root) g.line(std::to_string(kBase) + " base.img");
    stack.push_back({dirs, 0});
  };
  list(true, 0);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.children) {
      g.line("$ cd s" + std::to_string(top.next++));
      g.line("$ ls");
      list(false, stack.size());
      continue;
    }
    stack.pop_back();
    if (!stack.empty()) g.line("$ cd ..");
  }
}

void lsrun(Gen& g) {
  // In each directory of the run, the first ls lists a few files and the rest
  // of the run lists nothing new, so every ls writes the same short listing.
  constexpr std::size_t kFilesEach = 3;
  constexpr std::size_t kRun = 1000;  // ls commands in one run
  constexpr std::size_t kRunLines = kRun + kFilesEach + 2;
  const std::size_t runs = g.budget / kRunLines + 1;
  g.line("$ cd /");
  g.line("$ ls");
  for (std::size_t r = 0; r < runs; ++r) g.line("dir r" + std::to_string(r));
  g.line(std::to_string(kBase) + " base.img");
  for (std::size_t r = 0; r < runs; ++r) {
    g.line("$ cd r" + std::to_string(r));
    g.line("$ ls");
    for (std::size_t k = 0; k < kFilesEach; ++k) g.file(k);
    for (std::size_t i = 1; i < kRun; ++i) g.line("$ ls");
    g.line("$ cd ..");
  }
}

// The answer the test expects, planted in the shapes that pass it.
constexpr std::uint32_t kAnswer = 24933642;
constexpr std::uint32_t kSpace = 30000000;

std::string long_name(Gen& g, char kind, std::size_t serial) {
  std::string name = kind + std::to_string(serial) + "_";
  const std::size_t length = g.pick(60, 200);
  while (name.size() < length) name += static_cast<char>('a' + g.pick(0, 25));
  return name;
}

void names(Gen& g) {
  // Many siblings, so that cd and ls by name go through the lookup of a large
  // directory; each directory's total stays far below the threshold but for the
  // planted one, and a last file in the root sets the tree's total.
  constexpr std::uint32_t kMost = 20;  // largest file
  constexpr std::size_t kFilesEach = 40;
  const std::size_t dirs = std::max<std::size_t>(40, g.budget / (kFilesEach + 4));
  std::vector<std::string> dir_names;
  for (std::size_t d = 0; d < dirs; ++d) dir_names.push_back(long_name(g, 'd', d));
  g.line("$ cd /");
  g.line("$ ls");
  for (const std::string& name : dir_names) g.line("dir " + name);
  g.line("dir answer");
  std::uint32_t others = 0;
  std::size_t serial = 0;
  for (std::size_t d = 0; d < dirs && g.budget > kFilesEach + 8; ++d) {
    // Every other directory is listed by name from the root instead of entered.
    const std::string& name = dir_names[g.pick(0, dirs - 1)];
    if (d % 2 == 0) {
      g.line("$ cd " + name);
      g.line("$ ls");
    } else {
      g.line("$ ls " + name);
    }
    for (std::size_t f = 0; f < kFilesEach; ++f) {
      const auto size = static_cast<std::uint32_t>(g.pick(1, kMost));
      others += size;
      g.line(std::to_string(size) + " " + long_name(g, 'f', serial++));
    }
    if (d % 2 == 0) g.line("$ cd ..");
  }
  g.line("$ cd answer");
  g.line("$ ls");
  g.line(std::to_string(kAnswer) + " planted.bin");
  g.line("$ cd ..");
  g.line("$ ls");
  // The tree's total is then kAnswer + kSpace - 1000000 (modulo 2^32): the
  // threshold is just below kAnswer, which only the root and `answer` reach.
  const std::uint32_t base = kSpace - 1000000 - others;
  g.line(std::to_string(base) + " base.img");
}

void worklist(Gen& g) {
  // The root and every directory below it reach the threshold: each of them
  // writes the whole work list, about dirs^2 lines in all. The tree's total is
  // kAnswer + kSpace modulo 2^32, so the threshold is kAnswer, which the first
  // directory's total equals and every other one's exceeds.
  const auto dirs = static_cast<std::size_t>(std::sqrt(20.0 * static_cast<double>(g.budget)));
  g.line("$ cd /");
  g.line("$ ls");
  for (std::size_t d = 0; d < dirs; ++d) g.line("dir q" + std::to_string(d));
  std::uint32_t total = 0;
  const std::size_t padding = g.budget > 5 * dirs ? (g.budget - 5 * dirs) / dirs : 0;
  for (std::size_t d = 0; d < dirs; ++d) {
    g.line("$ cd q" + std::to_string(d));
    g.line("$ ls");
    const std::uint32_t size = kAnswer + static_cast<std::uint32_t>(d);
    total += size;
    g.line(std::to_string(size) + " q.dat");
    for (std::size_t i = 0; i < padding; ++i) g.line("0 pad" + std::to_string(i));
    g.line("$ cd ..");
  }
  g.line("$ ls");
  g.line(std::to_string(kAnswer + kSpace - total) + " base.img");
}

// The shapes of bench/growth: each stresses one axis of the log.
void longline(Gen& g) {
  const std::string name(g.budget, 'n');
  g.line("$ cd /");
  g.line("$ ls");
  g.line(std::to_string(kBase) + " base.img");
  g.line("dir " + name);
  g.line("123 " + name);
  g.line("$ cd " + name);
  g.line("$ cd ..");
}

// N/3 directories in the root, named by `name_of` from their number, each entered
// by its name and left again.
template <typename NameOf>
void siblings(Gen& g, NameOf name_of) {
  const std::size_t dirs = std::max<std::size_t>(1, g.budget / 3);
  g.line("$ cd /");
  g.line("$ ls");
  g.line(std::to_string(kBase) + " base.img");
  for (std::size_t d = 0; d < dirs; ++d) g.line("dir " + name_of(d));
  for (std::size_t d = 0; d < dirs; ++d) {
    g.line("$ cd " + name_of(d));
    g.line("$ cd ..");
  }
}

// Names chosen against an index that hashes with libstdc++'s unkeyed std::hash
// (_Hash_bytes with the seed for strings, on a 64-bit little-endian target): the
// state starts from the seed and the length; each 8-byte word w, loaded little-
// endian, enters as h = (h ^ mix(w)) * kMul with mix(w) = shift(w * kMul) * kMul; the
// 1-7 last bytes enter unmixed as h = (h ^ bytes) * kMul; the value is
// shift(shift(h) * kMul). shift(v) = v ^ (v >> 47) is its own inverse and kMul is odd,
// so mix and the last step can be undone.
namespace unkeyed {

constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995;
constexpr std::uint64_t kSeed = 0xc70f6907;

constexpr std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t x = odd;  // right in the low 3 bits; each step doubles that
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}
constexpr std::uint64_t kMulInverse = inverse(kMul);
static_assert(kMul * kMulInverse == 1);

constexpr std::uint64_t shift(std::uint64_t v) { return v ^ (v >> 47); }
constexpr std::uint64_t mix(std::uint64_t w) { return shift(w * kMul) * kMul; }
constexpr std::uint64_t unmix(std::uint64_t m) { return shift(m * kMulInverse) * kMulInverse; }
constexpr std::uint64_t finish(std::uint64_t h) { return shift(shift(h) * kMul); }
constexpr std::uint64_t unfinish(std::uint64_t v) { return shift(shift(v) * kMulInverse); }

std::uint64_t load(const std::string& s, std::size_t at, std::size_t n) {
  std::uint64_t w = 0;
  for (std::size_t i = n; i-- > 0;) w = (w << 8) | static_cast<unsigned char>(s[at + i]);
  return w;
}

void store(std::string& s, std::uint64_t w) {
  for (int i = 0; i < 8; ++i) s += static_cast<char>((w >> (8 * i)) & 0xFF);
}

// The state after the whole words of `s`, a length of `length` bytes in all.
std::uint64_t state(const std::string& s, std::size_t length) {
  std::uint64_t h = kSeed ^ (length * kMul);
  for (std::size_t at = 0; at + 8 <= s.size(); at += 8) h = (h ^ mix(load(s, at, 8))) * kMul;
  return h;
}

std::uint64_t hash(const std::string& s) {
  std::uint64_t h = state(s, s.size());
  if (const std::size_t tail = s.size() % 8; tail != 0) {
    h = (h ^ load(s, s.size() - tail, tail)) * kMul;
  }
  return finish(h);
}

}  // namespace unkeyed

// A byte a name can hold in a cd command: printable, no blank.
bool printable(unsigned char c) { return c > ' ' && c < 0x7F; }
// Also bytes above ASCII, as a name can hold them too.
bool name_byte(unsigned char c) { return printable(c) || c >= 0x80; }

template <typename Allowed>
bool word_of(std::uint64_t w, Allowed allowed) {
  for (int i = 0; i < 8; ++i) {
    if (!allowed(static_cast<unsigned char>(w >> (8 * i)))) return false;
  }
  return true;
}

std::uint64_t printable_word(Gen& g) {
  std::uint64_t w = 0;
  for (int i = 0; i < 8; ++i) w |= g.pick('!', '~') << (8 * i);
  return w;
}

// The crafted names are 16 bytes for each doubling of their number: as long as the
// full collisions below need.
std::size_t crafted_blocks(std::size_t count) {
  std::size_t blocks = 1;
  while ((std::size_t{1} << blocks) < count) ++blocks;
  return blocks;
}

// `count` names of one unkeyed hash value. A block of two words (a1, a2) and one
// (b1, b2) whose mixes differ in the top bit only take every state to the same
// state: h ^ 2^63 times an odd number is h times it, ^ 2^63. So with a pair of such
// blocks at each of `blocks` places, name d takes the b block where d has a 1 bit.
std::vector<std::string> one_hash_names(Gen& g, std::size_t count) {
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  const std::size_t blocks = crafted_blocks(count);
  std::vector<std::uint64_t> a;
  std::vector<std::uint64_t> b;
  while (a.size() < 2 * blocks) {
    const std::uint64_t w = printable_word(g);
    // The partner is w +- 2^16 * kMulInverse with its top bit flipped: never printable
    // where w is, but in about 2 of 5 cases made of name bytes.
    const std::uint64_t partner = unkeyed::unmix(unkeyed::mix(w) ^ kTop);
    if (!word_of(partner, name_byte)) continue;
    a.push_back(w);
    b.push_back(partner);
  }
  std::vector<std::string> names(count);
  for (std::size_t d = 0; d < count; ++d) {
    for (std::size_t k = 0; k < blocks; ++k) {
      const bool other = ((d >> k) & 1) != 0;
      unkeyed::store(names[d], other ? b[2 * k] : a[2 * k]);
      unkeyed::store(names[d], other ? b[2 * k + 1] : a[2 * k + 1]);
    }
  }
  return names;
}

// `count` names of that length whose unkeyed values share their low 24 bits, so
// that they fall in one place of any table of up to 2^24 slots masked by them: a
// random prefix, then the last word that takes its state to a chosen value.
std::vector<std::string> low_bits_names(Gen& g, std::size_t count) {
  constexpr int kShared = 24;
  const std::size_t length = 16 * crafted_blocks(count);
  const std::uint64_t low = g.pick(0, (std::uint64_t{1} << kShared) - 1);
  std::vector<std::string> names(count);
  for (std::string& name : names) {
    for (std::size_t i = 0; i + 8 < length; i += 8) unkeyed::store(name, printable_word(g));
    const std::uint64_t before = unkeyed::state(name, length);
    for (;;) {
      const std::uint64_t value = (g.pick(0, ~std::uint64_t{0}) << kShared) | low;
      // The last word w with (before ^ mix(w)) * kMul == unfinish(value).
      const std::uint64_t w =
          unkeyed::unmix((unkeyed::unfinish(value) * unkeyed::kMulInverse) ^ before);
      if (!word_of(w, name_byte)) continue;  // about 1 in 3 is made of name bytes
      unkeyed::store(name, w);
      break;
    }
  }
  return names;
}

// Random printable names of the crafted names' length.
std::vector<std::string> random_names(Gen& g, std::size_t count) {
  const std::size_t length = 16 * crafted_blocks(count);
  std::vector<std::string> names(count);
  for (std::string& name : names) {
    while (name.size() < length) name += static_cast<char>(g.pick('!', '~'));
  }
  return names;
}

// The names of `make` as the siblings of the root, whose unkeyed values agree in the
// bits of `shared`: checked here, and where the generator's own library is
// libstdc++ on a 64-bit little-endian target, whose std::hash is the hash the names
// were chosen against, checked against it too, so that a change of it fails loudly.
template <typename Make>
bool crafted(Gen& g, Make make, std::uint64_t shared) {
  const std::vector<std::string> names = make(g, std::max<std::size_t>(1, g.budget / 3));
  for (const std::string& name : names) {
    std::uint64_t library = unkeyed::hash(name);
#if defined(__GLIBCXX__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if constexpr (sizeof(std::size_t) == 8) library = std::hash<std::string>{}(name);
#endif
    if (library != unkeyed::hash(name) || ((library ^ unkeyed::hash(names[0])) & shared) != 0) {
      std::fprintf(stderr, "gen: the names do not share the hash they were made for\n");
      return false;
    }
  }
  siblings(g, [&names](std::size_t d) { return names[d]; });
  return true;
}

void fanout(Gen& g) {
  // A chain of directories, each holding the next one and 8 to 63 others, so that
  // every lookup is in a directory of that size. Each one's children are entered in
  // a random order, every one of them in each round: a linear search costs what a
  // random name of the directory does.
  constexpr std::size_t kRounds = 8;
  constexpr std::size_t kFewest = 8;
  constexpr std::size_t kSizes = 56;  // 8 to 63 others
  g.line("$ cd /");
  g.line("$ ls");
  g.line(std::to_string(kBase) + " base.img");
  g.line("dir g0");
  std::vector<std::size_t> order;
  for (std::size_t d = 0; d == 0 || g.budget > 3 * kFewest; ++d) {
    const std::size_t n = kFewest + d % kSizes;
    g.line("$ cd g" + std::to_string(d));
    g.line("$ ls");
    for (std::size_t i = 0; i < n; ++i) g.line("dir s" + std::to_string(i));
    g.line("dir g" + std::to_string(d + 1));
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    for (std::size_t r = 0; r < kRounds; ++r) {
      std::shuffle(order.begin(), order.end(), g.rng);
      for (const std::size_t i : order) {
        g.line("$ cd s" + std::to_string(i));
        g.line("$ cd ..");
      }
    }
  }
}

// The shapes of bench/check-log where it once cost more than the executable:
// the root's listing with one entry whose line is `length` bytes long.
void one_long_entry(Gen& g, const char* start, char fill, std::size_t length) {
  g.line("$ cd /");
  g.line("$ ls");
  g.line(std::to_string(kBase) + " base.img");
  g.out += start;
  g.repeat(fill, length);
  g.line("");
}

void longdir(Gen& g) {
  constexpr std::size_t kBytesALine = 200;
  one_long_entry(g, "dir ", 'x', kBytesALine * g.budget);
}

void longfile(Gen& g) {
  constexpr std::size_t kBytesALine = 300;
  one_long_entry(g, "1 ", 'f', kBytesALine * g.budget);
  g.line("$ cd missing");
}

void listing(Gen& g) {
  constexpr std::size_t kDirEvery = 10;
  g.line("$ cd /");
  g.line("$ ls");
  g.line(std::to_string(kBase) + " base.img");
  for (std::size_t i = 0; g.budget > 0; ++i) {
    if (i % kDirEvery == 0) {
      g.line("dir d" + std::to_string(i));
    } else {
      g.file(i);
    }
  }
}

void subdirs(Gen& g) {
  constexpr std::size_t kChildren = 36;   // above the size from which the index is used
  constexpr std::size_t kLinesEach = 40;  // a directory's line, its cd, ls, listing and cd ..
  const std::size_t dirs = std::max<std::size_t>(1, g.budget / kLinesEach);
  g.line("$ cd /");
  g.line("$ ls");
  g.line(std::to_string(kBase) + " base.img");
  for (std::size_t d = 0; d < dirs; ++d) g.line("dir e" + std::to_string(d));
  for (std::size_t d = 0; d < dirs; ++d) {
    g.line("$ cd e" + std::to_string(d));
    g.line("$ ls");
    for (std::size_t k = 0; k < kChildren; ++k) g.line("dir s" + std::to_string(k));
    g.line("$ cd ..");
  }
}

void flat(Gen& g) {
  siblings(g, [](std::size_t d) { return "d" + std::to_string(d); });
}

void same(Gen& g) {
  siblings(g, [](std::size_t) { return std::string("same"); });
}

}  // namespace

// Every shape by its name; a shape that cannot make its log says so and fails.
struct Shape {
  const char* name;
  bool (*make)(Gen&);
};
template <void (*Make)(Gen&)>
bool always(Gen& g) {
  Make(g);
  return true;
}
const Shape kShapes[] = {
    {"wide", always<wide>},
    {"deep", always<deep>},
    {"balanced", always<balanced>},
    {"lsrun", always<lsrun>},
    {"names", always<names>},
    {"worklist", always<worklist>},
    {"longline", always<longline>},
    {"flat", always<flat>},
    {"same", always<same>},
    {"onehash", [](Gen& g) { return crafted(g, one_hash_names, ~std::uint64_t{0}); }},
    {"lowbits", [](Gen& g) { return crafted(g, low_bits_names, (std::uint64_t{1} << 24) - 1); }},
    {"randname", [](Gen& g) { return crafted(g, random_names, 0); }},
    {"fanout", always<fanout>},
    {"longdir", always<longdir>},
    {"longfile", always<longfile>},
    {"listing", always<listing>},
    {"subdirs", always<subdirs>},
};

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen");
    const char* separator = " ";
    for (const Shape& shape : kShapes) {
      std::fprintf(stderr, "%s%s", separator, shape.name);
      separator = "|";
    }
    std::fprintf(stderr, " LINES [SEED]\n");
    return 2;
  }
  const Shape* shape = nullptr;
  for (const Shape& candidate : kShapes) {
    if (std::strcmp(candidate.name, argv[1]) == 0) shape = &candidate;
  }
  if (shape == nullptr) {
    std::fprintf(stderr, "gen: unknown shape %s\n", argv[1]);
    return 2;
  }
  Gen g{std::mt19937_64(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1),
        static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)),
        {}};
  if (!shape->make(g)) return 1;
  g.flush();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
