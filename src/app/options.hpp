// The launcher's command-line options.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/scripted_keys.hpp"
#include "host/terminal/terminal_front_end.hpp"
#include "machine/cga_adapter.hpp"

namespace zanfly {

enum class DisplayKind { Terminal, Window, Headless };

struct Options {
  std::optional<DisplayKind> display;  // empty: chosen from what the host has
  bool fast = false;
  std::vector<ScriptedKey> keys;
  std::optional<std::filesystem::path> record_dir;
  AdapterKind adapter = AdapterKind::Color;
  std::optional<std::uint16_t> startup_mode;
  bool sound = true;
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

Options parseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string usageText();

}  // namespace zanfly
