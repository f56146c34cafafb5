// Unit tests of the tree and the interpreter (answer.*): totals and their cache,
// lookup, the listing's text, the commands, loading and the selection. Paths that
// end the process are covered by the golden cases, or run here in a forked child.
#include "answer.h"

#include <doctest/doctest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>

#include "fixtures.h"

namespace {

// Counts what is written and keeps nothing, for outputs too large to hold.
struct CountingBuf : std::streambuf {
  std::size_t bytes = 0;
  std::size_t lines = 0;
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      ++bytes;
      if (c == '\n') ++lines;
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
  }
};

}  // namespace

TEST_CASE("totals are summed once and cached in every directory below") {
  DocsTree t;
  CHECK(t.root->get_size() == 462);
  CHECK(t.old->size == 120);
  CHECK(t.docs->size == 420);
  CHECK(t.root->size == 462);

  SUBCASE("a cached total ignores later additions") {
    t.old->files.push_back({1000, "late"});
    CHECK(t.root->get_size() == 462);
    CHECK(t.old->get_size() == 120);
  }
  SUBCASE("a copy of the uncached root caches its children, not the root node") {
    DocsTree fresh;
    Input copy(*fresh.root);
    CHECK(copy.get_size() == 462);
    CHECK(copy.size == 462);
    CHECK(fresh.root->size == 0);
    CHECK(fresh.docs->size == 420);
    fresh.docs->files.push_back({5, "ignored"});
    CHECK(fresh.root->get_size() == 462);  // its file plus docs' cached total
  }
}

TEST_CASE("a total of 0 counts as not computed") {
  Dir root(nullptr, "/");
  Dir* empty = add_dir(&root, "empty");
  Dir* nested = add_dir(add_dir(&root, "outer"), "inner");
  CHECK(root.get_size() == 0);
  CHECK(empty->size == 0);
  nested->files.push_back({9, "late"});
  CHECK(root.get_size() == 9);  // walked again, so the late file counts

  SUBCASE("sizes adding up to 2^32 wrap to an uncached 0") {
    Dir wrap(nullptr, "w");
    wrap.files = {{4294967295u, "a"}, {1, "b"}};
    CHECK(wrap.get_size() == 0);
    CHECK(wrap.size == 0);
    wrap.files.push_back({3, "c"});
    CHECK(wrap.get_size() == 3);
  }
}

TEST_CASE("duplicate entries are counted each time") {
  Dir root(nullptr, "/");
  root.files = {{10, "same"}, {10, "same"}};
  add_dir(&root, "twin")->files.push_back({1, "x"});
  add_dir(&root, "twin")->files.push_back({2, "y"});
  CHECK(root.get_size() == 23);
}

TEST_CASE("get_subdir finds the first child of exactly that name") {
  Dir root(nullptr, "/");
  Dir* first = add_dir(&root, "dup");
  add_dir(&root, "dup");
  Dir* blank = add_dir(&root, "");
  CHECK(get_subdir(&root, "dup") == first);
  CHECK(get_subdir(&root, "") == blank);
}

TEST_CASE("get_subdir without a match ends the process with its two lines") {
  Dir root(nullptr, "/");
  add_dir(&root, "docs");
  const ChildRun run = run_in_child([&root] { get_subdir(&root, "old"); });
  CHECK(run.status == 1);
  CHECK(run.out.empty());
  CHECK(run.err == "'old' not in /\ncouldn't find subdir\n");
}

TEST_CASE("directory listing text") {
  DocsTree t;
  CHECK(listing(*t.root) ==
        "- / (dir)\n"
        "\t- docs (dir, parent=/)\n"
        "\t- old (dir, parent=docs)\n"
        "  - notes.txt (file, size=120)\n"
        "\n"
        "  - readme (file, size=300)\n"
        "\n"
        "  - boot.cfg (file, size=42)\n");
  CHECK(listing(*t.old) == "- old (dir, parent=docs)\n  - notes.txt (file, size=120)\n");
  CHECK(t.root->size == 0);  // listing computes no totals

  Dir odd(t.root, "");
  odd.files.push_back({0, ""});
  CHECK(listing(odd) == "-  (dir, parent=/)\n  -  (file, size=0)\n");
}

TEST_CASE("handle_command moves the current directory and fills the tree") {
  CaptureCout out;
  Dir* root = new_dir(nullptr, "/");

  SUBCASE("ls with a name lists into that child and keeps the current directory") {
    std::istringstream log("dir x\n$ ls a\n7 f\n$ cd x\n");
    Dir* a = add_dir(root, "a");
    Dir* now = handle_command(root, "$ ls", log);
    REQUIRE(root->subdirs.size() == 2);
    CHECK(now == root->subdirs[1]);  // the cd after the named ls looks in the root
    REQUIRE(a->files.size() == 1);
    CHECK(a->files[0].size == 7);
    CHECK(root->files.empty());
  }
  SUBCASE("cd .. in the root stays in the root") {
    std::istringstream log("");
    CHECK(handle_command(root, "$ cd ..", log) == root);
    CHECK(out.text.str() == "CWD: /\nHandling cmd: '$ cd ..'\ncd-ing to ..\n\t thus to /\n");
  }
  SUBCASE("a fourth word after cd is ignored") {
    Dir* a = add_dir(root, "a");
    std::istringstream log("");
    CHECK(handle_command(root, "$ cd a b", log) == a);
  }
  SUBCASE("a long run of ls commands is handled without nesting") {
    constexpr int kRun = 1000000;
    std::string text;
    for (int i = 0; i < kRun; ++i) text += "$ ls\n";
    std::istringstream log(text);
    CountingBuf sink;
    std::cout.rdbuf(&sink);
    Dir* now = handle_command(root, "$ ls", log);
    std::cout.rdbuf(out.text.rdbuf());
    CHECK(now == root);
    // Each ls writes CWD, Handling cmd, After reading, the header and an empty line.
    CHECK(sink.lines == 5u * (kRun + 1));
  }
}

TEST_CASE("handle_command leaves in the stream what follows the lines it handled") {
  CaptureCout out;
  struct Row {
    const char* command;
    const char* log;
  };
  const Row rows[] = {
      {"$ cd x", "after\nmore\n"},
      {"$ ls", "dir x\n7 f\n$ cd x\nafter\nmore\n"},
      {"$ ls", "$ ls\n$ ls x\n1 g\n$ cd x\nafter\nmore\n"},
  };
  for (const Row& r : rows) {
    CAPTURE(r.log);
    Dir* root = new_dir(nullptr, "/");
    Dir* x = add_dir(root, "x");
    std::istringstream log(r.log);
    CHECK(handle_command(root, r.command, log) == x);
    std::string rest;
    CHECK(std::getline(log, rest));
    CHECK(rest == "after");
  }
}

TEST_CASE("a chain of a million directories is summed and listed") {
  constexpr std::size_t kDepth = 1000000;
  Dir* root = new_dir(nullptr, "/");
  Dir* d = root;
  for (std::size_t i = 0; i < kDepth; ++i) {
    d = add_dir(d, "d");
    d->files.push_back({1, "f"});
  }
  CHECK(root->get_size() == kDepth);
  CHECK(root->subdirs[0]->size == kDepth);
  CountingBuf sink;
  std::ostream out(&sink);
  out << *root;
  // Root header, then a header, a file line and a closing empty line per directory.
  CHECK(sink.lines == 1 + 3 * kDepth);
}

TEST_CASE("get_result picks the smallest total that reaches the threshold") {
  // / has 20000000 in files, a (5000000 and c with 6000000) and b (1000000).
  Dir* root = new_dir(nullptr, "/");
  root->files.push_back({20000000, "r"});
  Dir* a = add_dir(root, "a");
  add_dir(root, "b")->files.push_back({1000000, "b"});
  add_dir(a, "c")->files.push_back({6000000, "c"});
  a->files.push_back({5000000, "a"});
  Input input(*root);

  CaptureCout out;
  CHECK(get_result(input) == "6000000");
  CHECK(out.text.str() == "2000000\n/\na\nb\n/\na\nb\nc\n/\na\nb\nc\n");
  CHECK(input.size == 0);  // the caller's value is left as it was
  CHECK(root->size == 0);
  CHECK(a->size == 11000000);

  out.text.str("");
  CHECK(get_result(input) == "6000000");  // cached totals give the same answer and trace
  CHECK(out.text.str() == "2000000\n/\na\nb\n/\na\nb\nc\n/\na\nb\nc\n");
}

TEST_CASE("the threshold wraps around below 30000000") {
  struct Row {
    std::uint32_t root_files;
    const char* trace;
    const char* answer;
  };
  // The root also holds an empty directory "e", whose total is 0.
  const Row rows[] = {
      {0, "4264967296\n", "4294967295"},
      {29999999, "4294967295\n", "4294967295"},
      {30000000, "0\n/\ne\n/\ne\n", "0"},
      {30000001, "1\n/\ne\n", "30000001"},
  };
  for (const Row& r : rows) {
    CAPTURE(r.root_files);
    Dir* root = new_dir(nullptr, "/");
    if (r.root_files != 0) root->files.push_back({r.root_files, "f"});
    add_dir(root, "e");
    CaptureCout out;
    CHECK(get_result(Input(*root)) == r.answer);
    CHECK(out.text.str() == r.trace);
  }
}

TEST_CASE("an entry's own uncached total is not stored, as if a copy were summed") {
  Dir* root = new_dir(nullptr, "/");
  Dir* a = add_dir(root, "a");
  Dir* c = add_dir(a, "c");
  c->files.push_back({6000000, "c"});
  Input input(*root);
  input.size = 40000000;  // preset: the tree below is not summed first
  CaptureCout out;
  CHECK(get_result(input) == "40000000");
  CHECK(out.text.str() == "10000000\n/\na\n");
  CHECK(a->size == 0);  // a's total (6000000) stayed with the entry
  CHECK(c->size == 6000000);
}

TEST_CASE("get_input builds an independent tree on every call") {
  const TempFile file;
  const std::string& path = file.path;
  {
    std::ofstream log(path, std::ios::binary | std::ios::trunc);
    log << "$ cd /\n$ ls\ndir docs\n120 notes.txt\n$ cd docs\n$ ls\n300 report\n$ cd ..\n";
  }
  CaptureCout out;
  const Input first = get_input(path.c_str());
  const Input second = get_input(path.c_str());
  REQUIRE(first.subdirs.size() == 1);
  REQUIRE(second.subdirs.size() == 1);
  CHECK(first.subdirs[0] != second.subdirs[0]);
  CHECK(first.subdirs[0]->parent != second.subdirs[0]->parent);
  CHECK(first.parent == nullptr);
  CHECK(first.size == 0);
  REQUIRE(first.files.size() == 1);
  CHECK(first.files[0].size == 120);
  CHECK(first.files[0].name == "notes.txt");

  const Input missing = get_input((path + ".missing").c_str());
  CHECK(missing.subdirs.empty());
  CHECK(missing.files.empty());
  CHECK(missing.name == "/");
}

TEST_CASE("lookups in a directory with many children find the first of a name") {
  CaptureCout out;
  Dir* root = new_dir(nullptr, "/");
  std::string text;
  for (int i = 0; i < 40; ++i) text += "dir d" + std::to_string(i) + "\n";
  text += "dir dup\ndir dup\ndir \ndir x \n";
  // Named lists search the root; a later plain ls adds a child that a lookup must see.
  text += "$ ls dup\n1 first\n$ ls dup\n$ ls\ndir late\n$ cd late\n";
  std::istringstream log(text);
  Dir* now = handle_command(root, "$ ls", log);
  REQUIRE(root->subdirs.size() == 45);
  CHECK(now == root->subdirs[44]);
  CHECK(now->name == "late");
  CHECK(root->subdirs[40]->files.size() == 1);  // the first dup got the file
  CHECK(root->subdirs[41]->files.empty());
  CHECK(get_subdir(root, "") == root->subdirs[42]);

  std::istringstream cd_log("");
  CHECK(handle_command(root, "$ cd dup", cd_log) == root->subdirs[40]);
  CHECK(handle_command(root, "$ cd", cd_log) == root->subdirs[42]);  // the empty name
}

TEST_CASE("a name that stands first in a large directory and again later is found first") {
  // Through get_input, whose one index serves every command of the log: it is built
  // by the first lookup and extended as the directory grows.
  const TempFile file;
  const std::string& path = file.path;
  {
    std::ofstream log(path, std::ios::binary | std::ios::trunc);
    log << "$ cd /\n$ ls\ndir same\n";
    for (int i = 0; i < 40; ++i) log << "dir d" << i << "\n";
    log << "dir same\n$ ls d0\n$ ls\ndir same\ndir d1\n";
    for (int i = 0; i < 40; ++i) log << "dir e" << i << "\n";
    log << "$ ls same\n7 in.first\n$ cd same\n$ ls\n9 also.first\n";
  }
  CaptureCout out;
  const Input tree = get_input(path.c_str());
  REQUIRE(tree.subdirs.size() == 84);
  Dir* first = tree.subdirs[0];
  REQUIRE(first->name == "same");
  REQUIRE(tree.subdirs[41]->name == "same");
  REQUIRE(tree.subdirs[42]->name == "same");
  REQUIRE(first->files.size() == 2);
  CHECK(first->files[0].name == "in.first");
  CHECK(first->files[1].name == "also.first");
  CHECK(tree.subdirs[41]->files.empty());
  CHECK(tree.subdirs[42]->files.empty());
  CHECK(out.text.str().find("current\n- same (dir, parent=/)\n") != std::string::npos);
}
