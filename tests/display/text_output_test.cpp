// Text output: where texts land, where the cursor ends, wrapping, the pending-scroll state, the
// text window that never moves the bottom row, locate's refusals, and opaque glyph cells.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "display_fixture.hpp"
#include "machine/cp437_font.hpp"

namespace zanfly::testing {
namespace {

struct Placement {
  int row;
  int column;
};

struct TextCase {
  const char* name;
  int columns;  // 80: mode 3, 40: mode 1
  Placement start;
  std::size_t length;
  bool through_print_string;  // else writeText
  Placement first_byte;
  Placement last_byte;
  Placement cursor_after;  // column 0: the pending-scroll state
  int scrolls;             // how often the text window moved up
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class TextPlacement : public DisplayTest, public ::testing::WithParamInterface<TextCase> {};

// Row 1 is marked with '#' in column 80 (40) so that scrolls can be counted by where it went.
TEST_P(TextPlacement, TextLandsWhereTheFitWrapAndScrollRulesPutIt) {
  const TextCase c = GetParam();
  if (c.columns == 40) {
    display_.setWidth(40);
  }
  for (int row = 1; row <= 25; ++row) {
    display_.locate(row, c.columns);
    display_.writeText(ByteString{static_cast<std::uint8_t>('a' + row)});
  }
  display_.locate(c.start.row, c.start.column);

  const ByteString text = letters(c.length);
  if (c.through_print_string) {
    display_.printString(text);
  } else {
    display_.writeText(text);
  }

  EXPECT_EQ(charAt(c.first_byte.row, c.first_byte.column), 'A');
  EXPECT_EQ(charAt(c.last_byte.row, c.last_byte.column), text[c.length - 1]);
  EXPECT_EQ(cursor(), std::make_pair(c.cursor_after.row, c.cursor_after.column));
  // The mark of row 1 + scrolls is now in row 1 (unless text covered it), and row 25 never moves.
  if (c.first_byte.row > 1) {
    EXPECT_EQ(charAt(1, c.columns), 'a' + 1 + c.scrolls);
  }
  if (c.last_byte.row < 25 && c.first_byte.row < 25) {
    EXPECT_EQ(charAt(25, c.columns), 'a' + 25);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextPlacement,
    ::testing::Values(
        TextCase{
            "Banner27AtRow12Column25", 80, {12, 25}, 27, true, {12, 25}, {12, 51}, {12, 52}, 0},
        TextCase{"Text39On40Columns", 40, {5, 1}, 39, true, {5, 1}, {5, 39}, {5, 40}, 0},
        TextCase{"Text40On40ColumnsWraps", 40, {5, 1}, 40, true, {5, 1}, {5, 40}, {6, 1}, 0},
        TextCase{"Text60FromColumn30StartsOnNextLine",
                 80,
                 {5, 30},
                 60,
                 true,
                 {6, 1},
                 {6, 60},
                 {6, 61},
                 0},
        TextCase{"Text100FromColumn30Wraps", 80, {5, 30}, 100, true, {5, 30}, {6, 49}, {6, 50}, 0},
        TextCase{
            "EndInLastCellOfRow24IsPending", 80, {24, 1}, 80, true, {24, 1}, {24, 80}, {24, 0}, 0},
        TextCase{"WrapAtRow24ScrollsBeforeTheRest",
                 80,
                 {24, 71},
                 20,
                 false,
                 {23, 71},
                 {24, 10},
                 {24, 11},
                 1},
        TextCase{"BottomRowAcceptsTextAfterLocate",
                 80,
                 {25, 1},
                 10,
                 true,
                 {25, 1},
                 {25, 10},
                 {25, 11},
                 0},
        TextCase{"NotFittingOnBottomRowEndsTheLineFirst",
                 80,
                 {25, 75},
                 10,
                 true,
                 {24, 1},
                 {24, 10},
                 {24, 11},
                 1},
        TextCase{"WrapOffTheBottomRowIsPending",
                 80,
                 {25, 71},
                 10,
                 false,
                 {25, 71},
                 {25, 80},
                 {24, 0},
                 0},
        TextCase{"LongTextIsNeverPrecededByALineEnd",
                 80,
                 {3, 70},
                 81,
                 true,
                 {3, 70},
                 {4, 70},
                 {4, 71},
                 0}),
    [](const ::testing::TestParamInfo<TextCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(DisplayTest, PendingScrollHappensOnlyWithTheNextOutput) {
  display_.locate(1, 1);
  display_.writeText(ByteString::fromAscii("top"));
  display_.locate(24, 1);
  display_.printString(letters(80));
  EXPECT_EQ(cursor(), std::make_pair(24, 0));
  EXPECT_EQ(charAt(1, 1), 't');  // nothing scrolled yet

  display_.writeText(ByteString{});  // an empty text does not end the pending state
  EXPECT_EQ(cursor(), std::make_pair(24, 0));

  display_.printString(ByteString::fromAscii("next"));
  EXPECT_EQ(charAt(23, 1), 'A');  // the full row moved up once
  EXPECT_EQ(charAt(24, 1), 'n');
  EXPECT_EQ(charAt(24, 5), ' ');  // the rest of the new row is blank
  EXPECT_EQ(cursor(), std::make_pair(24, 5));
}

TEST_F(DisplayTest, NewlineAfterAFullLineLeavesOneEmptyRow) {
  display_.setWidth(40);
  display_.printString(letters(40));
  display_.printNewline();
  EXPECT_EQ(cursor(), std::make_pair(3, 1));
  display_.locate(24, 1);
  display_.printString(letters(40));  // pending at row 24
  display_.printNewline();            // scrolls twice: the full row is now row 22
  EXPECT_EQ(charAt(22, 1), 'A');
  EXPECT_EQ(charAt(23, 1), ' ');
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
}

TEST_F(DisplayTest, NewlineOnRow24ScrollsTheWindowAndRow25KeepsItsContents) {
  display_.locate(1, 1);
  display_.writeText(ByteString::fromAscii("gone"));
  display_.locate(2, 1);
  display_.writeText(ByteString::fromAscii("up"));
  display_.locate(25, 1);
  display_.writeText(ByteString::fromAscii("status"));
  state().textAttribute = 0x1E;
  display_.locate(24, 1);
  display_.printNewline();
  EXPECT_EQ(charAt(1, 1), 'u');
  EXPECT_EQ(charAt(25, 1), 's');
  EXPECT_EQ(adapter_.cell(23, 0), (TextCell{' ', 0x1E}));  // blanked in the current attribute
  EXPECT_EQ(cursor(), std::make_pair(24, 1));

  display_.locate(25, 1);
  display_.printNewline();
  EXPECT_EQ(charAt(25, 1), 's');
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
}

struct LocateRefusal {
  int columns;
  std::optional<std::int16_t> row;
  std::optional<std::int16_t> column;
};

TEST_F(DisplayTest, LocateOutsideTheGridRaisesErrorFiveAndKeepsTheCursor) {
  const std::vector<LocateRefusal> refusals{{80, 0, 5},  {80, 26, 1},  {80, 1, 81},
                                            {80, -1, 1}, {80, 256, 1}, {80, std::nullopt, 0},
                                            {40, 1, 41}};
  for (const LocateRefusal& r : refusals) {
    if (r.columns != state().columns) {
      display_.setWidth(static_cast<std::int16_t>(r.columns));
    }
    display_.locate(7, 9);
    EXPECT_EQ(raisedError([&] { display_.locate(r.row, r.column); }), kErrorIllegalCall);
    EXPECT_EQ(cursor(), std::make_pair(7, 9));
  }
  display_.locate(25, std::nullopt);
  EXPECT_EQ(cursor(), std::make_pair(25, 9));
  display_.locate(std::nullopt, 40);
  EXPECT_EQ(cursor(), std::make_pair(25, 40));
}

TEST_F(DisplayTest, ControlBytesAreGlyphsAndAdvanceOneColumn) {
  display_.locate(3, 1);
  display_.printString(ByteString{'a', 13, 10, 7, 8, 9, 0xA8});
  for (int column = 1; column <= 7; ++column) {
    EXPECT_EQ(charAt(3, column),
              ByteString({'a', 13, 10, 7, 8, 9, 0xA8})[static_cast<std::size_t>(column - 1)]);
  }
  EXPECT_EQ(cursor(), std::make_pair(3, 8));
}

TEST_F(DisplayTest, GlyphCellsAreOpaqueOverACircle) {
  display_.setScreenMode(2);
  display_.drawCircle(250, 100, 40.0F);  // vertical radius 17: rows 83 to 117
  const PixelSet before = litPixels(adapter_);
  display_.locate(12, 25);  // cells covering x 192 to 407, y 88 to 95
  display_.printString(ByteString::fromAscii("  I GOTCHA!  HAHAHAHAH!!!  "));

  const auto& font = cp437Font();
  const ByteString banner = ByteString::fromAscii("  I GOTCHA!  HAHAHAHAH!!!  ");
  PixelSet expected;
  for (const auto& [x, y] : before) {
    if (y < 88 || y > 95 || x < 192 || x > 407) {
      expected.insert({x, y});
    }
  }
  for (std::size_t i = 0; i < banner.size(); ++i) {
    const Glyph& glyph = font[banner[i]];
    for (int line = 0; line < 8; ++line) {
      for (int dot = 0; dot < 8; ++dot) {
        if ((glyph[static_cast<std::size_t>(line)] & (0x80 >> dot)) != 0) {
          expected.insert({192 + static_cast<int>(i) * 8 + dot, 88 + line});
        }
      }
    }
  }
  EXPECT_EQ(litPixels(adapter_), expected);
  // The two spaces after "GOTCHA!" (x 280 to 295) wiped the circle's pixels in their cells.
  const auto in_spaces = [](int x, int y) { return x >= 280 && x <= 295 && y >= 88 && y <= 95; };
  bool circle_crossed_spaces = false;
  for (const auto& [x, y] : before) {
    circle_crossed_spaces |= in_spaces(x, y);
  }
  EXPECT_TRUE(circle_crossed_spaces);
  for (const auto& [x, y] : litPixels(adapter_)) {
    EXPECT_FALSE(in_spaces(x, y)) << x << "," << y;
  }
  EXPECT_EQ(cursor(), std::make_pair(12, 52));
}

TEST_F(DisplayTest, GraphicsGlyphsUseTextColorMaskedByMaxColor) {
  display_.setScreenMode(2);
  display_.setWidth(40);
  state().textColor = 6;                   // 6 AND 3 = 2
  display_.printString(ByteString{0xDB});  // the full block
  EXPECT_EQ(adapter_.pixel(0, 0), 2);
  EXPECT_EQ(adapter_.pixel(7, 7), 2);
  EXPECT_EQ(adapter_.pixel(8, 0), 0);
}

}  // namespace
}  // namespace zanfly::testing
