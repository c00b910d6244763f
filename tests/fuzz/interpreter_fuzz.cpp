// Fuzz target for the interpreter's command lines on the fixture tree mapped as C: (the input
// split into lines at CR and LF): no crash, and no current directory ever outside the tree.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "command/fixture_tree.hpp"
#include "command/interpreter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zanfly::FixtureTree tree;
  zanfly::DriveTable table;
  if (!table.mapDrive('C', tree.root())) {
    __builtin_trap();
  }
  zanfly::CommandInterpreter interpreter(table);
  std::string_view lines(reinterpret_cast<const char*>(data), size);
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find_first_of("\r\n"), lines.size());
    if (!interpreter.runLine(lines.substr(0, end))) {
      break;  // EXIT
    }
    interpreter.takeOutput();
    lines.remove_prefix(std::min(end + 1, lines.size()));
    const auto here = interpreter.table().resolve("C:");
    if (!here) {
      __builtin_trap();
    }
    std::error_code error;
    const std::string canonical =
        std::filesystem::canonical(interpreter.table().hostPath(*here), error).string();
    if (!error && canonical.rfind(tree.root(), 0) != 0) {
      __builtin_trap();  // out of the drive
    }
  }
  return 0;
}
