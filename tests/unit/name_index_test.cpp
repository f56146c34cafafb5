// The name index: the layout of a directory's table under a known key, and lookups
// of present, missing and repeated names at every size where its table changes.
// Every index here has a fixed key, so that each run builds the same tables.
#include "name_index.h"

#include <sstream>
#include <string>
#include <vector>

#include "answer.h"
#include "fixtures.h"

namespace {

// A root with `count` children named c0, c1, ...
Dir* root_with(std::size_t count) {
  Dir* root = new_dir(nullptr, "/");
  for (std::size_t i = 0; i < count; ++i) add_dir(root, child_name(i));
  return root;
}

// kVectorKey and the same words swapped: two layouts of every table.
constexpr SipKey kKeys[] = {kVectorKey, {kVectorKey.k1, kVectorKey.k0}};

// Sizes around every point where the table of a directory changes: the first
// indexed size, each doubling (at three quarters full) and each power of two,
// where a table that did not double in time would be full, and a lookup of a
// missing name would never meet an empty slot.
const std::size_t kSizes[] = {1,    31,   32,   33,   47,   48,   49,   63,   64,   65,   95,
                              96,   97,   127,  128,  129,  191,  192,  193,  255,  256,  257,
                              383,  384,  385,  511,  512,  513,  767,  768,  769,  1023, 1024,
                              1025, 1535, 1536, 1537, 2047, 2048, 2049, 3071, 3072, 4096};

}  // namespace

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
