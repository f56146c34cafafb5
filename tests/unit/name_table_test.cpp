// The name table: its keyed hash against known answers, the layout of its table
// under a known key, its doubling and clearing, and what a lookup reads. Every
// table here has a fixed key, so that each run builds the same one.
#include "name_table.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures.h"

namespace {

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
    if (found == NameTable::kNotFound) stored.push_back(name);
    return found;
  }
};

std::string empty_slots(std::size_t count) {
  std::string slots;
  for (std::size_t i = 0; i < count; ++i) slots += "- ";
  return slots;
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

TEST_CASE("under a known key the table puts each name where its hash and the probe put it") {
  NameTable table(kVectorKey);
  Names names;
  for (const std::string& name : layout_names()) {
    CHECK(names.add(table, name) == NameTable::kNotFound);
  }
  CHECK(table.size() == 32);
  CHECK(slots_of(table) == kLayout);
  for (std::size_t i = 0; i < names.stored.size(); ++i) {
    CAPTURE(names.stored[i]);
    CHECK(table.find(names.stored[i], names) == i);
  }
  CHECK(table.find("w196", names) == NameTable::kNotFound);
  // A name given again is found where it was first stored, and changes nothing.
  CHECK(names.add(table, "w68") == 30);
  CHECK(names.add(table, "c0") == 0);
  CHECK(table.size() == 32);
  CHECK(slots_of(table) == kLayout);
}

TEST_CASE("the table doubles before it is three quarters full, and clear gives the memory back") {
  NameTable table(kVectorKey);
  Names names;
  CHECK(table.slot_count() == 0);  // nothing allocated before the first name
  CHECK(table.find("c0", names) == NameTable::kNotFound);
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
    for (std::size_t i = 0; i < count; ++i) CHECK(table.find(child_name(i), names) == i);
    for (const std::string& name : missing_names(count)) {
      CAPTURE(name);
      CHECK(table.find(name, names) == NameTable::kNotFound);
    }
  }
  table.clear();
  CHECK(table.size() == 0);
  CHECK(table.slot_count() == NameTable::kFirstSize);
  CHECK(slots_of(table) == empty_slots(NameTable::kFirstSize));
  CHECK(table.find("c0", names) == NameTable::kNotFound);
  // Cleared, it lays out names as a new table does.
  names.stored.clear();
  for (const std::string& name : layout_names()) names.add(table, name);
  CHECK(slots_of(table) == kLayout);
  table.clear();
  CHECK(slots_of(table) == empty_slots(NameTable::kFirstSize));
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
    CHECK(table.find(child_name(i), names) == i);
    CHECK(names.reads == 1);
  }
  names.reads = 0;
  for (const std::string& name : missing_names(3000)) {
    CHECK(table.find(name, names) == NameTable::kNotFound);
  }
  CHECK(names.reads == 0);
}

TEST_CASE("a position past what the table holds is not stored") {
  NameTable table(kVectorKey);
  const auto only_a = [](std::uint32_t) { return std::string_view("a"); };
  CHECK(table.find_or_insert("a", NameTable::kMost, only_a) == NameTable::kNotFound);
  CHECK(table.size() == 0);
  CHECK(table.find("a", only_a) == NameTable::kNotFound);
  CHECK(table.find_or_insert("a", NameTable::kMost - 1, only_a) == NameTable::kNotFound);
  CHECK(table.size() == 1);
  CHECK(table.find("a", only_a) == NameTable::kMost - 1);
}
