// The option table, and parsing the launcher's command line against it.
#include "app/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "host/command_process/helper_files.hpp"
#include "host/recording/recording.hpp"

#ifndef ZANFLY_VERSION
#error "ZANFLY_VERSION names the project's version"
#endif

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

void setDisplay(Options& options, const std::string& kind) {
  if (kind == "terminal") {
    options.display = DisplayKind::Terminal;
  } else if (kind == "window") {
    options.display = DisplayKind::Window;
  } else if (kind == "headless") {
    options.display = DisplayKind::Headless;
  } else if (kind == "web") {
    options.display = DisplayKind::Web;
  } else {
    throw OptionError("--display wants terminal, window, headless or web, not \"" + kind + "\"");
  }
}

// The keys of a key script file, read line by line as it streams in (the text is never held
// whole); a file that cannot be read, or a folder, is a bad option.
std::vector<ScriptedKey> readKeyFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw OptionError("--keys @" + path + ": is a folder, not a key script file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw OptionError("--keys @" + path + ": cannot read the file");
  }
  constexpr std::size_t kMaxBytes = 16 << 20;  // far more than any run's keys
  KeyScriptFileReader reader;
  std::string line;
  std::size_t bytes = 0;
  while (std::getline(in, line)) {
    bytes += line.size() + 1;
    if (bytes > kMaxBytes + 1) {
      throw OptionError("--keys @" + path + ": the file is larger than 16 MB");
    }
    reader.addLine(line);
  }
  if (in.bad()) {
    throw OptionError("--keys @" + path + ": cannot read the file");
  }
  return reader.take();
}

void setKeys(Options& options, const std::string& script) {
  try {
    options.keys = script.starts_with('@') ? readKeyFile(script.substr(1)) : parseKeyScript(script);
  } catch (const KeyScriptError& error) {
    throw OptionError(std::string("--keys: ") + error.what());
  }
}

void setAdapter(Options& options, const std::string& kind) {
  if (kind == "color" || kind == "colour") {
    options.adapter = AdapterKind::Color;
  } else if (kind == "mono") {
    options.adapter = AdapterKind::Monochrome;
  } else {
    throw OptionError("--adapter wants color or mono, not \"" + kind + "\"");
  }
}

void addDrive(Options& options, const std::string& mapping) {
  const char letter = mapping.empty() ? '\0' : static_cast<char>(mapping[0] & ~0x20);
  if (mapping.size() < 3 || mapping[1] != '=' || letter < 'A' || letter > 'Z') {
    throw OptionError("--drive wants LETTER=DIR, such as C=/tmp/fixture, not \"" + mapping + "\"");
  }
  options.drives.emplace_back(letter, mapping.substr(2));
}

void setPixels(Options& options, const std::string& kind) {
  if (kind == "sixel") {
    options.pixels = TerminalPixels::kSixel;
  } else if (kind == "kitty") {
    options.pixels = TerminalPixels::kKitty;
  } else if (kind == "auto") {
    options.pixels = TerminalPixels::kAuto;
  } else if (kind == "none") {
    options.pixels = TerminalPixels::kNone;
  } else {
    throw OptionError("--pixels wants auto, sixel, kitty or none, not \"" + kind + "\"");
  }
}

void setSymbols(Options& options, const std::string& list) {
  options.symbols = parseTerminalSymbols(list);
  if (!options.symbols) {
    throw OptionError(
        "--symbols wants a comma-separated list of blocks, braille, sextants or all, not \"" +
        list + "\"");
  }
}

constexpr std::array kOptions = {
    OptionSpec{"display", '\0', "terminal|window|headless|web",
               "where to show it (default: this terminal when standard output is one,\n"
               "else a window when a graphical display is there); web: the installed web\n"
               "page, opened in a browser (./run --display web builds it and serves it)",
               setDisplay},
    OptionSpec{"fast", '\0', "",
               "virtual time: the run takes no wall time and is the same every time\n"
               "(with a terminal or a window it needs --keys: nothing waits for you)",
               [](Options& o, const std::string&) { o.fast = true; }},
    OptionSpec{"keys", '\0', "SCRIPT",
               "keys typed at given times: comma-separated TIME:KEY items, TIME in\n"
               "seconds from the start, KEY a character or a name (Space, Enter, Esc,\n"
               "Tab, Backspace, F1-F12, Up, Down, Left, Right, Home, End, PgUp, PgDn,\n"
               "Ins, Del, Alt+letter, Ctrl+letter), e.g. 2.5:a,4:Enter; @FILE reads\n"
               "the script from FILE (items separated by commas or line ends), such\n"
               "as a recording's keys.txt, to replay that run",
               setKeys},
    OptionSpec{"record", '\0', "DIR",
               "write DIR/frames/NNNNNNNN.png (the screen at each refresh at which it\n"
               "changed, named by milliseconds), DIR/audio.wav and DIR/keys.txt (the\n"
               "run's keys as a key script)",
               [](Options& o, const std::string& dir) {
                 if (dir.empty()) {
                   throw OptionError("--record wants a folder name, not an empty one");
                 }
                 o.record_dir = dir;
               }},
    OptionSpec{"force", '\0', "",
               "--record into a folder that holds a recording, --video over a file: replace them",
               [](Options& o, const std::string&) { o.force = true; }},
    OptionSpec{"video", '\0', "FILE",
               "write the run as a video: FILE.mp4 (H.264, AAC), FILE.webm (VP9, Opus)\n"
               "or FILE.gif (no sound)",
               [](Options& o, const std::string& file) {
                 if (!isVideoFileName(file)) {
                   throw OptionError(
                       "--video wants a file name ending in .mp4, .webm or .gif, not \"" + file +
                       "\"");
                 }
                 o.video = file;
               }},
    OptionSpec{"video-scale", '\0', "N", "the video's size: N times 640x480 (default 1, at most 4)",
               [](Options& o, const std::string& factor) {
                 o.video_scale = parseNumber(factor, "--video-scale", 1, 4);
               }},
    OptionSpec{"adapter", '\0', "color|mono",
               "the emulated display adapter (mono shows only the 80-column text mode)",
               setAdapter},
    OptionSpec{
        "startup-mode", '\0', "N", "the adapter's mode at start (default 3; 7 on a mono adapter)",
        [](Options& o, const std::string& mode) {
          o.startup_mode = static_cast<std::uint16_t>(parseNumber(mode, "--startup-mode", 0, 7));
        }},
    OptionSpec{"drive", '\0', "LETTER=DIR", "map a host directory as a DOS drive (default C: is /)",
               addDrive},
    OptionSpec{"no-sound", '\0', "", "no sound device",
               [](Options& o, const std::string&) { o.sound = false; }},
    OptionSpec{"volume", '\0', "PERCENT",
               "the live sound's level, 0 to 100 (default 50); recordings keep the\n"
               "speaker's own level",
               [](Options& o, const std::string& level) {
                 o.volume = parseNumber(level, "--volume", 0, 100);
               }},
    OptionSpec{"pixels", '\0', "auto|sixel|kitty|none",
               "terminal: how graphics show, as the exact picture through a pixel\n"
               "protocol or as text and symbols (default auto: a pixel protocol where\n"
               "the terminal says it has one)",
               setPixels},
    OptionSpec{"symbols", '\0', "LIST",
               "terminal: the symbols graphics cells may use besides half blocks,\n"
               "comma-separated from blocks, braille, sextants, or all (default\n"
               "blocks,braille; sextants too in kitty)",
               setSymbols},
    OptionSpec{"fullscreen", '\0', "", "window: start full screen (Alt+Enter toggles)",
               [](Options& o, const std::string&) { o.fullscreen = true; }},
    OptionSpec{"scale", '\0', "N", "window: a fixed size of N times 640x480",
               [](Options& o, const std::string& factor) {
                 o.scale = parseNumber(factor, "--scale", 1, 16);
               }},
    OptionSpec{"help", 'h', "", "show this help and exit",
               [](Options& o, const std::string&) { o.help = true; }},
    OptionSpec{"version", 'V', "", "show the version and exit",
               [](Options& o, const std::string&) { o.version = true; }},
};

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn `a` into `b`.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string unknownOption(const std::string& arg, std::string_view name) {
  const OptionSpec* nearest = nullptr;
  std::size_t best = 0;
  for (const OptionSpec& entry : kOptions) {
    const std::size_t distance = editDistance(name, entry.name);
    if (nearest == nullptr || distance < best) {
      nearest = &entry;
      best = distance;
    }
  }
  // Close enough to be a slip of the fingers: two edits, fewer for a short name.
  if (nearest != nullptr && !name.empty() &&
      best <= std::min<std::size_t>(2, name.size() / 3 + 1)) {
    return "unknown option \"" + arg + "\" (did you mean --" + std::string(nearest->name) + "?)";
  }
  return "unknown option \"" + arg + "\" (see zanfly --help)";
}

// The option a long name stands for: itself, or the one option it is a prefix of.
const OptionSpec& findLong(const std::string& arg, std::string_view name) {
  std::vector<const OptionSpec*> matches;
  for (const OptionSpec& entry : kOptions) {
    if (entry.name == name) {
      return entry;
    }
    if (!name.empty() && entry.name.starts_with(name)) {
      matches.push_back(&entry);
    }
  }
  if (matches.size() == 1) {
    return *matches.front();
  }
  if (matches.empty()) {
    throw OptionError(unknownOption(arg, name));
  }
  std::string names;
  for (const OptionSpec* entry : matches) {
    names += (names.empty() ? "--" : ", --") + std::string(entry->name);
  }
  throw OptionError("option \"" + arg + "\" is ambiguous: " + names);
}

const OptionSpec& findShort(char letter) {
  for (const OptionSpec& entry : kOptions) {
    if (entry.short_name != '\0' && entry.short_name == letter) {
      return entry;
    }
  }
  throw OptionError("unknown option \"-" + std::string(1, letter) + "\" (see zanfly --help)");
}

// Parses one "--name[=value]" at args[i]; moves i past a separate value.
void parseLong(const std::vector<std::string>& args, std::size_t& i, Options& options) {
  const std::string& arg = args[i];
  const std::size_t equals = arg.find('=');
  const std::string_view name =
      std::string_view(arg).substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
  const OptionSpec& entry = findLong(arg, name);
  const std::string shown = "--" + std::string(entry.name);
  if (entry.value.empty()) {
    if (equals != std::string::npos) {
      throw OptionError(shown + " takes no value (see zanfly --help)");
    }
    entry.apply(options, {});
    return;
  }
  if (equals != std::string::npos) {
    entry.apply(options, arg.substr(equals + 1));
    return;
  }
  if (i + 1 >= args.size()) {
    throw OptionError(shown + " needs a value (see zanfly --help)");
  }
  entry.apply(options, args[++i]);
}

// Parses "-x", "-xy" (flags) and "-xVALUE" or "-x VALUE" at args[i].
void parseShort(const std::vector<std::string>& args, std::size_t& i, Options& options) {
  const std::string& arg = args[i];
  for (std::size_t at = 1; at < arg.size(); ++at) {
    const OptionSpec& entry = findShort(arg[at]);
    if (entry.value.empty()) {
      entry.apply(options, {});
      continue;
    }
    if (at + 1 < arg.size()) {
      entry.apply(options, arg.substr(at + 1));
    } else if (i + 1 < args.size()) {
      entry.apply(options, args[++i]);
    } else {
      throw OptionError("-" + std::string(1, arg[at]) + " needs a value (see zanfly --help)");
    }
    return;
  }
}

void checkTogether(const Options& options) {
  if (options.startup_mode) {
    const bool mono = options.adapter == AdapterKind::Monochrome;
    if (mono != (*options.startup_mode == 7)) {
      throw OptionError(mono ? "a mono adapter shows only mode 7"
                             : "a color adapter shows modes 0 to 6, not 7");
    }
  }
}

}  // namespace

std::span<const OptionSpec> optionTable() {
  return kOptions;
}

Options parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      if (i + 1 < args.size()) {
        throw OptionError("unexpected argument \"" + args[i + 1] +
                          "\" (zanfly takes options only)");
      }
      break;
    }
    if (arg.starts_with("--")) {
      parseLong(args, i, options);
    } else if (arg.size() > 1 && arg[0] == '-') {
      parseShort(args, i, options);
    } else {
      throw OptionError("unexpected argument \"" + arg + "\" (zanfly takes options only)");
    }
  }
  checkTogether(options);
  return options;
}

std::string usageText() {
  std::string text = R"(Usage: zanfly [OPTIONS]

Runs the prank: circles, a rising tone and a fake virus warning until you press a key; the
joke revealed until you press a second key; then "cd c:\" and "dir" through the command
interpreter, and the screen restored.

Options:
)";
  constexpr std::size_t kHelpColumn = 22;
  for (const OptionSpec& entry : kOptions) {
    std::string left = entry.short_name != '\0' ? "  -" + std::string(1, entry.short_name) + ", --"
                                                : std::string("  --");
    left += entry.name;
    if (!entry.value.empty()) {
      left += " " + std::string(entry.value);
    }
    std::string_view help = entry.help;
    if (left.size() + 2 > kHelpColumn) {
      text += left + "\n" + std::string(kHelpColumn, ' ');
    } else {
      text += left + std::string(kHelpColumn - left.size(), ' ');
    }
    for (std::size_t cut = help.find('\n'); cut != std::string_view::npos; cut = help.find('\n')) {
      text += std::string(help.substr(0, cut)) + "\n" + std::string(kHelpColumn, ' ');
      help.remove_prefix(cut + 1);
    }
    text += std::string(help) + "\n";
  }
  text +=
      "\nLong options may be shortened to any unique prefix; a value may follow as\n"
      "--option=VALUE or as the next argument. Exit status: the program's (0), 1 when\n"
      "a run could not go on, 2 for bad options or a display that cannot be used.\n";
  return text;
}

std::string versionText() {
  const std::filesystem::path licence = licenceFile();
  return "zanfly " ZANFLY_VERSION
         "\n"
         "Copyright (c) the zanfly developers. MIT licence" +
         (licence.empty() ? std::string(".") : ": see " + licence.string() + ".") + "\n";
}

}  // namespace zanfly
