// The command tails of runCommand's texts and the arguments a child gets from each: one table
// for the core's test of the tail and the host's test of the child's arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zanfly::testing {

struct TailCase {
  const char* name;
  std::string text;
  std::vector<std::uint8_t> tail;  // empty: not given, only the count and the end are checked
  std::vector<std::string> arguments;
};

inline std::vector<TailCase> commandTailCases() {
  std::string long_text;
  for (int i = 0; i < 200; ++i) {
    long_text += static_cast<char>('A' + i % 26);
  }
  const std::string kept = long_text.substr(0, 124);
  std::vector<std::uint8_t> long_tail{127, '/', 'C', ' '};
  long_tail.insert(long_tail.end(), kept.begin(), kept.end());
  long_tail.push_back(13);

  return {
      {"cd", "cd c:\\", {9, '/', 'C', ' ', 'c', 'd', ' ', 'c', ':', '\\', 13}, {"/C", "cd c:\\"}},
      {"dir", "dir", {6, '/', 'C', ' ', 'd', 'i', 'r', 13}, {"/C", "dir"}},
      {"empty", "", {0, 13}, {}},
      {"200 bytes", long_text, long_tail, {"/C", kept}},
      // Bytes a shell would act on are only text: they stay inside the one argument.
      {"shell bytes", "dir & rm \"$x\"; `y`", {}, {"/C", "dir & rm \"$x\"; `y`"}},
  };
}

}  // namespace zanfly::testing
