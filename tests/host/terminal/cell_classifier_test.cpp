// The cell classifier: glyphs read as text, also under a circle's stray pixels; everything else
// as braille that keeps every pixel visible.
#include "host/terminal/private/cell_classifier.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <tuple>

#include "display/display_services.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"
#include "prank/byte_string.hpp"

namespace zanfly {
namespace {

CellPixels glyphPixels(std::uint8_t code, std::uint8_t foreground, std::uint8_t background) {
  CellPixels pixels{};
  const auto& rows = cp437Font()[code];
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      pixels[y * 8 + x] = ((rows[y] >> (7 - x)) & 1) != 0 ? foreground : background;
    }
  }
  return pixels;
}

CellPixels cellOf(const AdapterSnapshot& snapshot, int row, int column) {
  CellPixels pixels{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      pixels[y * 8 + x] =
          snapshot.pixels[(row * 8 + y) * snapshot.info.pixel_width + column * 8 + x];
    }
  }
  return pixels;
}

class CellClassifierTest : public testing::Test {
 protected:
  CellClassifier classifier{cp437Font()};
};

TEST_F(CellClassifierTest, EveryPrintableAsciiGlyphReadsAsItsCharacter) {
  for (int code = 0x21; code <= 0x7E; ++code) {
    const auto look = classifier.classify(glyphPixels(code, 1, 0), false);
    EXPECT_TRUE(look.text) << code;
    EXPECT_EQ(look.character, code);
    EXPECT_EQ(look.symbols[0], static_cast<char32_t>(code));
    EXPECT_EQ(look.foreground, 1);
    EXPECT_EQ(look.background, 0);
  }
}

TEST_F(CellClassifierTest, GlyphsKeepTheirTwoColoursEitherWayRound) {
  const auto reveal = classifier.classify(glyphPixels(0xA8, 3, 0), true);
  EXPECT_EQ(reveal, (CellLook{true, 0xA8, {U'¿', U' '}, 3, 0}));
  const auto inverse = classifier.classify(glyphPixels('K', 0, 2), false);
  EXPECT_EQ(inverse, (CellLook{true, 'K', {U'K', U' '}, 0, 2}));
}

TEST_F(CellClassifierTest, OneValueIsASpaceOrAFullBlock) {
  CellPixels pixels{};
  EXPECT_EQ(classifier.classify(pixels, false), (CellLook{false, 0x20, {U' ', U' '}, 0, 0}));
  pixels.fill(2);
  EXPECT_EQ(classifier.classify(pixels, true), (CellLook{false, 0, {U'█', U'█'}, 2, 0}));
}

TEST_F(CellClassifierTest, GlyphUnderStrayLineStillReadsAsGlyph) {
  for (const char c : std::string("IGOTCHAVRNSDYLFE!")) {
    for (int x = 0; x < 8; ++x) {
      auto pixels = glyphPixels(c, 1, 0);
      for (int y = 0; y < 8; ++y) {
        pixels[y * 8 + x] = 1;  // a steep curve down one column
      }
      const auto look = classifier.classify(pixels, false);
      EXPECT_TRUE(look.text && look.character == c) << c << " with a line at x " << x;
    }
  }
}

TEST_F(CellClassifierTest, StraysThatCompleteABiggerGlyphKeepTheGlyphShownBefore) {
  auto pixels = glyphPixels('U', 1, 0);
  pixels[3 * 8 + 2] = 1;  // the bar that turns U into H
  pixels[3 * 8 + 3] = 1;
  EXPECT_EQ(classifier.classify(pixels, false).character, 'H');
  EXPECT_EQ(classifier.classify(pixels, false, 'U').character, 'U');
}

TEST_F(CellClassifierTest, ManyStraysAreNoLongerTheGlyph) {
  auto pixels = glyphPixels('I', 1, 0);
  for (int i = 0; i < 64; i += 3) {
    pixels[i] = 1;
  }
  const auto look = classifier.classify(pixels, false, 'I');
  EXPECT_FALSE(look.text);
}

TEST_F(CellClassifierTest, OnePixelAndOnePixelLinesStayVisibleAsBraille) {
  CellPixels dot{};
  dot[7 * 8 + 7] = 1;  // bottom-right pixel: dot 8
  EXPECT_EQ(classifier.classify(dot, false), (CellLook{false, 0, {U'\u2880', U' '}, 1, 0}));
  CellPixels row{};
  for (int x = 0; x < 8; ++x) {
    row[3 * 8 + x] = 1;  // a line through the second dot row: dots 2 and 5
  }
  EXPECT_EQ(classifier.classify(row, false).symbols[0], U'\u2812');
  CellPixels column{};
  for (int y = 0; y < 8; ++y) {
    column[y * 8 + 1] = 1;  // down the left dot column: dots 1, 2, 3, 7
  }
  EXPECT_EQ(classifier.classify(column, false).symbols[0], U'\u2847');
}

TEST_F(CellClassifierTest, DoubleWidthCellsGetTwoBrailleHalves) {
  CellPixels pixels{};
  pixels[0] = 1;          // (0, 0): left half, dot 1
  pixels[6 * 8 + 7] = 1;  // (7, 6): right half, dot 8
  const auto look = classifier.classify(pixels, true);
  EXPECT_EQ(look.symbols, (std::array<char32_t, 2>{U'\u2801', U'\u2880'}));
}

TEST_F(CellClassifierTest, FourColourCellsKeepTheirMainColours) {
  CellPixels pixels{};
  pixels.fill(2);
  for (int i = 0; i < 20; ++i) {
    pixels[i] = 3;
  }
  pixels[63] = 1;
  // No value 0: the most frequent value is the background, the next the foreground.
  auto look = classifier.classify(pixels, false);
  EXPECT_FALSE(look.text);
  EXPECT_EQ(look.background, 2);
  EXPECT_EQ(look.foreground, 3);
  // With value 0 the background stays 0, however few pixels have it.
  pixels[62] = 0;
  look = classifier.classify(pixels, false);
  EXPECT_EQ(look.background, 0);
  EXPECT_EQ(look.foreground, 2);
}

// The alarm phase as the program draws it: the newest circle over the warning.
class AlarmScreen : public CellClassifierTest {
 protected:
  static constexpr std::string_view kBanner = "  I GOTCHA!  HAHAHAHAH!!!  ";
  static constexpr std::string_view kText = " THE VORN VIRUS IS DESTROYING ALL YOUR FILES!!  ";

  void SetUp() override {
    services.initDisplay();
    services.setScreenMode(2);
  }
  void writeWarning() {
    services.locate(12, 25);
    services.printString(ByteString::fromAscii(kBanner));
    services.printNewline();
    services.printNewline();
    services.printNewline();
    services.printString(ByteString::fromAscii(kText));
    services.printNewline();
  }
  // Every letter of the warning (row and column from 0) reads as itself.
  void expectWarningReadsAsText(int radius) {
    const auto snapshot = adapter.snapshot();
    for (const auto& [line, row, first] : {std::tuple{kBanner, 11, 24}, {kText, 14, 0}}) {
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ') {
          continue;
        }
        const int column = first + static_cast<int>(i);
        auto& shown = shown_[row][column];
        const auto look = classifier.classify(cellOf(snapshot, row, column), false, shown);
        shown = look.text ? look.character : 0;
        ASSERT_TRUE(look.text && look.character == line[i])
            << "radius " << radius << ", row " << row + 1 << ", column " << column + 1;
      }
    }
  }

  CgaAdapter adapter;
  DisplayServices services{adapter};
  // What each cell showed last, as the canvas remembers it.
  std::array<std::array<std::uint8_t, 80>, 25> shown_{};
};

TEST_F(AlarmScreen, WarningLettersReadAsTextUnderEveryCircle) {
  writeWarning();
  expectWarningReadsAsText(0);
  for (int radius = 10; radius <= 300; ++radius) {
    services.drawCircle(250, 100, static_cast<float>(radius));
    expectWarningReadsAsText(radius);
    if (HasFatalFailure()) {
      return;
    }
    writeWarning();
  }
}

// Exact pictures of block elements (the filled middle of many circles ending on a cell's middle
// row is a lower half block) are fine; letters and digits would be misleading.
TEST_F(AlarmScreen, CirclesAloneNeverReadAsLettersOrDigits) {
  for (int radius = 10; radius <= 300; ++radius) {
    services.drawCircle(250, 100, static_cast<float>(radius));
    if (radius % 3 != 0) {
      continue;  // every third picture is enough, and keeps the test quick
    }
    const auto snapshot = adapter.snapshot();
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        const auto look = classifier.classify(cellOf(snapshot, row, column), false);
        ASSERT_FALSE(look.text && std::isalnum(look.character))
            << "radius " << radius << " cell " << row << "," << column << " read as "
            << int{look.character};
      }
    }
  }
}

}  // namespace
}  // namespace zanfly
