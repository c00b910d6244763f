// The launcher's command-line options: what they set, and the table that names them. Each
// option is one row of the table (its names, its value, its help and what it does); the parser,
// the help text and the checks of the man page and shell completions all read that table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/key_script/scripted_keys.hpp"
#include "host/terminal/terminal_front_end.hpp"
#include "machine/cga_adapter.hpp"

namespace zanfly {

// Web: no run here; the installed web page is opened in a browser.
enum class DisplayKind { Terminal, Window, Headless, Web };

struct Options {
  std::optional<DisplayKind> display;  // empty: chosen from what the host has
  bool fast = false;
  std::vector<ScriptedKey> keys;
  std::optional<std::filesystem::path> record_dir;
  bool force = false;  // --record into a folder that holds a recording replaces it
  std::optional<std::filesystem::path> video;  // .mp4, .webm or .gif
  int video_scale = 1;
  AdapterKind adapter = AdapterKind::Color;
  std::optional<std::uint16_t> startup_mode;
  bool sound = true;
  // The live sound's level in percent of the speaker's full scale; recordings keep full scale.
  int volume = 50;
  std::vector<std::pair<char, std::filesystem::path>> drives;  // --drive LETTER=DIR
  TerminalPixels pixels = TerminalPixels::kAuto;
  std::optional<TerminalSymbols> symbols;  // empty: what the terminal is known to draw
  bool fullscreen = false;
  std::optional<int> scale;
  bool help = false;
  bool version = false;
};

// A bad option; what() is one line for the user.
class OptionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One option. `value` names the option's value in the help ("DIR", "color|mono"); an option
// with an empty `value` is a flag and takes none. `help` may hold '\n' between its lines.
// `apply` sets what the option means; it throws OptionError for a bad value.
struct OptionSpec {
  std::string_view name;  // the long name, without "--"
  char short_name;        // '\0' for none
  std::string_view value;
  std::string_view help;
  void (*apply)(Options& options, const std::string& value);
};

// Every option, in the order of the help text.
std::span<const OptionSpec> optionTable();

// GNU-style parsing against optionTable(): "--name value", "--name=value", a unique prefix of a
// long name, "-x" and bundled short flags ("-hV"), and "--" (after which nothing may follow, as
// zanfly takes no operands). A misspelt long name gets the nearest name as a suggestion.
Options parseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string usageText();
// The text of --version.
std::string versionText();

}  // namespace zanfly
