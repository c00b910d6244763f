// The CGA colour table and the colour rules of pixels, text attributes and the border.
#include "machine/cga_look.hpp"

#include <cstddef>

namespace zanfly {

std::uint32_t cgaColorRgb(int color) {
  static constexpr std::array<std::uint32_t, 16> kRgb{
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return kRgb[static_cast<std::size_t>(color & 15)];
}

std::array<CgaColor, 4> pixelColors(AdapterMode mode, const ColorState& colors) {
  if (mode != kModeGraphics320 && mode != kModeGraphics320Mono) {
    return {kCgaBlack, kCgaBrightWhite, kCgaBlack, kCgaBrightWhite};
  }
  // Green, red, brown; cyan, magenta, light grey; and, without the colour burst, cyan, red,
  // light grey. The intensity bit brightens all three.
  static constexpr std::array<std::array<CgaColor, 3>, 3> kPalettes{
      {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}}};
  const std::size_t palette = mode == kModeGraphics320Mono ? 2 : (colors.palette & 1U);
  const auto bright = static_cast<CgaColor>(colors.intensity ? 8 : 0);
  const auto& three = kPalettes[palette];
  return {static_cast<CgaColor>(colors.backgroundColor & 15),
          static_cast<CgaColor>(three[0] | bright), static_cast<CgaColor>(three[1] | bright),
          static_cast<CgaColor>(three[2] | bright)};
}

CgaColor pixelColor(AdapterMode mode, const ColorState& colors, std::uint8_t value) {
  return pixelColors(mode, colors)[value & 3U];
}

AttributeColors attributeColors(AdapterKind kind, std::uint8_t attribute) {
  const bool blink = (attribute & 0x80) != 0;
  if (kind == AdapterKind::Color) {
    return {static_cast<CgaColor>(attribute & 15), static_cast<CgaColor>((attribute >> 4) & 7),
            blink};
  }
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  if (foreground == 0 && background == 0) {
    return {kCgaBlack, kCgaBlack, blink};
  }
  if (foreground == 0 && background == 7) {
    return {kCgaBlack, kCgaLightGrey, blink};
  }
  return {(attribute & 0x08) != 0 ? kCgaBrightWhite : kCgaLightGrey, kCgaBlack, blink};
}

CgaColor borderColor(AdapterMode mode, const ColorState& colors) {
  const auto info = adapterModeInfo(mode);
  if (!info || !info->graphics) {
    return static_cast<CgaColor>(colors.border & 15);
  }
  if (mode == kModeGraphics640) {
    return kCgaBlack;
  }
  return static_cast<CgaColor>(colors.backgroundColor & 15);
}

MonitorArea monitorAreaWithin(int width, int height) {
  if (width <= 0 || height <= 0) {
    return {};
  }
  MonitorArea area;
  const auto w = static_cast<std::int64_t>(width);
  const auto h = static_cast<std::int64_t>(height);
  // The width that fits, and the height that width gives, so that the area is never taller
  // than 4:3 of its width.
  area.width = w * kMonitorAspectHeight >= h * kMonitorAspectWidth
                   ? static_cast<int>(h * kMonitorAspectWidth / kMonitorAspectHeight)
                   : width;
  area.height =
      static_cast<int>(std::int64_t{area.width} * kMonitorAspectHeight / kMonitorAspectWidth);
  area.x = (width - area.width) / 2;
  area.y = (height - area.height) / 2;
  return area;
}

}  // namespace zanfly
