// PNG output: a picture survives the round trip through libpng unchanged, identical pictures
// give identical files, and failures are told with the path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/recording/png_writer.hpp"
#include "machine/cga_adapter.hpp"

namespace zanfly {
namespace {

std::filesystem::path scratchFile(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(ZANFLY_BINARY_DIR) / "png_writer_test";
  std::filesystem::create_directories(dir);
  return dir / name;
}

std::vector<char> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A screen with every colour the adapter can show in a text mode.
RgbImage colourfulPicture() {
  CgaAdapter adapter(AdapterKind::Color, 3);
  {
    CgaAdapter::Edit edit(adapter);
    for (int i = 0; i < 256; ++i) {
      edit.setCell(i / 80, i % 80,
                   TextCell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)});
    }
  }
  return rgbImage(adapter.picture());
}

TEST(PngWriter, PictureSurvivesTheRoundTripThroughLibpng) {
  const RgbImage picture = colourfulPicture();
  const std::filesystem::path path = scratchFile("round_trip.png");
  writePng(path, picture);
  EXPECT_EQ(readPng(path), picture);
}

TEST(PngWriter, IdenticalPicturesGiveIdenticalFiles) {
  const std::filesystem::path first = scratchFile("first.png");
  const std::filesystem::path second = scratchFile("second.png");
  writePng(first, colourfulPicture());
  writePng(second, colourfulPicture());
  EXPECT_FALSE(fileBytes(first).empty());
  EXPECT_EQ(fileBytes(first), fileBytes(second));
}

TEST(PngWriter, UnwritablePathIsReportedWithThePath) {
  const std::filesystem::path path = scratchFile("no_such_dir") / "x.png";
  try {
    writePng(path, colourfulPicture());
    FAIL() << "no error for " << path;
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
  }
}

TEST(PngWriter, PictureWhoseSizeDoesNotMatchItsPixelsIsRefused) {
  RgbImage broken{4, 4, std::vector<std::uint8_t>(10)};
  EXPECT_THROW(writePng(scratchFile("broken.png"), broken), std::runtime_error);
}

}  // namespace
}  // namespace zanfly
