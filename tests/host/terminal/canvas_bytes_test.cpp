// The bytes the canvas writes for graphics, frame after frame, pinned by their digest: the alarm
// on each kind of terminal, and cells of random pixels (lines, pinholes, glyphs under strays, up
// to four values) changing a few at a time in the 80- and 40-column modes. The cell readings and
// the bytes written for them are the terminal's picture; making them faster must not move a
// byte. A digest that changes on purpose (a better symbol choice) is written down anew here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "display/display_services.hpp"
#include "host/terminal/private/terminal_canvas.hpp"
#include "machine/cp437_font.hpp"
#include "support/alarm_warning.hpp"

namespace zanfly {
namespace {

// FNV-1a, 64 bits.
class Digest {
 public:
  void add(std::string_view bytes) {
    for (const char byte : bytes) {
      value_ = (value_ ^ static_cast<unsigned char>(byte)) * 0x100000001B3U;
    }
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325U;
};

// A small deterministic generator (the same numbers on every platform).
class Numbers {
 public:
  explicit Numbers(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005U + 1442695040888963407U;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  int below(int bound) { return static_cast<int>(next() % static_cast<std::uint32_t>(bound)); }

 private:
  std::uint64_t state_;
};

struct AlarmCase {
  const char* name;
  TerminalSize size;
  ColorDepth depth;
  TerminalSymbols symbols;
  std::uint64_t digest;
};

// The alarm's passes, a circle and the warning over it, a frame after each, and the screen
// cleared at the end of the cycle.
std::uint64_t alarmDigest(const AlarmCase& test) {
  CgaAdapter adapter;
  DisplayServices services{adapter};
  services.initDisplay();
  services.setScreenMode(2);
  TerminalCanvas canvas{cp437Font(), test.depth, test.symbols};
  canvas.setDoubleWidthLines(true);
  Digest digest;
  for (int radius = 10; radius <= 300; radius += 1) {
    services.drawCircle(250, 100, static_cast<float>(radius));
    digest.add(canvas.render(adapter.snapshot(), test.size));
    if (radius % 50 != 0) {
      testing::printAlarmWarning(services);
    } else {
      services.clearScreen();
    }
    digest.add(canvas.render(adapter.snapshot(), test.size));
  }
  return digest.value();
}

class CanvasAlarmBytes : public ::testing::TestWithParam<AlarmCase> {};

TEST_P(CanvasAlarmBytes, AreAsPinned) {
  EXPECT_EQ(alarmDigest(GetParam()), GetParam().digest)
      << std::hex << "0x" << alarmDigest(GetParam()) << "U";
}

constexpr TerminalSymbols kDefault{};
constexpr TerminalSymbols kSextants{true, true, true};
constexpr TerminalSymbols kBlocksOnly{true, false, false};
constexpr TerminalSymbols kHalves{false, false, false};

const AlarmCase kAlarmCases[] = {
    {"TrueColor100x30", {100, 30}, ColorDepth::kTrueColor, kDefault, 0x6a21522c4b8b536dU},
    {"Colors256At80x25", {80, 25}, ColorDepth::k256, kDefault, 0x964953ff02bc308bU},
    {"Colors16At100x30", {100, 30}, ColorDepth::k16, kDefault, 0xf04ddcbff4b40adcU},
    {"NoColor80x25", {80, 25}, ColorDepth::kNoColor, kDefault, 0x3a4057f9b8b240cfU},
    {"Sextants100x30", {100, 30}, ColorDepth::kTrueColor, kSextants, 0x60154003d593da69U},
    {"BlocksOnly80x25", {80, 25}, ColorDepth::k256, kBlocksOnly, 0x4103b35bf461e5a1U},
    {"HalvesOnly80x25", {80, 25}, ColorDepth::k256, kHalves, 0x40df0cdad0a27c83U},
    {"Cropped70x20", {70, 20}, ColorDepth::k256, kDefault, 0x9d40aa4b940e0d2cU},
    {"TwiceAsLarge200x60", {200, 60}, ColorDepth::kTrueColor, kDefault, 0x4e50def9dee38e0fU},
};

INSTANTIATE_TEST_SUITE_P(Terminals, CanvasAlarmBytes, ::testing::ValuesIn(kAlarmCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// One cell of random content at (row, column) of a graphics mode `cell_px` pixels per byte
// column: a few pixels, a line, a glyph with strays, a block of one value, or noise, in up to
// `values` values.
void drawRandomCell(CgaAdapter::Edit& edit, Numbers& numbers, int row, int column, int values) {
  const int x0 = column * 8;
  const int y0 = row * 8;
  const auto value = [&] { return static_cast<std::uint8_t>(numbers.below(values)); };
  switch (numbers.below(6)) {
    case 0: {  // pinholes on a plain cell
      edit.fillPixels(x0, y0, x0 + 7, y0 + 7, value());
      for (int i = numbers.below(4); i >= 0; --i) {
        edit.setPixel(x0 + numbers.below(8), y0 + numbers.below(8), value());
      }
      break;
    }
    case 1: {  // a line across, as a circle's edge crosses a cell
      edit.fillPixels(x0, y0, x0 + 7, y0 + 7, value());
      const std::uint8_t ink = value();
      const int slope = numbers.below(5) - 2;
      int y = numbers.below(8);
      for (int x = 0; x < 8; ++x) {
        edit.setPixel(x0 + x, y0 + std::clamp(y, 0, 7), ink);
        y += x % 2 == 0 ? slope : 0;
      }
      break;
    }
    case 2: {  // a glyph, in two values or under strays
      edit.fillPixels(x0, y0, x0 + 7, y0 + 7, 0);
      edit.drawGlyph(row, column, static_cast<std::uint8_t>(0x21 + numbers.below(0x88)),
                     static_cast<std::uint8_t>(1 + numbers.below(values - 1)));
      for (int i = numbers.below(values > 2 ? 12 : 6); i > 0; --i) {
        edit.setPixel(x0 + numbers.below(8), y0 + numbers.below(8), value());
      }
      break;
    }
    case 3:  // one value
      edit.fillPixels(x0, y0, x0 + 7, y0 + 7, value());
      break;
    case 4: {  // a rectangle of another value, as block symbols draw
      edit.fillPixels(x0, y0, x0 + 7, y0 + 7, value());
      const int left = numbers.below(8);
      const int top = numbers.below(8);
      edit.fillPixels(x0 + left, y0 + top, x0 + left + numbers.below(8 - left),
                      y0 + top + numbers.below(8 - top), value());
      break;
    }
    default:  // noise
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          edit.setPixel(x0 + x, y0 + y, value());
        }
      }
      break;
  }
}

struct RandomCase {
  const char* name;
  std::uint16_t mode;
  TerminalSize size;
  ColorDepth depth;
  TerminalSymbols symbols;
  bool double_width_lines;
  std::uint64_t digest;
};

// Frames of cells changed at random, many at first and then a few each frame; now and then
// the palette changes.
std::uint64_t randomDigest(const RandomCase& test) {
  CgaAdapter adapter;
  EXPECT_TRUE(adapter.setMode(test.mode));
  TerminalCanvas canvas{cp437Font(), test.depth, test.symbols};
  canvas.setDoubleWidthLines(test.double_width_lines);
  Numbers numbers{test.mode * 1000003U + static_cast<unsigned>(test.size.columns)};
  const AdapterSnapshot first = adapter.snapshot();
  const int rows = first.info.rows;
  const int columns = first.info.columns;
  const int values = test.mode == 6 ? 2 : 4;
  Digest digest;
  for (int frame = 0; frame < 60; ++frame) {
    {
      CgaAdapter::Edit edit(adapter);
      for (int i = frame == 0 ? 1500 : 10 + numbers.below(150); i > 0; --i) {
        drawRandomCell(edit, numbers, numbers.below(rows), numbers.below(columns), values);
      }
    }
    if (frame % 17 == 16 && values == 4) {
      adapter.setPalette(static_cast<std::uint8_t>(numbers.below(2)));
      adapter.setBackgroundColor(static_cast<std::uint8_t>(numbers.below(16)));
    }
    digest.add(canvas.render(adapter.snapshot(), test.size));
  }
  return digest.value();
}

class CanvasRandomBytes : public ::testing::TestWithParam<RandomCase> {};

TEST_P(CanvasRandomBytes, AreAsPinned) {
  EXPECT_EQ(randomDigest(GetParam()), GetParam().digest)
      << std::hex << "0x" << randomDigest(GetParam()) << "U";
}

const RandomCase kRandomCases[] = {
    {"Eighty256", 6, {100, 30}, ColorDepth::k256, kDefault, true, 0x284b1dffe3c5494eU},
    {"EightySextants", 6, {80, 25}, ColorDepth::kTrueColor, kSextants, true, 0x6b25284a4f236ed3U},
    {"EightyTwiceAsLarge", 6, {160, 50}, ColorDepth::k256, kDefault, true, 0x9076431b7b33b039U},
    {"FortyOnDoubleWidthLines",
     4,
     {100, 30},
     ColorDepth::kTrueColor,
     kDefault,
     true,
     0x38777ea1582e12eaU},
    {"FortyTwoCellsWide", 4, {100, 30}, ColorDepth::k16, kDefault, false, 0xcc7250b998b0bb3U},
    {"FortyNarrow", 4, {60, 25}, ColorDepth::k256, kBlocksOnly, false, 0x4352c9a0d41b5f2aU},
    {"FortyTwiceAsLarge",
     4,
     {160, 50},
     ColorDepth::kTrueColor,
     kSextants,
     true,
     0x9d6ac1bdce446ad9U},
};

INSTANTIATE_TEST_SUITE_P(Modes, CanvasRandomBytes, ::testing::ValuesIn(kRandomCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zanfly
