// A scripted key source: keys typed at given machine times, from a script such as
// "2.5:a,4:Enter" (seconds of machine time from the start, a colon, a key name).
#pragma once

#include <optional>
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
};

// A script that cannot be read; what() is one line that says what is wrong and where.
class KeyScriptError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Parses comma-separated TIME:KEY items. TIME is seconds with up to 9 decimals; times must not
// decrease. Throws KeyScriptError, whose message shows the script's bytes escaped.
std::vector<ScriptedKey> parseKeyScript(std::string_view script);
// The same, the keys appended to `keys`, after which their times must come.
void appendKeyScript(std::string_view script, std::vector<ScriptedKey>& keys);

// A name for `key` that pcKeyFromName() reads back as the same key, if the key has one that a
// key script can hold (a comma has none: it separates the items).
std::optional<std::string> keyScriptName(PcKey key);
// Seconds of machine time `t` as a key script writes them, with nine decimals, rounded up so
// that parseKeyScript() gives `t` back exactly.
std::string keyScriptSeconds(MachineTime t);

// The text of a key script file (--keys @FILE): items separated by commas or line ends, blank
// lines and a final line end ignored, so that a file written one item a line reads as well as
// one written on one line. Throws KeyScriptError.
std::vector<ScriptedKey> parseKeyScriptFile(std::string_view text);

// A key script file read line by line as it streams in: memory for the longest line and the
// keys, never for the whole text.
class KeyScriptFileReader {
 public:
  // One line, without its line end. Throws KeyScriptError.
  void addLine(std::string_view line);
  std::vector<ScriptedKey> take() { return std::move(keys_); }

 private:
  std::vector<ScriptedKey> keys_;
};

// Puts each key into `buffer` when machine time reaches its time, keys of the same time in
// their order. The scheduler holds one event for the script at a time.
void scheduleKeys(Scheduler& scheduler, KeyboardBuffer& buffer, std::vector<ScriptedKey> keys);

}  // namespace zanfly
