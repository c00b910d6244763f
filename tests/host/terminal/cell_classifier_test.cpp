// The cell classifier: glyphs read as text, also under a circle's stray pixels, but small ones
// only amid other text; everything else as the symbol that looks most like its pixels, keeping
// every line visible and the picture's brightness.
#include "host/terminal/private/cell_classifier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <string>
#include <string_view>
#include <tuple>

#include "display/display_services.hpp"
#include "host/terminal/private/terminal_canvas.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"
#include "runtime/byte_string.hpp"
#include "screen_model.hpp"

namespace zanfly {
namespace {

CellPixels glyphPixels(std::uint8_t code, std::uint8_t foreground, std::uint8_t background) {
  CellPixels pixels{};
  const auto& rows = cp437Font()[code];
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      pixels[y * 8 + x] = ((rows[y] >> (7 - x)) & 1) != 0 ? foreground : background;
    }
  }
  return pixels;
}

CellPixels cellOf(const AdapterSnapshot& snapshot, int row, int column) {
  CellPixels pixels{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      pixels[static_cast<std::size_t>(y * 8 + x)] = snapshot.pixels[static_cast<std::size_t>(
          (row * 8 + y) * snapshot.info.pixel_width + column * 8 + x)];
    }
  }
  return pixels;
}

class CellClassifierTest : public testing::Test {
 protected:
  CellClassifier classifier{cp437Font()};
};

TEST_F(CellClassifierTest, EveryPrintableAsciiGlyphReadsAsItsCharacterInARowOfText) {
  for (int code = 0x21; code <= 0x7E; ++code) {
    const auto look =
        classifier.classify(glyphPixels(static_cast<std::uint8_t>(code), 1, 0), false, 0, true);
    EXPECT_TRUE(look.text) << code;
    EXPECT_EQ(look.character, code);
    EXPECT_EQ(look.symbols[0], static_cast<char32_t>(code));
    EXPECT_EQ(look.foreground, 1);
    EXPECT_EQ(look.background, 0);
  }
}

// A dot, a dash, a quote or an underline on its own is as likely a piece of a circle.
TEST_F(CellClassifierTest, SmallGlyphsReadAsTextOnlyInARowOfText) {
  for (int code = 0x21; code <= 0x7E; ++code) {
    const auto reading = classifier.read(glyphPixels(static_cast<std::uint8_t>(code), 1, 0), false);
    const int pixels = std::popcount(std::uint64_t{0} | [&] {
      std::uint64_t bits = 0;
      for (const auto row : cp437Font()[static_cast<std::size_t>(code)]) {
        bits = (bits << 8) | row;
      }
      return bits;
    }());
    EXPECT_EQ(reading.plain, pixels >= CellClassifier::kMinPlainGlyphPixels) << code;
    EXPECT_EQ(reading.look(false).text, reading.plain) << code;
  }
  EXPECT_FALSE(classifier.classify(glyphPixels('_', 1, 0), false).text);
  EXPECT_FALSE(classifier.classify(glyphPixels('"', 1, 0), false).text);
  EXPECT_TRUE(classifier.classify(glyphPixels('A', 1, 0), false).text);
}

TEST_F(CellClassifierTest, GlyphsKeepTheirTwoColoursEitherWayRound) {
  const auto reveal = classifier.classify(glyphPixels(0xA8, 3, 0), true);
  EXPECT_EQ(reveal, (CellLook{true, 0xA8, {U'¿', U' '}, 3, 0, 3, 0}));
  const auto inverse = classifier.classify(glyphPixels('K', 0, 2), false);
  EXPECT_EQ(inverse, (CellLook{true, 'K', {U'K', U' '}, 0, 2, 0, 2}));
}

TEST_F(CellClassifierTest, OneValueIsASpaceOnThatColour) {
  CellPixels pixels{};
  EXPECT_EQ(classifier.classify(pixels, false), (CellLook{false, 0x20, {U' ', U' '}, 0, 0, 0, 0}));
  pixels.fill(2);
  EXPECT_EQ(classifier.classify(pixels, true), (CellLook{false, 0x20, {U' ', U' '}, 2, 2, 2, 2}));
}

TEST_F(CellClassifierTest, GlyphUnderStrayLineStillReadsAsGlyph) {
  for (const char c : std::string("IGOTCHAVRNSDYLFE!")) {
    for (int x = 0; x < 8; ++x) {
      auto pixels = glyphPixels(static_cast<std::uint8_t>(c), 1, 0);
      for (int y = 0; y < 8; ++y) {
        pixels[static_cast<std::size_t>(y * 8 + x)] = 1;  // a steep curve down one column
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
  for (std::size_t i = 0; i < 64; i += 3) {
    pixels[i] = 1;
  }
  const auto look = classifier.classify(pixels, false, 'I');
  EXPECT_FALSE(look.text);
}

// One 8x8 pattern of pixel values 0 and 1, drawn as `rows` say ('#' is 1), and the look it gets.
struct ChooserCase {
  const char* name;
  std::array<const char*, 8> rows;
  char32_t symbol;
  std::uint8_t foreground;
  std::uint8_t background;
};

CellPixels patternPixels(const std::array<const char*, 8>& rows) {
  CellPixels pixels{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      pixels[static_cast<std::size_t>(y * 8 + x)] = rows[static_cast<std::size_t>(y)][x] == '#';
    }
  }
  return pixels;
}

class CellChooserTable : public CellClassifierTest,
                         public testing::WithParamInterface<ChooserCase> {};

TEST_P(CellChooserTable, PatternGetsTheSymbolAndColoursThatLookLikeIt) {
  const auto& c = GetParam();
  const auto look = classifier.classify(patternPixels(c.rows), false);
  EXPECT_FALSE(look.text);
  EXPECT_EQ(look.symbols[0], c.symbol) << std::hex << static_cast<std::uint32_t>(look.symbols[0]);
  EXPECT_EQ(look.foreground, c.foreground);
  EXPECT_EQ(look.background, c.background);
}

// A cell all lit is a space on the lit colour; the majority value is the background, the
// minority the symbol; a lone pixel, lit or missing,
// is a braille dot (5 % of the cell) where it is; shapes that blocks draw exactly or nearly
// (the eighth or quarter block that holds a line) are blocks; other one-pixel lines keep every
// dot they pass through.
const ChooserCase kChooserCases[] = {
    {"AllLit",
     {"########", "########", "########", "########", "########", "########", "########",
      "########"},
     U' ',
     1,
     1},
    {"OnePixelMissing",
     {"########", "########", "########", "########", "########", "########", "########",
      "####### "},
     U'\u2880',
     0,
     1},
    {"OnePixelLit",
     {"        ", "        ", "        ", "        ", "        ", "        ", "        ",
      "       #"},
     U'\u2880',
     1,
     0},
    {"UpperHalf",
     {"########", "########", "########", "########", "        ", "        ", "        ",
      "        "},
     U'▀',
     1,
     0},
    {"LeftHalf",
     {"####    ", "####    ", "####    ", "####    ", "####    ", "####    ", "####    ",
      "####    "},
     U'▌',
     1,
     0},
    {"LowerRightQuadrant",
     {"        ", "        ", "        ", "        ", "    ####", "    ####", "    ####",
      "    ####"},
     U'▗',
     1,
     0},
    {"ThreeQuadrantsLit",
     {"####    ", "####    ", "####    ", "####    ", "########", "########", "########",
      "########"},
     U'▙',
     1,
     0},
    {"Diagonal",
     {"#       ", " #      ", "  #     ", "   #    ", "    #   ", "     #  ", "      # ",
      "       #"},
     U'\u28A3',
     1,
     0},
    {"OnePixelLineAcross",
     {"        ", "        ", "        ", "########", "        ", "        ", "        ",
      "        "},
     U'\u2812',
     1,
     0},
    {"OnePixelLineAtTheBottom",
     {"        ", "        ", "        ", "        ", "        ", "        ", "        ",
      "########"},
     U'▁',
     1,
     0},
    {"OnePixelLineDown",
     {" #      ", " #      ", " #      ", " #      ", " #      ", " #      ", " #      ",
      " #      "},
     U'▎',
     1,
     0},

    {"LitCellWithAOnePixelDarkLine",
     {"###### #", "###### #", "###### #", "###### #", "###### #", "###### #", "###### #",
      "###### #"},
     U'▊',
     1,
     0},
};

INSTANTIATE_TEST_SUITE_P(Patterns, CellChooserTable, testing::ValuesIn(kChooserCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CellClassifierTest, SextantsWhereTheTerminalDrawsThem) {
  const CellClassifier wide{cp437Font(), TerminalSymbols{true, true, true}};
  // The upper left of rows 0 to 2: nearest sextant 1 (U+1FB00), a third of the height.
  const auto pixels = patternPixels({"####    ", "####    ", "####    ", "        ", "        ",
                                     "        ", "        ", "        "});
  EXPECT_EQ(wide.classify(pixels, false).symbols[0], U'\U0001FB00');
  EXPECT_EQ(classifier.classify(pixels, false).symbols[0], U'▘');
}

TEST_F(CellClassifierTest, DoubleWidthCellsGetTwoBrailleHalves) {
  CellPixels pixels{};
  pixels[0] = 1;          // (0, 0): left half, dot 1
  pixels[6 * 8 + 7] = 1;  // (7, 6): right half, dot 8
  const auto look = classifier.classify(pixels, true);
  EXPECT_EQ(look.symbols, (std::array<char32_t, 2>{U'\u2801', U'\u2880'}));
  EXPECT_EQ(look.foreground, 1);
  EXPECT_EQ(look.right_foreground, 1);
}

TEST_F(CellClassifierTest, FourColourCellsKeepTheirMainColours) {
  CellPixels pixels{};
  pixels.fill(2);
  for (std::size_t i = 0; i < 20; ++i) {
    pixels[i] = 3;
  }
  pixels[63] = 1;
  // The two most frequent values are the colours (either way round, as the symbol draws best);
  // the one pixel of value 1 counts half-way between them.
  const auto look = classifier.classify(pixels, false);
  EXPECT_FALSE(look.text);
  EXPECT_EQ(std::minmax(look.foreground, look.background), std::minmax<std::uint8_t>(2, 3));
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
        auto& shown = shown_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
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

// The flat tops and bottoms of circles hold underlines (at radius 50, 100, 200 among others),
// pieces cut off by the screen's edges quotes and dashes; with no text in their rows they are
// drawn as symbols, up to the radius-300 frame.
TEST_F(AlarmScreen, CircleTopsAndEdgePiecesAreSymbols) {
  TerminalCanvas canvas{cp437Font(), ColorDepth::kTrueColor};
  testing_terminal::ScreenModel screen{80, 25};
  for (int radius = 10; radius <= 300; ++radius) {
    services.drawCircle(250, 100, static_cast<float>(radius));
    screen.apply(canvas.render(adapter.snapshot(), {80, 25}));
    if (radius % 50 != 0) {
      continue;
    }
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        const char32_t symbol = screen.at(row, column).symbol;
        ASSERT_TRUE(isCellSymbol(symbol))
            << "radius " << radius << ", row " << row << " column " << column << " shows U+"
            << std::hex << static_cast<std::uint32_t>(symbol);
      }
    }
  }
}

// The brightness of each non-text cell as drawn (its symbol's ink share of its two colours,
// braille dots at 5 % of a cell, blocks by their area) against the share of its pixels lit.
TEST_F(AlarmScreen, CellsKeepTheBrightnessOfTheirPixelsOverTheWholeAlarm) {
  TerminalCanvas canvas{cp437Font(), ColorDepth::kTrueColor};
  double sum = 0;
  double mixed_sum = 0;
  int frames = 0;
  writeWarning();
  for (int radius = 10; radius <= 300; ++radius) {
    services.drawCircle(250, 100, static_cast<float>(radius));
    if (radius % 10 == 0 || radius == 299) {
      const auto snapshot = adapter.snapshot();
      canvas.render(snapshot, {80, 25});
      const double error = canvas.meanBrightnessError(snapshot);
      EXPECT_LE(error, 0.05) << "radius " << radius;
      sum += error;
      mixed_sum += canvas.meanBrightnessError(snapshot, true);
      ++frames;
    }
    writeWarning();
  }
  EXPECT_LE(sum / frames, 0.05);
  // Even counting only the cells of two values, where a symbol has to be chosen.
  EXPECT_LE(mixed_sum / frames, 0.05);
}

// A terminal that holds the screen twice over draws it twice as large, each terminal cell a
// quarter of a CGA cell: over the alarm the cells' brightness is no further from their pixels'
// than at one terminal cell per CGA cell.
TEST_F(AlarmScreen, TwiceAsLargeTheCellsKeepTheirBrightnessAtLeastAsWell) {
  TerminalCanvas single{cp437Font(), ColorDepth::kTrueColor};
  TerminalCanvas twice{cp437Font(), ColorDepth::kTrueColor};
  double single_sum = 0;
  double twice_sum = 0;
  for (int radius = 10; radius <= 300; ++radius) {
    services.drawCircle(250, 100, static_cast<float>(radius));
    writeWarning();
    if (radius % 30 == 0) {
      const auto snapshot = adapter.snapshot();
      single.render(snapshot, {80, 25});
      twice.render(snapshot, {160, 50});
      single_sum += single.meanBrightnessError(snapshot);
      twice_sum += twice.meanBrightnessError(snapshot);
    }
  }
  EXPECT_GT(single_sum, 0);
  EXPECT_LE(twice_sum, single_sum);
}

// Twice as large, the warning's rows are text on double-size lines (ESC # 3 and # 4) where the
// start-up probe found double-width lines working, and symbols where not; a terminal one column
// short of twice the screen keeps one terminal cell per CGA cell, the text as text.
TEST_F(AlarmScreen, TwiceAsLargeTheTextRowsAreDoubleSizeLinesWhereTheyWork) {
  services.drawCircle(250, 100, 100);
  writeWarning();
  const auto snapshot = adapter.snapshot();
  for (const bool works : {true, false}) {
    TerminalCanvas canvas{cp437Font(), ColorDepth::kTrueColor};
    canvas.setDoubleWidthLines(works);
    const std::string bytes = canvas.render(snapshot, {160, 50});
    EXPECT_EQ(bytes.find("\x1b#3") != std::string::npos, works) << works;
    EXPECT_EQ(bytes.find("\x1b#4") != std::string::npos, works) << works;
    EXPECT_EQ(bytes.find("GOTCHA!") != std::string::npos, works) << works;
    // The banner's row (11) is terminal rows 22 and 23 of the 50.
    EXPECT_EQ(bytes.find("\x1b[23H\x1b[0m\x1b[2K\x1b#3") != std::string::npos, works);
    EXPECT_EQ(bytes.find("\x1b[24H\x1b[0m\x1b[2K\x1b#4") != std::string::npos, works);
  }
  TerminalCanvas narrow{cp437Font(), ColorDepth::kTrueColor};
  narrow.setDoubleWidthLines(true);
  const std::string bytes = narrow.render(snapshot, {159, 50});
  EXPECT_EQ(bytes.find("\x1b#3"), std::string::npos);
  EXPECT_NE(bytes.find("GOTCHA!"), std::string::npos);
}

}  // namespace
}  // namespace zanfly
