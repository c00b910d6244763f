// Parsing the launcher's options.
#include "app/options.hpp"

#include <charconv>

namespace zanfly {
namespace {

int parseNumber(const std::string& text, const std::string& option, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    throw OptionError(option + " wants a number from " + std::to_string(low) + " to " +
                      std::to_string(high) + ", not \"" + text + "\"");
  }
  return value;
}

}  // namespace

std::string usageText() {
  return R"(Usage: zanfly [OPTIONS]

Runs the prank: circles, a rising tone and a fake virus warning until you press a key; the
joke revealed until you press a second key; then "cd c:\" and "dir" through the command
interpreter, and the screen restored.

Options:
  --display terminal|window|headless|web
                      where to show it (default: this terminal when standard output is one,
                      else a window when a graphical display is there); web: ./run builds the
                      page and serves it on 127.0.0.1
  --fast              virtual time: the run takes no wall time and is the same every time
  --keys SCRIPT       keys typed at given times: comma-separated TIME:KEY items, TIME in
                      seconds from the start, KEY a character or a name (Space, Enter, Esc,
                      Tab, Backspace, F1-F12, Up, Down, Left, Right, Home, End, PgUp, PgDn,
                      Ins, Del, Alt+letter, Ctrl+letter), e.g. 2.5:a,4:Enter
  --record DIR        write DIR/frames/NNNNNNNN.png (the screen at each refresh at which it
                      changed, named by milliseconds) and DIR/audio.wav
  --adapter color|mono
                      the emulated display adapter (mono shows only the 80-column text mode)
  --startup-mode N    the adapter's mode at start (default 3; 7 on a mono adapter)
  --drive LETTER=DIR  map a host directory as a DOS drive (default C: is /)
  --no-sound          no sound device
  --pixels sixel|kitty|auto
                      terminal: show the exact picture with a pixel protocol
  --fullscreen        window: start full screen (Alt+Enter toggles)
  --scale N           window: a fixed size of N times 640x480
  --help, --version
)";
}

Options parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) {
        throw OptionError(arg + " needs a value (see zanfly --help)");
      }
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--display") {
      const std::string& kind = value();
      if (kind == "terminal") {
        options.display = DisplayKind::Terminal;
      } else if (kind == "window") {
        options.display = DisplayKind::Window;
      } else if (kind == "headless") {
        options.display = DisplayKind::Headless;
      } else if (kind == "web") {
        throw OptionError(
            "--display web is the page, which ./run --display web builds and serves (or open "
            "build-web/web/zanfly.html)");
      } else {
        throw OptionError("--display wants terminal, window or headless, not \"" + kind + "\"");
      }
    } else if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--keys") {
      try {
        options.keys = parseKeyScript(value());
      } catch (const KeyScriptError& error) {
        throw OptionError(std::string("--keys: ") + error.what());
      }
    } else if (arg == "--record") {
      options.record_dir = value();
    } else if (arg == "--adapter") {
      const std::string& kind = value();
      if (kind == "color" || kind == "colour") {
        options.adapter = AdapterKind::Color;
      } else if (kind == "mono") {
        options.adapter = AdapterKind::Monochrome;
      } else {
        throw OptionError("--adapter wants color or mono, not \"" + kind + "\"");
      }
    } else if (arg == "--startup-mode") {
      options.startup_mode = static_cast<std::uint16_t>(parseNumber(value(), arg, 0, 7));
    } else if (arg == "--drive") {
      const std::string& mapping = value();
      const char letter = mapping.empty() ? '\0' : static_cast<char>(mapping[0] & ~0x20);
      if (mapping.size() < 3 || mapping[1] != '=' || letter < 'A' || letter > 'Z') {
        throw OptionError("--drive wants LETTER=DIR, such as C=/tmp/fixture, not \"" + mapping +
                          "\"");
      }
      options.drives.emplace_back(letter, mapping.substr(2));
    } else if (arg == "--no-sound") {
      options.sound = false;
    } else if (arg == "--pixels") {
      const std::string& kind = value();
      if (kind == "sixel") {
        options.pixels = PixelProtocol::Sixel;
      } else if (kind == "kitty") {
        options.pixels = PixelProtocol::Kitty;
      } else if (kind == "auto") {
        options.pixels = PixelProtocol::Auto;
      } else {
        throw OptionError("--pixels wants sixel, kitty or auto, not \"" + kind + "\"");
      }
    } else if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--scale") {
      options.scale = parseNumber(value(), arg, 1, 16);
    } else {
      throw OptionError("unknown option \"" + arg + "\" (see zanfly --help)");
    }
  }
  if (options.startup_mode) {
    const bool mono = options.adapter == AdapterKind::Monochrome;
    if (mono != (*options.startup_mode == 7)) {
      throw OptionError(mono ? "a mono adapter shows only mode 7"
                             : "a color adapter shows modes 0 to 6, not 7");
    }
  }
  return options;
}

}  // namespace zanfly
