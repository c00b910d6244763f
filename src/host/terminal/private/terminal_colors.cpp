// The CGA colours at the terminal's colour depth.
#include "host/terminal/private/terminal_colors.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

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

}  // namespace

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

void appendSgrColor(std::string& out, ColorDepth depth, int color, bool background) {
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
      const int ansi = ansiOfCga(color);
      const int base = (ansi >= 8 ? 90 : 30) + (background ? 10 : 0);
      out += std::to_string(base + (ansi & 7));
      break;
    }
    case ColorDepth::kNoColor: break;
  }
}

}  // namespace zanfly
