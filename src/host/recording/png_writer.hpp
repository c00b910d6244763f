// PNG output of a picture (the adapter's screen), for tests, the terminal's pixel frames and the
// recorder. The bytes depend only on the picture: no time stamp or other varying chunk is
// written. The recorder writes indexed pictures at the depth their colours need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "machine/rgb_image.hpp"

namespace zanfly {

// A picture as palette indices: one byte per pixel, row by row, each below palette.size().
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB, at most 16 entries
  std::vector<std::uint8_t> indices;   // width * height

  friend bool operator==(const IndexedImage&, const IndexedImage&) = default;
};

// The PNG file's bytes for `image` (8-bit RGB). Throws std::runtime_error when the image is
// malformed (size not matching its RGB data) or the encoder fails.
std::vector<std::uint8_t> encodePng(const RgbImage& image);

// How hard the compressor works: kSmallest (zlib's default level) for files that are kept,
// kQuick (libpng's speed over size, zlib's level 3: about half the time for the alarm's rings, a
// tenth more bytes) for pictures that are sent once and decoded at once (the terminal's kitty
// images).
enum class PngEffort { kSmallest, kQuick };

// The PNG file's bytes for `image`: a palette image of 1, 2 or 4 bits a pixel (the fewest that
// hold its palette), compressed once. The bytes replace what `out` held; reusing `out` from frame
// to frame saves allocations. Throws std::runtime_error when the image is malformed or the encoder
// fails.
void encodeIndexedPng(const IndexedImage& image, std::vector<std::uint8_t>& out,
                      PngEffort effort = PngEffort::kSmallest);

// Writes `bytes` as the file at `path`, replacing any file there, through `path`.part renamed
// at the end, so that `path` is never seen half written. A failed write (a full disk, a
// file-size limit) removes what it wrote and throws std::runtime_error naming the path and the
// reason.
void writeFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Writes `image` as a PNG file at `path`, replacing any file there. Throws std::runtime_error
// naming the path and the reason when it cannot.
void writePng(const std::filesystem::path& path, const RgbImage& image);

// Reads an 8-bit RGB picture back from a PNG file (any PNG is converted to 8-bit RGB). Throws
// std::runtime_error naming the path and the reason when it cannot.
RgbImage readPng(const std::filesystem::path& path);

}  // namespace zanfly
