// What the unit tests of more than one module share: a tree to list, a capture of
// standard output, a temporary file, a forked child for paths that end the process,
// and names laid out in a name table under a known key.
#pragma once

#include <doctest/doctest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "answer.h"
#include "name_table.h"

// Sends std::cout into a string for the lifetime of the object. The framework's
// own report never goes there: it has a stream of its own (tests/unit/main.cpp).
struct CaptureCout {
  std::ostringstream text;
  std::streambuf* saved = std::cout.rdbuf(text.rdbuf());
  ~CaptureCout() { std::cout.rdbuf(saved); }
};

inline Dir* add_dir(Dir* parent, const std::string& name) {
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

inline std::string listing(Dir& d) {
  std::ostringstream out;
  out << d;
  return out.str();
}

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

inline std::string read_all(int fd) {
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

inline std::string child_name(std::size_t i) { return "c" + std::to_string(i); }

// Names a child is not called: near c0 .. c<count - 1>, and the empty name.
inline std::vector<std::string> missing_names(std::size_t count) {
  return {child_name(count), child_name(count + 1), "c", "", "c0 ", " c0", "C0", "c00", "c0x"};
}

// The key of SipHash's published vectors, bytes 00 01 .. 0f.
constexpr SipKey kVectorKey{0x0706050403020100, 0x0f0e0d0c0b0a0908};

// 32 names, the fewest a directory's index takes, in a first table of 64 slots.
// Under kVectorKey the hashes of w25, w68 and w186 (and of w196, not among them)
// all pick slot 63, the last: w25 takes it, and the probes of the others wrap to
// slots 0 and 1, and that of w196 past them to the first empty slot, 4. The slots
// were computed by a separate model, SipHash-1-3 masked to 6 bits, probing one
// slot on.
inline std::vector<std::string> layout_names() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 29; ++i) names.push_back(child_name(i));
  for (const char* name : {"w25", "w68", "w186"}) names.emplace_back(name);
  return names;
}

// A table's slots as slots_of gives them: each slot's position, or - when empty.
inline const std::string kLayout =
    "30 31 15 0 - 7 11 6 20 22 12 - - - 28 23 - - 9 14 - - - - - - 27 - - - - - "
    "- 26 - - - 3 - - 1 19 - 13 16 - - 17 4 2 18 21 25 - - 8 10 5 24 - - - - 29 ";

inline std::string slots_of(const NameTable& table) {
  std::string slots;
  for (std::size_t at = 0; at < table.slot_count(); ++at) {
    const std::uint32_t position = table.position_at(at);
    slots += (position == NameTable::kNotFound ? "-" : std::to_string(position)) + " ";
  }
  return slots;
}
