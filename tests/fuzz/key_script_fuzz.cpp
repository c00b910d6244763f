// Fuzz target for the --keys script parser: any text is either a script of keys at times that
// never go back, or a KeyScriptError; nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/key_script/scripted_keys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  try {
    const auto keys = zanfly::parseKeyScript(script);
    for (std::size_t i = 1; i < keys.size(); ++i) {
      if (keys[i].at < keys[i - 1].at) {
        __builtin_trap();  // scripted keys come in time order
      }
    }
  } catch (const zanfly::KeyScriptError&) {
  }
  return 0;
}
