// The name index: its keyed hash against known answers, the layout of its table
// under a known key, and lookups of present, missing and repeated names at every
// size where its table changes. Every index here has a fixed key, so that each run
// builds the same tables.
#include "name_index.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "answer.h"
#include "fixtures.h"

namespace {

std::string child_name(std::size_t i) { return "c" + std::to_string(i); }

// A root with `count` children named c0, c1, ...
Dir* root_with(std::size_t count) {
  Dir* root = new_dir(nullptr, "/");
  for (std::size_t i = 0; i < count; ++i) add_dir(root, child_name(i));
  return root;
}

// The key of the published vectors, bytes 00 01 .. 0f, and the same words swapped:
// two layouts of every table.
constexpr SipKey kVectorKey{0x0706050403020100, 0x0f0e0d0c0b0a0908};
constexpr SipKey kKeys[] = {kVectorKey, {kVectorKey.k1, kVectorKey.k0}};

// Sizes around every point where the table of a directory changes: the first
// indexed size, each doubling (at three quarters full) and each power of two,
// where a table that did not double in time would be full, and a lookup of a
// missing name would never meet an empty slot.
const std::size_t kSizes[] = {1,    31,   32,   33,   47,   48,   49,   63,   64,   65,   95,
                              96,   97,   127,  128,  129,  191,  192,  193,  255,  256,  257,
                              383,  384,  385,  511,  512,  513,  767,  768,  769,  1023, 1024,
                              1025, 1535, 1536, 1537, 2047, 2048, 2049, 3071, 3072, 4096};

// Names a child is not called: near the present ones, and the empty name.
std::vector<std::string> missing_names(std::size_t count) {
  return {child_name(count), child_name(count + 1), "c", "", "c0 ", " c0", "C0", "c00", "c0x"};
}

}  // namespace

TEST_CASE("SipHash-2-4 and SipHash-1-3 give their known answers") {
  // Key 00 01 .. 0f, message 00 01 .. of 0 to 63 bytes, each value the 8 output
  // bytes read little-endian: every length of a last partial word, with and
  // without whole words. SipHash-2-4's are the reference vectors of the
  // algorithm's authors (the 15-byte message is the example worked through in the
  // paper's appendix). SipHash-1-3's were computed for this test by a separate
  // model of the algorithm, written from its definition with the rounds as
  // parameters, that gives the 2-4 vectors here.
  struct Known {
    const char* name;
    std::uint64_t (*hash)(const SipKey&, std::string_view);
    std::uint64_t expected[64];
  };
  const Known known[] = {
      {"SipHash-2-4",
       siphash<2, 4>,
       {0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d,
        0xcf2794e0277187b7, 0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137,
        0x93f5f5799a932462, 0x9e0082df0ba9e4b0, 0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7,
        0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee, 0xa129ca6149be45e5,
        0x3f2acc7f57c29bdb, 0x699ae9f52cbe4794, 0x4bc1b3f0968dd39c, 0xbb6dc91da77961bd,
        0xbed65cf21aa2ee98, 0xd0f2cbb02e3b67c7, 0x93536795e3a33e88, 0xa80c038ccd5ccec8,
        0xb8ad50c6f649af94, 0xbce192de8a85b8ea, 0x17d835b85bbb15f3, 0x2f2e6163076bcfad,
        0xde4daaaca71dc9a5, 0xa6a2506687956571, 0xad87a3535c49ef28, 0x32d892fad841c342,
        0x7127512f72f27cce, 0xa7f32346f95978e3, 0x12e0b01abb051238, 0x15e034d40fa197ae,
        0x314dffbe0815a3b4, 0x027990f029623981, 0xcadcd4e59ef40c4d, 0x9abfd8766a33735c,
        0x0e3ea96b5304a7d0, 0xad0c42d6fc585992, 0x187306c89bc215a9, 0xd4a60abcf3792b95,
        0xf935451de4f21df2, 0xa9538f0419755787, 0xdb9acddff56ca510, 0xd06c98cd5c0975eb,
        0xe612a3cb9ecba951, 0xc766e62cfcadaf96, 0xee64435a9752fe72, 0xa192d576b245165a,
        0x0a8787bf8ecb74b2, 0x81b3e73d20b49b6f, 0x7fa8220ba3b2ecea, 0x245731c13ca42499,
        0xb78dbfaf3a8d83bd, 0xea1ad565322a1a0b, 0x60e61c23a3795013, 0x6606d7e446282b93,
        0x6ca4ecb15c5f91e1, 0x9f626da15c9625f3, 0xe51b38608ef25f57, 0x958a324ceb064572}},
      {"SipHash-1-3",
       siphash<1, 3>,
       {0xabac0158050fc4dc, 0xc9f49bf37d57ca93, 0x82cb9b024dc7d44d, 0x8bf80ab8e7ddf7fb,
        0xcf75576088d38328, 0xdef9d52f49533b67, 0xc50d2b50c59f22a7, 0xd3927d989bb11140,
        0x369095118d299a8e, 0x25a48eb36c063de4, 0x79de85ee92ff097f, 0x70c118c1f94dc352,
        0x78a384b157b4d9a2, 0x306f760c1229ffa7, 0x605aa111c0f95d34, 0xd320d86d2a519956,
        0xcc4fdd1a7d908b66, 0x9cf2689063dbd80c, 0x8ffc389cb473e63e, 0xf21f9de58d297d1c,
        0xc0dc2f46a6cce040, 0xb992abfe2b45f844, 0x7ffe7b9ba320872e, 0x525a0e7fdae6c123,
        0xf464aeb267349c8c, 0x45cd5928705b0979, 0x3a3e35e3ca9913a5, 0xa91dc74e4ade3b35,
        0xfb0bed02ef6cd00d, 0x88d93cb44ab1e1f4, 0x540f11d643c5e663, 0x2370dd1f8c21d1bc,
        0x81157b6c16a7b60d, 0x4d54b9e57a8ff9bf, 0x759f12781f2a753e, 0xcea1a3bebf186b91,
        0x2cf508d3ada26206, 0xb6101c2da3c33057, 0xb3f47496ae3a36a1, 0x626b57547b108392,
        0xc1d2363299e41531, 0x667cc1923f1ad944, 0x65704ffec8138825, 0x24f280d1c28949a6,
        0xc2ca1cedfaf8876b, 0xc2164bfc9f042196, 0xa16e9c9368b1d623, 0x49fb169c8b5114fd,
        0x9f3143f8df074c46, 0xc6fdaf2412cc86b3, 0x7eaf49d10a52098f, 0x1cf313559d292f9a,
        0xc44a30dda2f41f12, 0x36fae98943a71ed0, 0x318fb34c73f0bce6, 0xa27abf3670a7e980,
        0xb4bcc0db243c6d75, 0x23f8d852fdb71513, 0x8f035f4da67d8a08, 0xd89cd0e5b7e8f148,
        0xf6f4e6bcf7a644ee, 0xaec59ad80f1837f2, 0xc3b2f6154b6694e0, 0x9d199062b7bbb3a8}},
  };
  for (const Known& k : known) {
    CAPTURE(k.name);
    std::string message;
    for (std::size_t length = 0; length < 64; ++length) {
      CAPTURE(length);
      CHECK(k.hash(kVectorKey, message) == k.expected[length]);
      message += static_cast<char>(length);
    }
  }
}

// 32 names, the fewest a directory's index takes, in a first table of 64 slots.
// Under kVectorKey the hashes of w25, w68 and w186 (and of w196, not among them)
// all pick slot 63, the last: w25 takes it, and the probes of the others wrap to
// slots 0 and 1, and that of w196 past them to the first empty slot, 4. The slots
// were computed by the same separate model, SipHash-1-3 masked to 6 bits, probing
// one slot on.
std::vector<std::string> layout_names() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 29; ++i) names.push_back(child_name(i));
  for (const char* name : {"w25", "w68", "w186"}) names.emplace_back(name);
  return names;
}
// Each slot's position + 1, or 0 when empty.
const std::vector<std::uint32_t> kLayout = {
    31, 32, 16, 1,  0,  8, 12, 7,  21, 23, 13, 0,  0,  0, 29, 24, 0, 0, 10, 15, 0, 0,
    0,  0,  0,  0,  28, 0, 0,  0,  0,  0,  0,  27, 0,  0, 0,  4,  0, 0, 2,  20, 0, 14,
    17, 0,  0,  18, 5,  3, 19, 22, 26, 0,  0,  9,  11, 6, 25, 0,  0, 0, 0,  30};

std::vector<std::uint32_t> slots_of(const NameTable& table) {
  std::vector<std::uint32_t> slots;
  for (std::size_t at = 0; at < table.slot_count(); ++at) slots.push_back(table.value_at(at));
  return slots;
}

// The names of a table kept by the test, as a caller keeps them, counting how
// often the table reads one.
struct Names {
  std::vector<std::string> stored;
  mutable std::size_t reads = 0;

  std::string_view operator()(std::uint32_t position) const {
    ++reads;
    return stored.at(position);
  }
  // Stores `name` unless the table has it; the table's answer.
  std::uint32_t add(NameTable& table, const std::string& name) {
    const std::uint32_t found = table.find_or_insert(name, stored.size(), *this);
    if (found == 0) stored.push_back(name);
    return found;
  }
};

TEST_CASE("under a known key the table puts each name where its hash and the probe put it") {
  NameTable table(kVectorKey);
  Names names;
  for (const std::string& name : layout_names()) CHECK(names.add(table, name) == 0);
  CHECK(table.size() == 32);
  CHECK(slots_of(table) == kLayout);
  for (std::size_t i = 0; i < names.stored.size(); ++i) {
    CAPTURE(names.stored[i]);
    CHECK(table.find(names.stored[i], names) == i + 1);
  }
  CHECK(table.find("w196", names) == 0);
  // A name given again is found where it was first stored, and changes nothing.
  CHECK(names.add(table, "w68") == 31);
  CHECK(names.add(table, "c0") == 1);
  CHECK(table.size() == 32);
  CHECK(slots_of(table) == kLayout);
}

TEST_CASE("the table doubles before it is three quarters full, and clear gives the memory back") {
  NameTable table(kVectorKey);
  Names names;
  CHECK(table.slot_count() == 0);  // nothing allocated before the first name
  CHECK(table.find("c0", names) == 0);
  // How many slots after that many names: a table of S slots takes fewer than 3S/4.
  struct Point {
    std::size_t count;
    std::size_t slots;
  };
  const Point kPoints[] = {{1, 64},   {47, 64},   {48, 128},  {95, 128},
                           {96, 256}, {191, 256}, {192, 512}, {383, 512}};
  for (const Point& point : kPoints) {
    const std::size_t count = point.count;
    while (names.stored.size() < count) names.add(table, child_name(names.stored.size()));
    CAPTURE(count);
    CHECK(table.size() == count);
    CHECK(table.slot_count() == point.slots);
    for (std::size_t i = 0; i < count; ++i) CHECK(table.find(child_name(i), names) == i + 1);
    for (const std::string& name : missing_names(count)) {
      CAPTURE(name);
      CHECK(table.find(name, names) == 0);
    }
  }
  table.clear();
  CHECK(table.size() == 0);
  CHECK(table.slot_count() == NameTable::kFirstSize);
  CHECK(slots_of(table) == std::vector<std::uint32_t>(NameTable::kFirstSize, 0));
  CHECK(table.find("c0", names) == 0);
  // Cleared, it lays out names as a new table does.
  names.stored.clear();
  for (const std::string& name : layout_names()) names.add(table, name);
  CHECK(slots_of(table) == kLayout);
  table.clear();
  CHECK(slots_of(table) == std::vector<std::uint32_t>(NameTable::kFirstSize, 0));
}

TEST_CASE("a lookup reads only the name it finds: the stored hash bits tell the others apart") {
  // Under a fixed key no two of these names share their low 32 hash bits, so
  // each present name costs one read of the caller's storage, a missing one none,
  // and doubling reads no name.
  NameTable table(kVectorKey);
  Names names;
  for (std::size_t i = 0; i < 3000; ++i) names.add(table, child_name(i));
  CHECK(names.reads == 0);
  for (std::size_t i = 0; i < 3000; ++i) {
    names.reads = 0;
    CHECK(table.find(child_name(i), names) == i + 1);
    CHECK(names.reads == 1);
  }
  names.reads = 0;
  for (const std::string& name : missing_names(3000)) CHECK(table.find(name, names) == 0);
  CHECK(names.reads == 0);
}

TEST_CASE("a position past what the table holds is not stored") {
  NameTable table(kVectorKey);
  const auto only_a = [](std::uint32_t) { return std::string_view("a"); };
  CHECK(table.find_or_insert("a", NameTable::kMost, only_a) == 0);
  CHECK(table.size() == 0);
  CHECK(table.find("a", only_a) == 0);
  CHECK(table.find_or_insert("a", NameTable::kMost - 1, only_a) == 0);
  CHECK(table.size() == 1);
  CHECK(table.find("a", only_a) == NameTable::kMost);
}

TEST_CASE("under a known key each child takes the slot its hash and the probe give it") {
  // The names of the table's layout, as the children of a directory: its index
  // lays them out as the table does.
  Dir* root = new_dir(nullptr, "/");
  for (const std::string& name : layout_names()) add_dir(root, name);
  REQUIRE(root->subdirs.size() == kIndexFrom);
  NameIndex index(kVectorKey);
  for (const Dir* child : root->subdirs) {
    CAPTURE(child->name);
    CHECK(find_child(index, root, child->name) == child);
  }
  CHECK(find_child(index, root, "w196") == nullptr);
  CHECK(slots_of(index.dirs.at(root).table) == kLayout);
}

TEST_CASE("the index finds the first child of a name at every size where its table changes") {
  for (const std::size_t count : kSizes) {
    for (const SipKey& key : kKeys) {
      CAPTURE(count);
      CAPTURE(key.k0);
      Dir* root = root_with(count);
      NameIndex index(key);
      for (std::size_t i = 0; i < count; ++i) {
        CHECK(find_child(index, root, child_name(i)) == root->subdirs[i]);
      }
      for (const std::string& name : missing_names(count)) {
        CAPTURE(name);
        CHECK(find_child(index, root, name) == nullptr);
      }
      // Repeats of a first, a middle and a last name, and a new name twice: the
      // table may double on the way, and the first of each name is still found.
      const std::vector<std::string> repeats = {child_name(0), child_name(count / 2),
                                                child_name(count - 1), "late", "late"};
      for (const std::string& name : repeats) add_dir(root, name);
      CHECK(find_child(index, root, child_name(0)) == root->subdirs[0]);
      CHECK(find_child(index, root, child_name(count / 2)) == root->subdirs[count / 2]);
      CHECK(find_child(index, root, child_name(count - 1)) == root->subdirs[count - 1]);
      CHECK(find_child(index, root, "late") == root->subdirs[count + 3]);
      CHECK(find_child(index, root, child_name(count)) == nullptr);
    }
  }
}

TEST_CASE("the index follows a directory that grows one child at a time") {
  // One index over the whole growth: it takes in the new children before each
  // lookup, through every doubling of the table.
  constexpr std::size_t kLast = 3100;
  Dir* root = new_dir(nullptr, "/");
  NameIndex index(kVectorKey);
  for (std::size_t count = 1; count <= kLast; ++count) {
    Dir* newest = add_dir(root, child_name(count - 1));
    if (count % 2 == 0) add_dir(root, child_name(count - 1));  // a repeat, never found
    CAPTURE(count);
    CHECK(find_child(index, root, child_name(count - 1)) == newest);
    CHECK(find_child(index, root, child_name(count)) == nullptr);
    CHECK(find_child(index, root, "c0") == root->subdirs[0]);
  }
}

TEST_CASE("a missing name in a large directory ends the process with its two lines") {
  // cd and ls by a name that no child has, handled by handle_command, which
  // searches child by child, at sizes that the index would take.
  for (const std::size_t count : {std::size_t{32}, std::size_t{64}, std::size_t{128}}) {
    for (const std::string verb : {"cd", "ls"}) {
      CAPTURE(count);
      CAPTURE(verb);
      Dir* root = root_with(count);
      const std::string command = "$ " + verb + " nothere";
      const ChildRun run = run_in_child([root, &command] {
        std::istringstream log("");
        handle_command(root, command, log);
      });
      CHECK(run.status == 1);
      std::string trace = "CWD: /\nHandling cmd: '" + command + "'\n";
      if (verb == "cd") trace += "cd-ing to nothere\n";
      CHECK(run.out == trace);
      CHECK(run.err == "'nothere' not in /\ncouldn't find subdir\n");
    }
  }
}
