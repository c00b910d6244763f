// Pixel protocol frames: the sixel encoding, kitty's chunked image command with fixed ids, and
// the 4:3 stretch.
#include "host/terminal/private/pixel_frames.hpp"

#include <gtest/gtest.h>

#include "host/recording/png_writer.hpp"

namespace zanfly {
namespace {

std::size_t gridIndexOf(int y, int x) {
  return static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x);
}

// The CGA colour number of `rgb`, which must be a CGA colour.
std::uint8_t cgaNumber(std::uint32_t rgb) {
  for (int color = 0; color < 16; ++color) {
    if (cgaColorRgb(color) == rgb) {
      return static_cast<std::uint8_t>(color);
    }
  }
  ADD_FAILURE() << std::hex << rgb << " is not a CGA colour";
  return 0;
}

// A picture of one colour under the sixteen CGA colours, as the text modes' pictures are.
IndexedPicture image(int width, int height, std::uint32_t rgb) {
  IndexedPicture picture{width, height, {}, {}};
  picture.indices.assign(static_cast<std::size_t>(width * height), cgaNumber(rgb));
  for (std::uint8_t color = 0; color < 16; ++color) {
    picture.palette.push_back(color);
  }
  return picture;
}

void set(IndexedPicture& picture, int x, int y, std::uint32_t rgb) {
  picture.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                  static_cast<std::size_t>(x)] = cgaNumber(rgb);
}

TEST(SixelImage, BandsOfSixRowsPerUsedColourWithoutBlankTails) {
  auto picture = image(2, 7, 0x000000);
  for (int y = 0; y < 7; ++y) {
    set(picture, 0, y, 0xFFFFFF);
  }
  set(picture, 1, 6, 0xFFFFFF);
  EXPECT_EQ(sixelImage(picture),
            "\x1bP0;1;0q\"1;1;2;7#0;2;0;0;0#15;2;100;100;100"
            "#0?~$#15~-"
            "#0$#15@@-"
            "\x1b\\");
}

TEST(SixelImage, RunsOfFourOrMoreAreCounted) {
  EXPECT_EQ(sixelImage(image(10, 1, 0xAA0000)), "\x1bP0;1;0q\"1;1;10;1#4;2;66;0;0#4!10@-\x1b\\");
}

TEST(KittyImage, OneImageIdAndPlacementInChunksOfAtMost4096) {
  const IndexedPicture picture = image(640, 200, 0x55FF55);
  const std::string command = kittyImage(picture, 80, 25);
  ASSERT_EQ(command.rfind("\x1b_Ga=T,f=100,i=5914958,p=1,q=2,C=1,c=80,r=25,m=", 0), 0u);
  std::size_t chunks = 0;
  std::size_t at = 0;
  while ((at = command.find("\x1b_G", at)) != std::string::npos) {
    const auto data = command.find(';', at) + 1;
    const auto end = command.find("\x1b\\", data);
    EXPECT_LE(end - data, 4096u);
    ++chunks;
    at = end;
  }
  EXPECT_GE(chunks, 1u);
  // Only the last chunk says no more follow.
  EXPECT_EQ(command.rfind("m=0;"), command.find("m=0;"));
  EXPECT_EQ(command.substr(command.size() - 2), "\x1b\\");
}

TEST(MonitorPicture, BothGraphicsResolutionsStretchTo640By480) {
  auto wide = image(640, 200, 0x000000);
  set(wide, 639, 199, 0xFFFFFF);
  const auto stretched = monitorPicture(wide);
  EXPECT_EQ(stretched.width, 640);
  EXPECT_EQ(stretched.height, 480);
  EXPECT_EQ(stretched.rgbAt(639, 479), 0xFFFFFFu);
  EXPECT_EQ(stretched.rgbAt(639, 477), 0x000000u);  // row 199 covers 478 and 479
  auto narrow = image(320, 200, 0x000000);
  set(narrow, 0, 0, 0xFFFFFF);
  const auto doubled = monitorPicture(narrow);
  EXPECT_EQ(doubled.rgbAt(1, 2), 0xFFFFFFu);
  EXPECT_EQ(doubled.rgbAt(2, 0), 0x000000u);
}

// The picture at 4:3, as large as fits above the last row, centred to within a cell; the cells
// kitty scales it to are 4:3 to within half a cell.
struct PlacementCase {
  int columns, rows, cell_width, cell_height, max_width;
  PicturePlacement expected;
};

TEST(PlacePicture, FourToThreeAsLargeAsFitsAndCentred) {
  const PlacementCase cases[] = {
      {100, 30, 10, 20, 0, {0, 11, 29, 77, 773, 579}},
      {80, 25, 8, 16, 0, {0, 8, 24, 64, 512, 384}},
      {200, 50, 9, 18, 0, {0, 34, 49, 131, 1176, 882}},
      {40, 60, 10, 20, 0, {22, 0, 15, 40, 400, 300}},
      // Capped: 1000x750 in the middle of 1800x882.
      {200, 50, 9, 18, 1000, {3, 44, 42, 112, 1000, 750}},
  };
  for (const auto& c : cases) {
    const auto place = placePicture(c.columns, c.rows, c.cell_width, c.cell_height, c.max_width);
    EXPECT_EQ(place, c.expected) << c.columns << "x" << c.rows;
    EXPECT_NEAR(static_cast<double>(place.width_px) / place.height_px, 4.0 / 3, 0.01);
    EXPECT_NEAR(place.columns * c.cell_width, place.rows * c.cell_height * 4 / 3,
                c.cell_width / 2.0 + 1);
    EXPECT_LE(place.row + place.rows, c.rows - 1);
    EXPECT_LE(place.column + place.columns, c.columns);
  }
}

TEST(ScaledPicture, NearestPixelKeepsOnePixelLines) {
  auto picture = image(640, 200, 0x000000);
  for (int x = 0; x < 640; ++x) {
    set(picture, x, 100, 0xFFFFFF);  // a one-pixel line across
  }
  const auto scaled = scaledPicture(picture, 773, 579);
  EXPECT_EQ(scaled.width, 773);
  int lit_rows = 0;
  for (int y = 0; y < 579; ++y) {
    lit_rows += scaled.rgbAt(400, y) == 0xFFFFFFu ? 1 : 0;
  }
  EXPECT_GE(lit_rows, 2);  // 579 / 200 rows each
}

// The changed cells of a scaled picture, and its parts, found from the pictures as they are:
// the same runs and pixels as scaling both pictures whole, enlarged and made smaller (where
// some source pixels show nowhere), for changes of one pixel, a line and a whole row; looking
// only at the tiles that hold the changes gives the same runs, and the sixel images made while
// scaling are those of the scaled parts.
TEST(ScaledCellRuns, SameAsTheRunsAndPartsOfTheWholeScaledPictures) {
  IndexedPicture before;
  before.width = 640;
  before.height = 200;
  before.palette = {0, 15, 4};
  before.indices.assign(640 * 200, 0);
  for (int i = 0; i < 640 * 200; i += 7) {
    before.indices[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 3);
  }
  IndexedPicture now = before;
  now.indices[gridIndexOf(5, 3)] = 1;   // one pixel
  now.indices[gridIndexOf(50, 4)] = 1;  // one that 500 columns leave out, alone in its cells
  for (int x = 100; x < 400; ++x) {     // a line across many cells
    now.indices[gridIndexOf(120, x)] = 2;
  }
  for (int x = 0; x < 640; ++x) {  // a whole row
    now.indices[gridIndexOf(199, x)] ^= 1;
  }
  // The tiles that hold the changes, and some that hold none, as the adapter tells them.
  ChangedTiles tiles;
  tiles.clear(25, 80);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (before.indices[gridIndexOf(y, x)] != now.indices[gridIndexOf(y, x)]) {
        tiles.mark(y / 8, x / 8);
      }
    }
  }
  tiles.mark(10, 70);
  tiles.mark(0, 79);
  struct Size {
    int width;
    int height;
  };
  for (const Size size : {Size{773, 579}, Size{1000, 750}, Size{500, 150}, Size{640, 200}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const IndexedPicture scaled_before = scaledPicture(before, size.width, size.height);
    const IndexedPicture scaled_now = scaledPicture(now, size.width, size.height);
    const auto runs = changedScaledCellRuns(before, now, size.width, size.height, 10, 20, 3);
    EXPECT_EQ(runs, changedCellRuns(scaled_before, scaled_now, 10, 20, 3));
    EXPECT_EQ(changedScaledCellRuns(before, now, size.width, size.height, 10, 20, 3, tiles), runs);
    EXPECT_FALSE(runs.empty());
    for (const PixelBox& run : runs) {
      EXPECT_EQ(scaledSixelImage(now, size.width, size.height, run, std::pair{4, 0x102030U}),
                sixelImage(cropPicture(scaled_now, run), std::pair{4, 0x102030U}));
    }
    EXPECT_EQ(scaledSixelImage(now, size.width, size.height, {0, 0, size.width, size.height}),
              sixelImage(scaled_now));
    EXPECT_TRUE(changedScaledCellRuns(now, now, size.width, size.height, 10, 20, 3).empty());
  }
}

}  // namespace
}  // namespace zanfly
