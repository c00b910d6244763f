// Pixel protocol frames: the sixel encoding, kitty's chunked image command with fixed ids, and
// the 4:3 stretch.
#include "host/terminal/private/pixel_frames.hpp"

#include <gtest/gtest.h>

#include "host/png_writer.hpp"

namespace zanfly {
namespace {

RgbImage image(int width, int height, std::uint32_t rgb) {
  RgbImage picture{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    picture.rgb.push_back(static_cast<std::uint8_t>(rgb >> 16));
    picture.rgb.push_back(static_cast<std::uint8_t>(rgb >> 8));
    picture.rgb.push_back(static_cast<std::uint8_t>(rgb));
  }
  return picture;
}

void set(RgbImage& picture, int x, int y, std::uint32_t rgb) {
  const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 3;
  picture.rgb[at] = static_cast<std::uint8_t>(rgb >> 16);
  picture.rgb[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
  picture.rgb[at + 2] = static_cast<std::uint8_t>(rgb);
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
  const RgbImage picture = image(640, 200, 0x55FF55);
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

}  // namespace
}  // namespace zanfly
