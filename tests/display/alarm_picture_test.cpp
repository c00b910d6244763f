// The pictures the program shows: after the first pass of its alarm loop (one circle and the
// two warning lines, white on black) and after its reveal (brown text on green).
#include <gtest/gtest.h>

#include <vector>

#include "display_fixture.hpp"
#include "machine/cp437_font.hpp"
#include "prank/screen_texts.hpp"
#include "support/alarm_warning.hpp"

namespace zanfly::testing {
namespace {

// A picture painted by hand: a background colour, single pixels, and glyph cells drawn opaque.
class ExpectedPicture {
 public:
  ExpectedPicture(int width, int height, std::uint32_t paper)
      : width_(width), paper_(paper), colors_(static_cast<std::size_t>(width * height), paper) {}

  void set(int x, int y, std::uint32_t rgb) {
    colors_[static_cast<std::size_t>(y * width_ + x)] = rgb;
  }

  // `text` from 1-based (row, column) onwards, on one row.
  void text(int row, int column, const ByteString& text, std::uint32_t ink) {
    const auto& font = cp437Font();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const Glyph& glyph = font[text[i]];
      const int left = (column - 1 + static_cast<int>(i)) * 8;
      for (int line = 0; line < 8; ++line) {
        for (int dot = 0; dot < 8; ++dot) {
          const bool on = (glyph[static_cast<std::size_t>(line)] & (0x80 >> dot)) != 0;
          set(left + dot, (row - 1) * 8 + line, on ? ink : paper_);
        }
      }
    }
  }

  // Compares pixel by pixel, reporting the first few differences.
  void expectMatches(const RgbImage& picture) const {
    ASSERT_EQ(picture.width, width_);
    ASSERT_EQ(picture.height, static_cast<int>(colors_.size()) / width_);
    int differences = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const std::uint32_t want = colors_[static_cast<std::size_t>(y * width_ + x)];
        if (picture.rgbAt(x, y) != want && ++differences <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << picture.rgbAt(x, y)
                        << " instead of " << want;
        }
      }
    }
    EXPECT_EQ(differences, 0);
  }

 private:
  int width_;
  std::uint32_t paper_;
  std::vector<std::uint32_t> colors_;
};

// The pixels of one circle around the program's centre, drawn on a screen of its own.
PixelSet circleAlone(float radius) {
  CgaAdapter adapter;
  DisplayServices display(adapter);
  display.initDisplay();
  display.setScreenMode(2);
  display.drawCircle(250, 100, radius);
  return litPixels(adapter);
}

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kBrightWhite = 0xFFFFFF;
constexpr std::uint32_t kGreen = 0x00AA00;
constexpr std::uint32_t kBrown = 0xAA5500;

TEST_F(DisplayTest, FirstAlarmPassShowsTheCircleAndTheWarningWhiteOnBlack) {
  display_.setColor(2, 6, std::nullopt);
  display_.clearScreen();
  display_.setScreenMode(2);
  display_.drawCircle(250, 100, 10.0F);
  testing::printAlarmWarning(display_);
  EXPECT_EQ(cursor(), std::make_pair(16, 1));

  ExpectedPicture expected(640, 200, kBlack);
  for (const auto& [x, y] : circleAlone(10.0F)) {
    expected.set(x, y, kBrightWhite);
  }
  expected.text(12, 25, warningBanner(), kBrightWhite);
  expected.text(15, 1, warningText(), kBrightWhite);
  expected.expectMatches(rgbImage(adapter_.picture()));
  EXPECT_EQ(adapter_.snapshot().borderColor(), 0);
}

TEST_F(DisplayTest, RevealShowsBrownTextOnGreenInItsRowsAndNothingElse) {
  display_.setScreenMode(2);
  display_.drawCircle(250, 100, 57.0F);
  display_.locate(12, 25);
  display_.printString(warningBanner());
  display_.setWidth(40);
  display_.setColor(2, 6, std::nullopt);
  for (int i = 0; i < 4; ++i) {
    display_.printNewline();
  }
  const std::vector<ByteString> lines{revealLine1(),
                                      revealLine2(),
                                      {},
                                      {},
                                      revealLine3(),
                                      revealLine4(),
                                      revealLine5(),
                                      revealLine6(),
                                      revealLine7(),
                                      {},
                                      revealLine8(),
                                      revealLine9(),
                                      revealLine10()};
  for (const ByteString& line : lines) {
    if (!line.empty()) {
      display_.printString(line);
    }
    display_.printNewline();
  }
  // The last line wraps at column 40 when the contact address makes it longer than the row;
  // a line that fills its last row exactly leaves the row below it empty.
  const std::size_t last = revealLine10().size();
  const int last_rows = static_cast<int>((last + 39) / 40);
  EXPECT_EQ(cursor(), std::make_pair(17 + last_rows + (last % 40 == 0 ? 1 : 0), 1));

  ExpectedPicture expected(320, 200, kGreen);
  int row = 5;
  for (const ByteString& line : lines) {
    for (std::size_t from = 0; from < line.size() || from == 0; from += 40) {
      const auto piece = line.bytes().subspan(from, std::min<std::size_t>(40, line.size() - from));
      expected.text(row++, 1, ByteString(piece), kBrown);
    }
  }
  expected.expectMatches(rgbImage(adapter_.picture()));
  EXPECT_EQ(adapter_.snapshot().borderColor(), 2);
}

}  // namespace
}  // namespace zanfly::testing
