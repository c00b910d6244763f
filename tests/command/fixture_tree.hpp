// A small directory tree for the interpreter's tests, made in a fresh temporary directory and
// removed again: fixed names, sizes and modification times (2024-03-05 14:07 UTC).
//   Long File Name.text  1000 bytes      Projects 2024/      (directory)
//   README.TXT             12 bytes      work/main/          (directories)
//   café.txt                5 bytes      work/notes.md       3 bytes
//   日本.txt                7 bytes      inside -> work      (link inside the tree)
//                                        outside -> /        (link out of the tree)
#pragma once

#include <ctime>
#include <string>

namespace zanfly {

class FixtureTree {
 public:
  static constexpr std::time_t kModified_s = 1709647620;

  FixtureTree();
  ~FixtureTree();
  FixtureTree(const FixtureTree&) = delete;
  FixtureTree& operator=(const FixtureTree&) = delete;

  // The tree's root, canonical (no links on the way).
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace zanfly
