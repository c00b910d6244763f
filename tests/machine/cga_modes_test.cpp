// The adapter's modes: the geometry of each mode number, which kind shows which, and the size of
// the picture each one shows.
#include "machine/cga_modes.hpp"

#include <gtest/gtest.h>

namespace zanfly {
namespace {

TEST(CgaModes, ModeTableGivesGridAndPlane) {
  struct Row {
    AdapterMode mode;
    AdapterModeInfo info;
  };
  const Row rows[] = {
      {kModeText40Mono, {false, 40, 25, 0, 0, 0}},
      {kModeText40, {false, 40, 25, 0, 0, 0}},
      {kModeText80Mono, {false, 80, 25, 0, 0, 0}},
      {kModeText80, {false, 80, 25, 0, 0, 0}},
      {kModeGraphics320, {true, 40, 25, 320, 200, 3}},
      {kModeGraphics320Mono, {true, 40, 25, 320, 200, 3}},
      {kModeGraphics640, {true, 80, 25, 640, 200, 1}},
      {kModeMonochromeText, {false, 80, 25, 0, 0, 0}},
  };
  for (AdapterMode expected = 0; const Row& row : rows) {
    EXPECT_EQ(row.mode, expected++) << "the modes are numbered as the PC numbers them";
    EXPECT_EQ(adapterModeInfo(row.mode), row.info) << row.mode;
  }
  EXPECT_FALSE(adapterModeInfo(8).has_value());
  EXPECT_FALSE(adapterModeInfo(0xFFFF).has_value());
}

TEST(CgaModes, ColourAdapterShowsModes0To6AndMonochromeOnly7) {
  for (AdapterMode mode = 0; mode <= 8; ++mode) {
    EXPECT_EQ(adapterShows(AdapterKind::Color, mode), mode <= 6) << mode;
    EXPECT_EQ(adapterShows(AdapterKind::Monochrome, mode), mode == 7) << mode;
  }
}

TEST(CgaModes, PictureIsThePlaneOrTheGridOfEightPixelCells) {
  const std::pair<AdapterMode, PictureSize> cases[] = {
      {kModeText40, {320, 200}},         {kModeText80Mono, {640, 200}},
      {kModeGraphics320, {320, 200}},    {kModeGraphics640, {640, 200}},
      {kModeMonochromeText, {640, 200}},
  };
  for (const auto& [mode, size] : cases) {
    EXPECT_EQ(pictureSize(*adapterModeInfo(mode)), size) << mode;
  }
}

}  // namespace
}  // namespace zanfly
