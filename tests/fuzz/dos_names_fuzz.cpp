// Fuzz target for the 8.3 name chooser with many names: every entry of a directory gets a DOS
// name of its own, of at most 8 and 3 bytes that DOS names may hold. The input is a list of
// names (split at NUL bytes), each repeated with a running number up to the count in the first
// two bytes, so that small inputs make folders of thousands of colliding names: a chooser that
// is quadratic in the collisions shows up as a timeout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "command/dos_names.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t repeat = 1 + ((static_cast<std::size_t>(data[0]) << 8 | data[1]) % 20000);
  std::vector<std::string> stems(1);
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == 0) {
      stems.emplace_back();
    } else {
      stems.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<std::string> names;
  for (const std::string& stem : stems) {
    for (std::size_t n = 0; n < repeat && names.size() < 60000; ++n) {
      names.push_back(n == 0 ? stem : stem + std::to_string(n));
    }
  }
  const std::vector<zanfly::ShortName> chosen = zanfly::assignShortNames(names);
  std::unordered_set<std::string> distinct;
  for (const zanfly::ShortName& name : chosen) {
    if (name.base.empty() || name.base.size() > 8 || name.ext.size() > 3) {
      __builtin_trap();
    }
    for (const char c : name.base + name.ext) {
      if (!zanfly::isDosNameByte(static_cast<unsigned char>(c))) {
        __builtin_trap();
      }
    }
    distinct.insert(name.text());
  }
  // Host names repeated in the input are one entry each for the host too; others are distinct.
  const std::unordered_set<std::string> distinct_hosts(names.begin(), names.end());
  if (distinct.size() < distinct_hosts.size()) {
    __builtin_trap();
  }
  return 0;
}
