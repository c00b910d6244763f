// Windows' keys as PC keys, for the console's key records and the window's key messages alike:
// the virtual key, the hardware scan code (which is the PC's own set-1 code), the character it
// typed and the shift state in, the PC key out, named through the one keyboard model
// (machine/pc_keys.hpp). Pure.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/pc_keys.hpp"

namespace zanfly {

struct WindowsKey {
  std::uint16_t virtual_key = 0;  // VK_...
  std::uint16_t scan_code = 0;    // set 1
  bool extended = false;          // the grey keys beside the keypad, the keypad's Enter and /
  char16_t character = 0;         // what the key typed with the shift state, 0 for none
  ShiftState state;
};

// Empty for a key that puts nothing in the buffer (a shift key alone, Alt with a keypad digit).
std::optional<PcKey> pcKeyOfWindowsKey(const WindowsKey& key);

}  // namespace zanfly
