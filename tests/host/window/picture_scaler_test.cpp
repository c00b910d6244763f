// The 4:3 monitor picture: default window scales, the picture area with its bars, and the
// nearest-neighbour scaling at pixel centres that never blends two source pixels.
#include "host/window/private/picture_scaler.hpp"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "machine/picture_scaling.hpp"

namespace zanfly {
namespace {

// A plane whose every pixel tells where it is: bits 8 and up the column, the low byte the row.
Frame coordinatePicture(int width, int height) {
  Frame image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels[static_cast<std::size_t>(y * width + x)] =
          static_cast<std::uint32_t>(x) << 8 | static_cast<std::uint32_t>(y);
    }
  }
  return image;
}

// The window's scaling of a coordinate plane: the one scaling, at pixel centres.
void scalePicture(const Frame& picture, int width, int height, Frame& out) {
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  scalePlane(
      picture.pixels.data(), picture.width, picture.height, out.pixels.data(), width, height, width,
      [](std::uint32_t pixel) { return pixel; }, Sampling::kPixelCentres);
}

// A 640x200 picture whose column x shows CGA colour x % 16.
IndexedPicture columnColours() {
  IndexedPicture picture{640, 200, {}, {}};
  for (std::uint8_t color = 0; color < 16; ++color) {
    picture.palette.push_back(color);
  }
  for (int i = 0; i < 640 * 200; ++i) {
    picture.indices.push_back(static_cast<std::uint8_t>(i % 640 % 16));
  }
  return picture;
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
  const Frame picture = coordinatePicture(320, 200);
  Frame frame;
  scalePicture(picture, 1003, 751, frame);
  for (int y = 0; y < frame.height; y += 5) {
    for (int x = 0; x < frame.width; x += 3) {
      const std::uint32_t rgb = frame.at(x, y);
      const int column = columnOf(rgb);
      ASSERT_LT(column, 320);
      ASSERT_EQ(rgb, picture.at(column, rowOf(rgb)));
      ASSERT_EQ(column, (2 * x + 1) * 320 / (2 * 1003));
    }
  }
}

TEST(PictureScaler, TheBarsAroundThePictureShowTheBarColour) {
  const Frame frame = windowFrame(columnColours(), 900, 480, 0x00AA00);
  const PixelRect area = pictureArea(900, 480);
  for (int y = 0; y < frame.height; y += 7) {
    for (int x = 0; x < frame.width; ++x) {
      const bool inside = x >= area.x && x < area.x + area.width;
      if (inside) {
        ASSERT_EQ(frame.at(x, y), cgaColorRgb((x - area.x) % 16)) << x << "," << y;
      } else {
        ASSERT_EQ(frame.at(x, y), 0x00AA00u) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace zanfly
