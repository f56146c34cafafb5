// In-process tests of the tree operations, the interpreter and the selection.
// Paths that end the process are covered by the golden cases instead.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "answer.h"

namespace {

// Sends std::cout into a string for the lifetime of the object. The framework's
// own report never goes there: it has a stream of its own (main, below).
struct CaptureCout {
  std::ostringstream text;
  std::streambuf* saved = std::cout.rdbuf(text.rdbuf());
  ~CaptureCout() { std::cout.rdbuf(saved); }
};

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

Dir* add_dir(Dir* parent, const std::string& name) {
  Dir* d = new_dir(parent, name);
  parent->subdirs.push_back(d);
  return d;
}

// The three-directory tree: / has boot.cfg and docs, docs has readme and old, old has notes.txt.
struct DocsTree {
  Dir* root = new_dir(nullptr, "/");
  Dir* docs = add_dir(root, "docs");
  Dir* old = add_dir(docs, "old");
  DocsTree() {
    old->files.push_back({120, "notes.txt"});
    docs->files.push_back({300, "readme"});
    root->files.push_back({42, "boot.cfg"});
  }
};

// Whether write_line takes a part of this type: texts and unsigned 32-bit numbers
// only, and nothing that merely converts to one.
template <typename Part, typename = void>
struct Writable : std::false_type {};
template <typename Part>
struct Writable<Part, std::void_t<decltype(write_line(std::declval<std::ostream&>(),
                                                      std::declval<const Part&>()))>>
    : std::true_type {};
template <typename... Parts>
constexpr bool all_writable = (Writable<Parts>::value && ...);
template <typename... Parts>
constexpr bool none_writable = !(Writable<Parts>::value || ...);
static_assert(all_writable<std::uint32_t, char[4], const char*, std::string, std::string_view>);
static_assert(none_writable<char, bool, int, std::int64_t, std::uint64_t, std::uint16_t>);
// On a 32-bit target std::size_t is std::uint32_t, and so a number of the line.
static_assert(std::is_same_v<std::size_t, std::uint32_t> || none_writable<std::size_t>);

std::string listing(Dir& d) {
  std::ostringstream out;
  out << d;
  return out.str();
}

std::string file_line(const File& f) {
  return "  - " + f.name + " (file, size=" + std::to_string(f.size) + ")\n";
}

// Takes the first `room` bytes written to it and refuses the rest, like a full disk.
struct FillingBuf : std::streambuf {
  std::string text;
  std::size_t room;
  int tries_when_full = 0;  // writes offered once nothing more fitted
  explicit FillingBuf(std::size_t bytes) : room(bytes) {}
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (text.size() == room) ++tries_when_full;
    const std::size_t taken = std::min(room - text.size(), static_cast<std::size_t>(n));
    text.append(s, taken);
    return static_cast<std::streamsize>(taken);
  }
  int_type overflow(int_type c) override {
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
};

// A file of its own in the temporary directory, removed with the object, so that
// suites of several builds, or of several users, never share one.
struct TempFile {
  std::string path = (std::filesystem::temp_directory_path() / "unit_tests.XXXXXX").string();
  TempFile() {
    const int fd = mkstemp(path.data());
    REQUIRE(fd >= 0);
    close(fd);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_all(int fd) {
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  close(fd);
  return text;
}

// What a forked child that runs `body` writes and how it ends: a path that ends
// the process, seen from outside. The child's own output goes to two pipes; the
// test's framework output is flushed first, so that the child writes none of it.
struct ChildRun {
  int status = -1;  // the exit status, or -1 when the child did not exit
  std::string out;
  std::string err;
};

template <typename Body>
ChildRun run_in_child(Body body) {
  std::cout.flush();
  int out[2];
  int err[2];
  REQUIRE(pipe(out) == 0);
  REQUIRE(pipe(err) == 0);
  const pid_t child = fork();
  REQUIRE(child >= 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    body();
    _exit(0);  // it returned
  }
  close(out[1]);
  close(err[1]);
  ChildRun run;
  // Each output is small, far below what a pipe holds, so reading one after the
  // other cannot block the child.
  run.out = read_all(out[0]);
  run.err = read_all(err[0]);
  int status = 0;
  REQUIRE(waitpid(child, &status, 0) == child);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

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

TEST_CASE("sizes in a listing are the decimal digits of the value") {
  // Every value below a million (every digit at each of the low places), then the
  // powers of ten with their neighbours and the widest values.
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = 0; v < 1000000; ++v) values.push_back(v);
  for (std::uint64_t p = 10; p <= 1000000000; p *= 10) {
    for (const std::uint64_t v : {p - 1, p, p + 1}) values.push_back(static_cast<std::uint32_t>(v));
  }
  for (const std::uint32_t v : {2147483647u, 2147483648u, 4294967294u, 4294967295u}) {
    values.push_back(v);
  }
  constexpr std::size_t kPerListing = 100000;
  for (std::size_t first = 0; first < values.size(); first += kPerListing) {
    Dir d(nullptr, "n");
    std::string expected = "- n (dir)\n";
    for (std::size_t i = first; i < values.size() && i < first + kPerListing; ++i) {
      d.files.push_back({values[i], "f"});
      expected += file_line(d.files.back());
    }
    CAPTURE(values[first]);
    CHECK(listing(d) == expected);
  }
}

TEST_CASE("listing lines of every length across the line buffer's end") {
  // Ten-digit sizes fill the room a line reserves for its number, so a line takes
  // all the room it asked for: the longest that is assembled in the line buffer
  // fills it exactly (the sanitizer build sees a single byte written past it),
  // and the next goes out from its parts.
  Dir d(nullptr, "lengths");
  std::string expected = "- lengths (dir)\n";
  const std::size_t fixed = file_line({4000000000u, ""}).size();
  for (std::size_t length = kLineBufferBytes - 3; length <= kLineBufferBytes + 3; ++length) {
    d.files.push_back({4000000000u, std::string(length - fixed, 'x')});
    expected += file_line(d.files.back());
  }
  for (std::size_t length = 200; length <= 600; ++length) {
    d.files.push_back({4000000000u, std::string(length - fixed, 'y')});
    expected += file_line(d.files.back());
  }
  CHECK(listing(d) == expected);
}

TEST_CASE("a line longer than the line buffer reaches standard output in one write") {
  // A socket of packets takes each write as one message.
  int ends[2];
  REQUIRE(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) == 0);
  const int big = 1 << 20;
  setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  std::cout.flush();
  const int saved = dup(STDOUT_FILENO);
  REQUIRE(dup2(ends[0], STDOUT_FILENO) == STDOUT_FILENO);
  close(ends[0]);

  const std::string name(kLineBufferBytes, 'n');
  std::cout << "held ";  // text of the framework's, still held
  write_line(std::cout, "a ", name, " of ", 4294967295u);
  write_line(std::cout, name);

  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::vector<std::string> messages;
  std::vector<char> room(3 * kLineBufferBytes);
  for (;;) {
    const ssize_t got = recv(ends[1], room.data(), room.size(), MSG_DONTWAIT);
    if (got <= 0) break;
    messages.emplace_back(room.data(), static_cast<std::size_t>(got));
  }
  close(ends[1]);
  REQUIRE(messages.size() == 2);
  CHECK(messages[0] == "held a " + name + " of 4294967295\n");
  CHECK(messages[1] == name + "\n");
}

TEST_CASE("listing-line predicates") {
  struct Row {
    const char* line;
    bool dir;
    bool command;
  };
  const Row rows[] = {
      {"dir a", true, false},   {"dir", true, false}, {"dirx", true, false},
      {"di", false, false},     {"", false, false},   {"Dir a", false, false},
      {"$ ls", false, true},    {"$", false, true},   {" $ ls", false, false},
      {"12 dir", false, false},
  };
  for (const Row& r : rows) {
    CAPTURE(r.line);
    CHECK(is_dir(r.line) == r.dir);
    CHECK(is_command(r.line) == r.command);
  }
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

TEST_CASE("a listing into a failed stream writes nothing and keeps the failure") {
  DocsTree t;
  std::ostringstream out;
  out.setstate(std::ios_base::failbit);
  out << *t.root;
  CHECK(out.str().empty());
  CHECK(out.fail());
}

TEST_CASE("a stream that fails during a listing keeps the failure and is not written again") {
  DocsTree t;
  const std::string full = listing(*t.root);
  for (const std::size_t room :
       {std::size_t{0}, std::size_t{10}, std::size_t{40}, full.size() - 1}) {
    CAPTURE(room);
    FillingBuf sink(room);
    std::ostream out(&sink);
    out << *t.root;
    CHECK(out.bad());
    CHECK(sink.text == full.substr(0, room));
    CHECK(sink.tries_when_full <= 1);  // the line that met the end, and nothing after it
  }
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
  // Named lists index the root; a later plain ls adds a child that the index must see.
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

TEST_CASE("standard output passes on every byte, however it is written") {
  // As the framework writes, between the trace's own lines: single characters and
  // short texts past the stream buffer's capacity, and one write larger than it.
  const TempFile sink;
  const std::string& path = sink.path;
  std::cout.flush();
  const int saved = dup(STDOUT_FILENO);
  const int file = open(path.c_str(), O_WRONLY | O_TRUNC);
  REQUIRE(saved >= 0);
  REQUIRE(file >= 0);
  REQUIRE(dup2(file, STDOUT_FILENO) == STDOUT_FILENO);
  close(file);

  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    std::cout.put(c);
    expected += c;
  }
  write_line(std::cout, "a trace line after ", 5000u, " characters");
  expected += "a trace line after 5000 characters\n";
  for (int i = 0; i < 3000; ++i) {
    std::cout << "<" << i << ">";
    expected += "<" + std::to_string(i) + ">";
  }
  const std::string large(10000, 'L');
  std::cout << large;
  expected += large;
  write_line(std::cout, "the last line");
  expected += "the last line\n";
  std::cout << large << std::flush;
  expected += large;

  dup2(saved, STDOUT_FILENO);
  close(saved);
  const std::string written = read_file(path);
  CHECK(written.size() == expected.size());
  CHECK(written == expected);
}

TEST_CASE(
    "a line on standard output waits for the stream tied to it, and a failed one ends the run") {
  // A stream whose flush writes a mark to standard output itself.
  struct MarkOnFlush : std::streambuf {
    int sync() override { return write(STDOUT_FILENO, "[tied]", 6) == 6 ? 0 : -1; }
  };
  const ChildRun tied = run_in_child([] {
    MarkOnFlush mark;
    std::ostream other(&mark);
    std::cout.tie(&other);
    write_line(std::cout, "after the tie");
    std::cout.tie(nullptr);
    write_line(std::cout, "untied");
  });
  CHECK(tied.status == 0);
  CHECK(tied.out == "[tied]after the tie\nuntied\n");
  CHECK(tied.err.empty());

  const ChildRun failed = run_in_child([] {
    std::cout.setstate(std::ios_base::failbit);
    write_line(std::cout, "never written");
  });
  CHECK(failed.status == 1);
  CHECK(failed.out.empty());
  CHECK(failed.err == "cannot write the trace to standard output: the stream had failed\n");
}

TEST_CASE("a character array in a line is its text up to the first NUL") {
  char filled[32] = "abc";  // room beyond the text, all of it NUL
  std::ostringstream out;
  write_line(out, filled, "|", std::string("n\0ul", 4));
  CHECK(out.str() == std::string("abc|n\0ul\n", 9));
}

TEST_CASE("a line on a stream whose flush fails leaves the stream bad") {
  struct FailingSync : std::stringbuf {
    int sync() override { return -1; }
  };
  FailingSync buf;
  std::ostream out(&buf);
  write_line(out, "kept");
  CHECK(buf.str() == "kept\n");
  CHECK(out.bad());
}

TEST_CASE("at exit, a failed standard output fails the run, and another stream does not") {
  const ChildRun failed = run_in_child([] {
    std::cout.setstate(std::ios_base::failbit);
    std::exit(0);
  });
  CHECK(failed.status == 1);
  CHECK(failed.out.empty());
  CHECK(failed.err == "cannot write the trace to standard output: the stream had failed\n");

  const ChildRun elsewhere = run_in_child([] {
    static std::stringbuf other;
    std::cout.rdbuf(&other);
    std::cout.setstate(std::ios_base::failbit);
    std::exit(0);
  });
  CHECK(elsewhere.status == 0);
  CHECK(elsewhere.err.empty());
}

namespace {

// The framework's report goes to standard output's descriptor through a stream of
// its own, unbuffered, so that no capture of std::cout takes it in and a forked
// child holds none of it.
struct ReportBuf : std::streambuf {
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      const ssize_t w = write(STDOUT_FILENO, s + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += w;
    }
    return done;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ReportBuf report_buf;
  std::ostream report(&report_buf);
  doctest::Context context(argc, argv);
  context.setCout(&report);
  return context.run();
}
