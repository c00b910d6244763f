// The 8 x 8 code page 437 font: blanks, blocks and shades, letter shapes, and box pieces that
// join up with their neighbours.
#include "machine/cp437_font.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>

namespace zanfly {
namespace {

const Glyph& glyph(int code) {
  return cp437Font()[static_cast<std::size_t>(code)];
}

int pixelCount(const Glyph& g) {
  int count = 0;
  for (std::uint8_t row : g) {
    count += std::popcount(row);
  }
  return count;
}

// A row mirrored about the middle of columns 0 to 5, the width of most letters.
std::uint8_t mirroredInSixColumns(std::uint8_t row) {
  std::uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (row & (1u << bit)) {
      reversed |= static_cast<std::uint8_t>(0x80u >> bit);
    }
  }
  return static_cast<std::uint8_t>(reversed << 2);
}

// The pixels of one edge column, top row in bit 7.
std::uint8_t column(const Glyph& g, int x) {
  std::uint8_t bits = 0;
  for (int y = 0; y < 8; ++y) {
    if (g[static_cast<std::size_t>(y)] & (0x80u >> x)) {
      bits |= static_cast<std::uint8_t>(0x80u >> y);
    }
  }
  return bits;
}

TEST(Cp437Font, NulSpaceAndFFAreBlank) {
  for (int code : {0x00, 0x20, 0xFF}) {
    EXPECT_EQ(pixelCount(glyph(code)), 0) << "code " << code;
  }
}

TEST(Cp437Font, BlocksFillExactlyTheirPart) {
  struct Case {
    int code;
    Glyph rows;
  };
  const Case cases[] = {
      {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xDC, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xDD, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
      {0xDE, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
      {0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glyph(c.code), c.rows) << "code " << c.code;
  }
}

TEST(Cp437Font, ShadesGrowDarkerTowardsTheFullBlock) {
  EXPECT_EQ(pixelCount(glyph(0xB0)), 16);
  EXPECT_EQ(pixelCount(glyph(0xB1)), 32);
  EXPECT_EQ(pixelCount(glyph(0xB2)), 48);
}

TEST(Cp437Font, CapitalAIsMirrorSymmetricAndStandsOnRowSix) {
  const Glyph& a = glyph('A');
  for (std::size_t row = 0; row < 8; ++row) {
    EXPECT_EQ(mirroredInSixColumns(a[row]), a[row]) << "row " << row;
  }
  EXPECT_NE(a[0], 0);
  EXPECT_NE(a[6], 0);
  EXPECT_EQ(a[7], 0);
}

TEST(Cp437Font, LettersAndDigitsLeaveTheRightColumnEmpty) {
  for (int code = 0x20; code < 0x7F; ++code) {
    const bool alphanumeric = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
                              (code >= 'a' && code <= 'z');
    if (alphanumeric) {
      EXPECT_EQ(column(glyph(code), 7), 0) << "code " << code;
    }
  }
}

TEST(Cp437Font, OnlyDescendingLowercaseLettersReachTheBottomRow) {
  const std::set<char> descending = {'g', 'j', 'p', 'q', 'y'};
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const bool reaches = glyph(letter)[7] != 0;
    EXPECT_EQ(reaches, descending.count(letter) == 1) << "letter " << letter;
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    EXPECT_EQ(glyph(letter)[7], 0) << "letter " << letter;
  }
}

TEST(Cp437Font, InvertedQuestionMarkIsQuestionMarkTurnedHalfWayRound) {
  const Glyph& question = glyph('?');
  const Glyph& inverted = glyph(0xA8);
  for (std::size_t row = 0; row < 8; ++row) {
    EXPECT_EQ(inverted[row], mirroredInSixColumns(question[7 - row])) << "row " << row;
  }
}

TEST(Cp437Font, LightCrossIsTheUnionOfTheLightLines) {
  for (std::size_t row = 0; row < 8; ++row) {
    EXPECT_EQ(glyph(0xC5)[row], glyph(0xC4)[row] | glyph(0xB3)[row]) << "row " << row;
  }
  EXPECT_EQ(glyph(0xB3)[0], 0x18);          // through columns 3 and 4
  EXPECT_EQ(column(glyph(0xC4), 0), 0x08);  // through row 4
}

// Every box piece leaves each edge empty or crosses it with the single or the double line at the
// same place as every other piece, so that neighbouring cells join up.
TEST(Cp437Font, BoxPiecesCrossTheirEdgesWhereTheirNeighboursDo) {
  const std::set<std::uint8_t> across_top_and_bottom = {0x00, 0x18, 0x66};
  const std::set<std::uint8_t> across_left_and_right = {0x00, 0x08, 0x14};
  for (int code = 0xB3; code <= 0xDA; ++code) {
    const Glyph& g = glyph(code);
    EXPECT_EQ(across_top_and_bottom.count(g[0]), 1u) << "top of code " << code;
    EXPECT_EQ(across_top_and_bottom.count(g[7]), 1u) << "bottom of code " << code;
    EXPECT_EQ(across_left_and_right.count(column(g, 0)), 1u) << "left of code " << code;
    EXPECT_EQ(across_left_and_right.count(column(g, 7)), 1u) << "right of code " << code;
    EXPECT_GE(pixelCount(g), 8) << "code " << code;
  }
}

TEST(Cp437Font, PrintableAsciiGlyphsAreDistinctAndOnlySpaceIsBlank) {
  std::set<Glyph> seen;
  for (int code = 0x20; code < 0x7F; ++code) {
    EXPECT_TRUE(seen.insert(glyph(code)).second) << "code " << code << " repeats a glyph";
    EXPECT_EQ(pixelCount(glyph(code)) == 0, code == 0x20) << "code " << code;
  }
}

TEST(Cp437Font, EveryCodeApartFromTheBlanksHasADistinctGlyph) {
  std::set<Glyph> seen;
  for (int code = 0; code < 256; ++code) {
    if (code == 0x00 || code == 0x20 || code == 0xFF) {
      continue;
    }
    EXPECT_TRUE(seen.insert(glyph(code)).second) << "code " << code << " repeats a glyph";
  }
}

}  // namespace
}  // namespace zanfly
