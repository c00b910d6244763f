// PNG output of a picture (the adapter's screen), for tests and the recorder. The bytes depend
// only on the picture: no time stamp or other varying chunk is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "machine/rgb_image.hpp"

namespace zanfly {

// The PNG file's bytes for `image` (8-bit RGB). Throws std::runtime_error when the image is
// malformed (size not matching its RGB data) or the encoder fails.
std::vector<std::uint8_t> encodePng(const RgbImage& image);

// Writes `image` as a PNG file at `path`, replacing any file there. Throws std::runtime_error
// naming the path and the reason when it cannot.
void writePng(const std::filesystem::path& path, const RgbImage& image);

// Reads an 8-bit RGB picture back from a PNG file (any PNG is converted to 8-bit RGB). Throws
// std::runtime_error naming the path and the reason when it cannot.
RgbImage readPng(const std::filesystem::path& path);

}  // namespace zanfly
