// The 4:3 monitor picture: default window scales, the picture area with its bars, and the
// nearest-neighbour scaling that never blends two source pixels.
#include "host/window/private/picture_scaler.hpp"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace zanfly {
namespace {

// A picture whose every pixel tells where it is: red and green the column, blue the row.
RgbImage coordinatePicture(int width, int height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width * height * 3));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto at = static_cast<std::size_t>((y * width + x) * 3);
      image.rgb[at] = static_cast<std::uint8_t>(x >> 8);
      image.rgb[at + 1] = static_cast<std::uint8_t>(x & 0xFF);
      image.rgb[at + 2] = static_cast<std::uint8_t>(y);
    }
  }
  return image;
}

int columnOf(std::uint32_t rgb) {
  return static_cast<int>(rgb >> 8);
}
int rowOf(std::uint32_t rgb) {
  return static_cast<int>(rgb & 0xFF);
}

TEST(PictureScaler, TheDefaultScaleIsTheLargestWholeMultipleThatFitsTheScreen) {
  const std::tuple<int, int, int> cases[] = {{1920, 1080, 2}, {1366, 768, 1}, {3840, 2160, 4},
                                             {2560, 1440, 3}, {640, 480, 1},  {600, 400, 1}};
  for (const auto& [width, height, scale] : cases) {
    EXPECT_EQ(fittingScale(width, height), scale) << width << "x" << height;
  }
}

TEST(PictureScaler, ThePictureAreaIsTheLargestCentred4To3Area) {
  const std::tuple<int, int, PixelRect> cases[] = {
      {640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},
      {800, 480, {80, 0, 640, 480}},      {640, 600, {0, 60, 640, 480}},
      {1920, 1080, {240, 0, 1440, 1080}}, {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& [width, height, area] : cases) {
    EXPECT_EQ(pictureArea(width, height), area) << width << "x" << height;
  }
}

TEST(PictureScaler, ColumnsWidenByAWholeFactorAtTheDefaultSizes) {
  for (const int source_width : {640, 320}) {
    for (const int scale : {1, 2, 3}) {
      const int factor = scale * kMonitorWidth / source_width;
      Frame frame;
      scalePicture(coordinatePicture(source_width, 200), kMonitorWidth * scale,
                   kMonitorHeight * scale, frame);
      for (int x = 0; x < frame.width; ++x) {
        ASSERT_EQ(columnOf(frame.at(x, 7)), x / factor) << source_width << " at scale " << scale;
      }
    }
  }
}

TEST(PictureScaler, The200RowsBecome480ByRepeatingEachTwiceOrThreeTimes) {
  Frame frame;
  scalePicture(coordinatePicture(640, 200), 640, 480, frame);
  std::map<int, int> repeats;
  int previous = -1;
  for (int y = 0; y < frame.height; ++y) {
    const int row = rowOf(frame.at(3, y));
    ASSERT_GE(row, previous) << "rows keep their order";
    ASSERT_LE(row, previous + 1) << "no row is skipped";
    previous = row;
    ++repeats[row];
  }
  ASSERT_EQ(repeats.size(), 200u);
  for (const auto& [row, count] : repeats) {
    EXPECT_TRUE(count == 2 || count == 3) << "row " << row << " shown " << count << " times";
  }
}

TEST(PictureScaler, EveryTargetPixelIsOneSourcePixelUnblended) {
  const RgbImage picture = coordinatePicture(320, 200);
  Frame frame;
  scalePicture(picture, 1003, 751, frame);
  for (int y = 0; y < frame.height; y += 5) {
    for (int x = 0; x < frame.width; x += 3) {
      const std::uint32_t rgb = frame.at(x, y);
      const int column = columnOf(rgb);
      ASSERT_LT(column, 320);
      ASSERT_EQ(rgb, picture.rgbAt(column, rowOf(rgb)));
      ASSERT_EQ(column, (2 * x + 1) * 320 / (2 * 1003));
    }
  }
}

TEST(PictureScaler, TheBarsAroundThePictureShowTheBarColour) {
  const Frame frame = windowFrame(coordinatePicture(640, 200), 900, 480, 0x00AA00);
  const PixelRect area = pictureArea(900, 480);
  for (int y = 0; y < frame.height; y += 7) {
    for (int x = 0; x < frame.width; ++x) {
      const bool inside = x >= area.x && x < area.x + area.width;
      if (inside) {
        ASSERT_EQ(columnOf(frame.at(x, y)), x - area.x);
      } else {
        ASSERT_EQ(frame.at(x, y), 0x00AA00u) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace zanfly
