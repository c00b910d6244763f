// Fuzz target for the option parser: any arguments (the input split at NUL bytes) give options
// or an OptionError, and the error's message, as printed, holds no control byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "encoding/printable_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  try {
    zanfly::parseOptions(args);
  } catch (const zanfly::OptionError& error) {
    for (const char c : zanfly::printableText(error.what())) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        __builtin_trap();  // a control byte would reach the user's terminal
      }
    }
  }
  return 0;
}
