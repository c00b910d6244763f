// How the adapter's screen looks: the colour table, pixel values in each graphics mode, palette
// and intensity, text attributes on both adapter kinds, the border, the blinking, and the 4:3
// monitor.
#include "machine/cga_look.hpp"

#include <gtest/gtest.h>

namespace zanfly {
namespace {

TEST(CgaLook, TheSixteenColoursHaveTheMonitorsRgbValues) {
  const std::uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int color = 0; color < 16; ++color) {
    EXPECT_EQ(cgaColorRgb(color), expected[color]) << color;
    EXPECT_EQ(cgaColorRgb(color + 16), expected[color]) << "only the low four bits count";
  }
}

TEST(CgaLook, PixelValuesShowTheBackgroundThenTheModesPalette) {
  struct Case {
    AdapterMode mode;
    std::uint8_t palette;
    bool intensity;
    std::array<CgaColor, 3> values_1_to_3;
  };
  const Case cases[] = {
      {kModeGraphics320, 0, false, {2, 4, 6}},  // green, red, brown
      {kModeGraphics320, 0, true, {10, 12, 14}},
      {kModeGraphics320, 1, false, {3, 5, 7}},  // cyan, magenta, light grey
      {kModeGraphics320, 1, true, {11, 13, 15}},
      // Without the colour burst the palette bit does not count: cyan, red, light grey.
      {kModeGraphics320Mono, 0, false, {3, 4, 7}},
      {kModeGraphics320Mono, 0, true, {11, 12, 15}},
      {kModeGraphics320Mono, 1, false, {3, 4, 7}},
      {kModeGraphics320Mono, 1, true, {11, 12, 15}},
  };
  for (const Case& c : cases) {
    for (const std::uint8_t background : std::initializer_list<std::uint8_t>{0, 2, 9, 15}) {
      const ColorState colors{0, background, c.palette, c.intensity};
      const auto shown = pixelColors(c.mode, colors);
      EXPECT_EQ(shown[0], background);
      for (std::uint8_t value = 1; value < 4; ++value) {
        EXPECT_EQ(shown[value], c.values_1_to_3[value - 1u])
            << "mode " << c.mode << " palette " << int{c.palette} << " intensity " << c.intensity
            << " value " << int{value};
        EXPECT_EQ(pixelColor(c.mode, colors, value), shown[value]);
        EXPECT_EQ(pixelColor(c.mode, colors, static_cast<std::uint8_t>(value + 4)), shown[value])
            << "only the low two bits of a value count";
      }
    }
  }
}

TEST(CgaLook, The640ModeShowsBlackAndWhiteWhateverTheColourState) {
  for (const ColorState colors : {ColorState{}, ColorState{3, 9, 0, false}}) {
    EXPECT_EQ(pixelColor(kModeGraphics640, colors, 0), 0);
    EXPECT_EQ(pixelColor(kModeGraphics640, colors, 1), 15);
  }
}

TEST(CgaLook, ColourTextTakesForegroundAndBackgroundFromTheAttributeBits) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    const AttributeColors colors =
        attributeColors(AdapterKind::Color, static_cast<std::uint8_t>(attribute));
    EXPECT_EQ(colors.foreground, attribute % 16) << attribute;
    EXPECT_EQ(colors.background, attribute / 16 % 8) << attribute;
    EXPECT_EQ(colors.blink, attribute >= 0x80) << attribute;
  }
  EXPECT_EQ(attributeColors(AdapterKind::Color, 0x62), (AttributeColors{2, 6, false}));
}

TEST(CgaLook, MonochromeTextIsInvisibleReverseNormalOrBright) {
  const AttributeColors invisible{0, 0, false};
  const AttributeColors reverse{0, 7, false};
  const AttributeColors normal{7, 0, false};
  const AttributeColors bright{15, 0, false};
  const auto blinking = [](AttributeColors colors) {
    colors.blink = true;
    return colors;
  };
  // By the foreground bits 0-2 and the background bits 4-6: both 0 invisible, foreground 0 on
  // background 7 reverse, anything else normal or, with bit 3, bright; bit 7 blinks each kind.
  const std::pair<std::uint8_t, AttributeColors> cases[] = {
      {0x00, invisible},
      {0x08, invisible},
      {0x80, blinking(invisible)},
      {0x88, blinking(invisible)},
      {0x70, reverse},
      {0x78, reverse},
      {0xF0, blinking(reverse)},
      {0xF8, blinking(reverse)},
      {0x07, normal},
      {0x01, normal},
      {0x10, normal},
      {0x60, normal},
      {0x77, normal},
      {0x71, normal},
      {0x87, blinking(normal)},
      {0xE0, blinking(normal)},
      {0x0F, bright},
      {0x1F, bright},
      {0x7F, bright},
      {0x18, bright},
      {0x79, bright},
      {0x8F, blinking(bright)},
      {0x98, blinking(bright)},
      {0xFF, blinking(bright)},
  };
  for (const auto& [attribute, colors] : cases) {
    EXPECT_EQ(attributeColors(AdapterKind::Monochrome, attribute), colors) << int{attribute};
  }
}

TEST(CgaLook, BorderIsTheBorderColourInTextTheBackgroundIn320AndBlackIn640) {
  const ColorState colors{5, 9, 1, true};
  for (const AdapterMode mode :
       {kModeText40Mono, kModeText40, kModeText80Mono, kModeText80, kModeMonochromeText}) {
    EXPECT_EQ(borderColor(mode, colors), 5) << mode;
  }
  EXPECT_EQ(borderColor(kModeGraphics320, colors), 9);
  EXPECT_EQ(borderColor(kModeGraphics320Mono, colors), 9);
  EXPECT_EQ(borderColor(kModeGraphics640, colors), 0);
}

TEST(CgaLook, CursorIsOnFor8RefreshesAndOffFor8) {
  for (std::uint64_t refresh = 0; refresh < 64; ++refresh) {
    EXPECT_EQ(cursorShownAtRefresh(refresh), refresh % 16 < 8) << refresh;
  }
  EXPECT_TRUE(cursorShownAt(0));
  EXPECT_TRUE(cursorShownAt(8 * kDisplayRefreshCounts - 1));
  EXPECT_FALSE(cursorShownAt(8 * kDisplayRefreshCounts));
  EXPECT_FALSE(cursorShownAt(16 * kDisplayRefreshCounts - 1));
  EXPECT_TRUE(cursorShownAt(16 * kDisplayRefreshCounts));
  // A change every 8 refreshes at 59.92 Hz: 7.49 changes a second.
  EXPECT_EQ(kTimerInputHz * 100 / kCursorBlinkPhaseCounts, 749u);
  EXPECT_EQ(countsToNextCursorBlink(0), 8 * kDisplayRefreshCounts);
  EXPECT_EQ(countsToNextCursorBlink(kDisplayRefreshCounts), 7 * kDisplayRefreshCounts);
}

TEST(CgaLook, BlinkingCharactersShowFor16RefreshesAndHideFor16) {
  for (std::uint64_t refresh = 0; refresh < 96; ++refresh) {
    EXPECT_EQ(blinkingCharactersShownAtRefresh(refresh), refresh % 32 < 16) << refresh;
  }
  EXPECT_TRUE(blinkingCharactersShownAt(16 * kDisplayRefreshCounts - 1));
  EXPECT_FALSE(blinkingCharactersShownAt(16 * kDisplayRefreshCounts));
  EXPECT_EQ(kCharacterBlinkPhaseCounts, 2 * kCursorBlinkPhaseCounts);
}

TEST(CgaLook, MonitorShowsThePictureAtFourToThree) {
  EXPECT_EQ(monitorSizeAtScale(1), (PictureSize{640, 480}));
  EXPECT_EQ(monitorSizeAtScale(3), (PictureSize{1920, 1440}));
  EXPECT_EQ(monitorSizeAtScale(0), (PictureSize{640, 480})) << "the smallest scale is 1";
  const std::tuple<int, int, MonitorArea> cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {900, 480, {130, 0, 640, 480}},
      {640, 600, {0, 60, 640, 480}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {101, 100, {0, 12, 101, 75}},
      {1000, 580, {113, 0, 773, 579}},  // never taller than 3/4 of its width
      {0, 480, {}},
      {640, -1, {}},
  };
  for (const auto& [width, height, area] : cases) {
    EXPECT_EQ(monitorAreaWithin(width, height), area) << width << "x" << height;
  }
}

}  // namespace
}  // namespace zanfly
