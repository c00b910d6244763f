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
#include "machine/cga_adapter.hpp"

namespace zanfly {

enum class DisplayKind { Terminal, Window, Headless };
enum class PixelProtocol { None, Sixel, Kitty, Auto };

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
  std::vector<std::pair<char, std::filesystem::path>> drives;  // --drive LETTER=DIR
  PixelProtocol pixels = PixelProtocol::None;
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
