// Prints the table that the name index builds for a directory of 64 fixed names
// (each slot's position, or - when empty), under the run's key, or under the key
// given as two hexadecimal words: input_check compares it between runs, to see that
// each run draws a key of its own and that a key from the system's random source
// is the one used.
//
// usage: index_layout [K0 K1]

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "answer.h"
#include "name_index.h"
#include "name_table.h"

int main(int argc, char** argv) {
  if (argc != 1 && argc != 3) {
    std::cerr << "usage: index_layout [K0 K1]\n";
    return 2;
  }
  Dir* root = new_dir(nullptr, "/");
  for (int i = 0; i < 64; ++i) root->subdirs.push_back(new_dir(root, "n" + std::to_string(i)));
  NameIndex index;
  if (argc == 3) {
    index.key = SipKey{std::strtoull(argv[1], nullptr, 16), std::strtoull(argv[2], nullptr, 16)};
  }
  if (find_child(index, root, "n0") != root->subdirs[0]) {
    std::cerr << "index_layout: n0 not found\n";
    return 1;
  }
  const NameTable& table = index.dirs.at(root).table;
  for (std::size_t at = 0; at < table.slot_count(); ++at) {
    const std::uint32_t position = table.position_at(at);
    if (position == NameTable::kNotFound) {
      std::cout << "- ";
    } else {
      std::cout << position << ' ';
    }
  }
  std::cout << '\n';
  return std::cout.flush() ? 0 : 1;
}
