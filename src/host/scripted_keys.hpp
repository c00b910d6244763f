// A scripted key source: keys typed at given machine times, from a script such as
// "2.5:a,4:Enter" (seconds of machine time from the start, a colon, a key name).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keyboard_buffer.hpp"
#include "machine/machine_time.hpp"
#include "machine/scheduler.hpp"

namespace zanfly {

struct ScriptedKey {
  MachineTime at = 0;
  PcKey key;
  std::string name;
};

// A script that cannot be read; what() is one line that says what is wrong and where.
class KeyScriptError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Parses comma-separated TIME:KEY items. TIME is seconds with up to 9 decimals; times must not
// decrease. Throws KeyScriptError.
std::vector<ScriptedKey> parseKeyScript(std::string_view script);

// Puts each key into `buffer` when machine time reaches its time.
void scheduleKeys(Scheduler& scheduler, KeyboardBuffer& buffer,
                  const std::vector<ScriptedKey>& keys);

}  // namespace zanfly
