// The canvas's RGBA picture shows what the snapshot's own picture shows, in every mode.
#include "host/web/private/page_picture.hpp"

#include <gtest/gtest.h>

namespace zanfly {
namespace {

struct PictureCase {
  const char* name;
  std::uint16_t mode;
  std::uint8_t palette;
  std::uint8_t background;
  bool cursor;
};

class PagePicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PagePicture, EqualsTheSnapshotsPicture) {
  CgaAdapter adapter;
  ASSERT_TRUE(adapter.setMode(GetParam().mode));
  adapter.setPalette(GetParam().palette);
  adapter.setBackgroundColor(GetParam().background);
  {
    CgaAdapter::Edit edit(adapter);
    if (edit.info().graphics) {
      for (int x = 0; x < 300; ++x) {
        edit.setPixel(x, x % 200, static_cast<std::uint8_t>(x % 4));
      }
      edit.drawGlyph(3, 5, 'Z', 3);
    } else {
      edit.setCell(2, 7, TextCell{'Z', 0x1E});
    }
  }
  adapter.setCursorPosition({4, 9});
  const AdapterSnapshot snapshot = adapter.snapshot();
  RgbaPicture out;
  drawRgba(snapshot, GetParam().cursor, out);
  const RgbImage expected = rgbImage(snapshot.picture(GetParam().cursor));
  ASSERT_EQ(out.width, expected.width);
  ASSERT_EQ(out.height, expected.height);
  ASSERT_EQ(out.rgba.size(), expected.rgb.size() / 3 * 4);
  std::size_t differing = 0;
  for (std::size_t i = 0, j = 0; i < expected.rgb.size(); i += 3, j += 4) {
    differing += out.rgba[j] != expected.rgb[i] || out.rgba[j + 1] != expected.rgb[i + 1] ||
                 out.rgba[j + 2] != expected.rgb[i + 2] || out.rgba[j + 3] != 255;
  }
  EXPECT_EQ(differing, 0U);
}

TEST(PagePictureChanges, OnlyTheRowsThatChangedAreWrittenAgainAndTold) {
  CgaAdapter adapter;
  ASSERT_TRUE(adapter.setMode(6));
  RgbaPicture out;
  drawRgba(adapter.snapshot(), false, out);
  EXPECT_EQ(out.changed_top, 0);
  EXPECT_EQ(out.changed_rows, 200);  // the first picture: every row
  drawRgba(adapter.snapshot(), false, out);
  EXPECT_EQ(out.changed_rows, 0);
  {
    CgaAdapter::Edit edit(adapter);
    edit.setPixel(10, 40, 1);
    edit.setPixel(600, 57, 1);
  }
  drawRgba(adapter.snapshot(), false, out);
  EXPECT_EQ(out.changed_top, 40);
  EXPECT_EQ(out.changed_rows, 18);
  // What the picture holds is still all of the screen.
  const RgbImage expected = rgbImage(adapter.snapshot().picture());
  for (std::size_t i = 0, j = 0; i < expected.rgb.size(); i += 3, j += 4) {
    ASSERT_EQ(out.rgba[j], expected.rgb[i]) << "pixel " << i / 3;
  }
  ASSERT_TRUE(adapter.setMode(4));
  drawRgba(adapter.snapshot(), false, out);
  EXPECT_EQ(out.width, 320);
  EXPECT_EQ(out.changed_rows, 200);
  drawRgba(adapter.snapshot(), false, out);
  EXPECT_EQ(out.changed_rows, 0);
  adapter.setBackgroundColor(2);  // the colour of every pixel of value 0 changes
  drawRgba(adapter.snapshot(), false, out);
  EXPECT_EQ(out.changed_top, 0);
  EXPECT_EQ(out.changed_rows, 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, PagePicture,
                         ::testing::Values(PictureCase{"Mode6", 6, 1, 0, false},
                                           PictureCase{"Mode4Palette0OnGreen", 4, 0, 2, false},
                                           PictureCase{"Mode4Palette1", 4, 1, 0, false},
                                           PictureCase{"Mode5", 5, 0, 1, false},
                                           PictureCase{"Mode3WithCursor", 3, 1, 0, true},
                                           PictureCase{"Mode1WithoutCursor", 1, 1, 0, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zanfly
