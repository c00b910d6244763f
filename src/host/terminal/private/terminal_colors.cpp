// The CGA colours at the terminal's colour depth.
#include "host/terminal/private/terminal_colors.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/cga_adapter.hpp"

namespace zanfly {
namespace {

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};

Rgb rgbOf(std::uint32_t packed) {
  return Rgb{static_cast<int>((packed >> 16) & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
             static_cast<int>(packed & 0xFF)};
}

// Colour `index` (16 to 255) of the xterm palette: a 6x6x6 cube from 16 and 24 greys from 232.
Rgb xterm256(int index) {
  static constexpr std::array<int, 6> kLevels{0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return Rgb{grey, grey, grey};
  }
  const auto cube = static_cast<std::size_t>(index - 16);
  return Rgb{kLevels[cube / 36], kLevels[(cube / 6) % 6], kLevels[cube % 6]};
}

int distance(Rgb a, Rgb b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

// The numbers of SGR parameters split at ';' and ':', -1 for an empty one.
std::vector<int> sgrNumbers(std::string_view parameters) {
  std::vector<int> numbers;
  std::size_t start = 0;
  while (start <= parameters.size()) {
    const auto end = std::min(parameters.find_first_of(";:", start), parameters.size());
    int value = -1;
    if (end > start) {
      std::from_chars(parameters.data() + start, parameters.data() + end, value);
    }
    numbers.push_back(value);
    start = end + 1;
  }
  return numbers;
}

}  // namespace

ColorDepth colorDepthFromReplies(ColorDepth from_environment, const ColorReplies& replies) {
  if (from_environment == ColorDepth::kNoColor || from_environment == ColorDepth::kTrueColor) {
    return from_environment;
  }
  if (replies.direct) {
    return ColorDepth::kTrueColor;
  }
  if (replies.colors >= 256) {
    return ColorDepth::k256;
  }
  return from_environment;
}

bool penHoldsDirectColor(std::string_view parameters) {
  const std::vector<int> numbers = sgrNumbers(parameters);
  for (std::size_t i = 0; i + 4 < numbers.size(); ++i) {
    if (numbers[i] != 38 || numbers[i + 1] != 2) {
      continue;
    }
    // The colour space's number may stand (or stand empty) between the 2 and the colour.
    for (std::size_t first = i + 2; first <= i + 3 && first + 2 < numbers.size(); ++first) {
      if (numbers[first] == 1 && numbers[first + 1] == 2 && numbers[first + 2] == 3) {
        return true;
      }
    }
  }
  return false;
}

AnsiMap standardAnsiMap() {
  AnsiMap map{};
  for (int color = 0; color < 16; ++color) {
    map[static_cast<std::size_t>(color)] = ansiOfCga(color);
  }
  return map;
}

AnsiMap ansiMapOfPalette(const std::array<std::optional<std::uint32_t>, 16>& palette) {
  for (const auto& entry : palette) {
    if (!entry) {
      return standardAnsiMap();
    }
  }
  AnsiMap map{};
  for (std::size_t cga = 0; cga < map.size(); ++cga) {
    const Rgb target = rgbOf(cgaColorRgb(static_cast<int>(cga)));
    std::size_t best = 0;
    for (std::size_t ansi = 1; ansi < palette.size(); ++ansi) {
      if (distance(rgbOf(*palette[ansi]), target) < distance(rgbOf(*palette[best]), target)) {
        best = ansi;
      }
    }
    map[cga] = static_cast<int>(best);
  }
  return map;
}

std::optional<std::uint32_t> shownRgb(ColorDepth depth, int color, const AnsiMap& ansi,
                                      const std::array<std::optional<std::uint32_t>, 16>& palette) {
  switch (depth) {
    case ColorDepth::kTrueColor: return cgaColorRgb(color);
    case ColorDepth::k256: {
      const Rgb rgb = xterm256(nearest256(color));
      return static_cast<std::uint32_t>((rgb.red << 16) | (rgb.green << 8) | rgb.blue);
    }
    case ColorDepth::k16:
      return palette[static_cast<std::size_t>(ansi[static_cast<std::size_t>(color & 15)])];
    case ColorDepth::kNoColor: break;
  }
  return std::nullopt;
}

ColorDepth colorDepthFromEnvironment(std::string_view no_color, std::string_view colorterm,
                                     std::string_view term) {
  if (!no_color.empty()) {
    return ColorDepth::kNoColor;
  }
  if (colorterm == "truecolor" || colorterm == "24bit") {
    return ColorDepth::kTrueColor;
  }
  if (term.find("256") != std::string_view::npos) {
    return ColorDepth::k256;
  }
  return ColorDepth::k16;
}

int nearest256(int color) {
  static const std::array<int, 16> kNearest = [] {
    std::array<int, 16> nearest{};
    for (std::size_t cga = 0; cga < nearest.size(); ++cga) {
      const Rgb target = rgbOf(cgaColorRgb(static_cast<int>(cga)));
      int best = 16;
      for (int index = 16; index < 256; ++index) {
        if (distance(xterm256(index), target) < distance(xterm256(best), target)) {
          best = index;
        }
      }
      nearest[cga] = best;
    }
    return nearest;
  }();
  return kNearest[static_cast<std::size_t>(color & 15)];
}

int ansiOfCga(int color) {
  const int low = color & 7;
  const int ansi = ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
  return ansi | (color & 8);
}

void appendSgrColor(std::string& out, ColorDepth depth, int color, bool background,
                    const AnsiMap& ansi_map) {
  switch (depth) {
    case ColorDepth::kTrueColor: {
      const Rgb rgb = rgbOf(cgaColorRgb(color));
      out += background ? "48;2;" : "38;2;";
      out += std::to_string(rgb.red) + ';' + std::to_string(rgb.green) + ';' +
             std::to_string(rgb.blue);
      break;
    }
    case ColorDepth::k256:
      out += background ? "48;5;" : "38;5;";
      out += std::to_string(nearest256(color));
      break;
    case ColorDepth::k16: {
      const int ansi = ansi_map[static_cast<std::size_t>(color & 15)];
      const int base = (ansi >= 8 ? 90 : 30) + (background ? 10 : 0);
      out += std::to_string(base + (ansi & 7));
      break;
    }
    case ColorDepth::kNoColor: break;
  }
}

}  // namespace zanfly
