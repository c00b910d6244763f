// PNG encoding for the Windows build, on zlib alone (no libpng is built for Windows): the same
// bytes as the Linux build's libpng writes for an indexed picture, so that a recording made on
// either is the same file by file. That means libpng's choices: the sRGB chunk, the palette
// packed into 1, 2 or 4 bits a pixel, no row filter for a palette picture, zlib's default level
// and strategy, the deflate window narrowed for a small picture and the stream's header then
// naming the smallest window that holds it, and IDAT chunks of at most 8192 bytes.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "host/recording/png_writer.hpp"
#include "host/windows/private/wide_text.hpp"

namespace zanfly {
namespace {

constexpr std::size_t kIdatChunkBytes = 8192;  // libpng's compression buffer

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void appendChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                 std::span<const std::uint8_t> data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = ::crc32(0L, out.data() + type_at, static_cast<uInt>(data.size() + 4));
  appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// zlib's stream of `raw` (the filtered rows), as libpng makes it at `level`.
std::vector<std::uint8_t> deflateRows(const std::vector<std::uint8_t>& raw, int level) {
  int window_bits = 15;
  if (raw.size() <= 16384) {
    unsigned half_window = 1U << (window_bits - 1);
    while (raw.size() + 262 <= half_window) {
      half_window >>= 1;
      --window_bits;
    }
  }
  z_stream stream{};
  if (::deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("PNG encoding: zlib cannot start");
  }
  std::vector<std::uint8_t> out(::deflateBound(&stream, static_cast<uLong>(raw.size())));
  stream.next_in = const_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = ::deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  ::deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    throw std::runtime_error("PNG encoding: zlib failed");
  }
  // The header names the smallest window that holds the data.
  if (out.size() >= 2) {
    unsigned cinfo = out[0] >> 4U;
    unsigned half_window = 1U << (cinfo + 7);
    if (raw.size() <= half_window) {
      do {
        half_window >>= 1;
        --cinfo;
      } while (cinfo > 0 && raw.size() <= half_window);
      out[0] = static_cast<std::uint8_t>((out[0] & 0x0fU) | (cinfo << 4U));
      unsigned flags = out[1] & 0xe0U;
      flags += 0x1fU - ((static_cast<unsigned>(out[0]) << 8U) + flags) % 0x1fU;
      out[1] = static_cast<std::uint8_t>(flags);
    }
  }
  return out;
}

void encode(std::vector<std::uint8_t>& out, int width, int height, std::uint8_t bit_depth,
            std::uint8_t colour_type, std::span<const std::uint8_t> palette,
            const std::vector<std::uint8_t>& raw, int level = Z_DEFAULT_COMPRESSION) {
  static constexpr std::array<std::uint8_t, 8> kSignature{137, 80, 78, 71, 13, 10, 26, 10};
  out.assign(kSignature.begin(), kSignature.end());
  std::vector<std::uint8_t> header;
  appendBigEndian(header, static_cast<std::uint32_t>(width));
  appendBigEndian(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {bit_depth, colour_type, 0, 0, 0});
  appendChunk(out, "IHDR", header);
  const std::array<std::uint8_t, 1> perceptual{0};
  appendChunk(out, "sRGB", perceptual);
  if (!palette.empty()) {
    appendChunk(out, "PLTE", palette);
  }
  const std::vector<std::uint8_t> compressed = deflateRows(raw, level);
  for (std::size_t at = 0; at < compressed.size(); at += kIdatChunkBytes) {
    const std::size_t size = std::min(kIdatChunkBytes, compressed.size() - at);
    appendChunk(out, "IDAT", std::span(compressed.data() + at, size));
  }
  appendChunk(out, "IEND", {});
}

}  // namespace

std::vector<std::uint8_t> encodePng(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3) {
    throw std::runtime_error("PNG encoding: the picture's size does not match its pixels");
  }
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
  std::vector<std::uint8_t> raw;
  raw.reserve((row_bytes + 1) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // no filter
    const auto row = image.rgb.begin() + static_cast<std::ptrdiff_t>(row_bytes) * y;
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(row_bytes));
  }
  std::vector<std::uint8_t> out;
  encode(out, image.width, image.height, 8, 2, {}, raw);
  return out;
}

void encodeIndexedPng(const IndexedImage& image, std::vector<std::uint8_t>& out, PngEffort effort) {
  const std::size_t pixels = static_cast<std::size_t>(std::max(image.width, 0)) *
                             static_cast<std::size_t>(std::max(image.height, 0));
  if (image.width <= 0 || image.height <= 0 || image.indices.size() != pixels ||
      image.palette.empty() || image.palette.size() > 16) {
    throw std::runtime_error("PNG encoding: the indexed picture is malformed");
  }
  const std::uint8_t bits = image.palette.size() <= 2 ? 1 : image.palette.size() <= 4 ? 2 : 4;
  std::vector<std::uint8_t> palette;
  for (const std::uint32_t colour : image.palette) {
    palette.insert(palette.end(),
                   {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                    static_cast<std::uint8_t>(colour)});
  }
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t row_bytes = (width * bits + 7) / 8;
  std::vector<std::uint8_t> raw((row_bytes + 1) * static_cast<std::size_t>(image.height), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
    std::uint8_t* row = raw.data() + y * (row_bytes + 1) + 1;  // after the filter byte
    for (std::size_t x = 0; x < width; ++x) {
      const unsigned index = image.indices[y * width + x] & ((1U << bits) - 1U);
      const std::size_t bit = x * bits;
      row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (index << (8 - bits - bit % 8)));
    }
  }
  // libpng's speed over size compresses at level 3.
  encode(out, image.width, image.height, bits, 3, palette, raw,
         effort == PngEffort::kQuick ? 3 : Z_DEFAULT_COMPRESSION);
}

void writeFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // Written beside it under a name of its own, then moved over it: whoever looks (or a run
  // ended half-way) sees the whole file or none.
  std::filesystem::path partial = path;
  partial += ".part";
  const auto fail = [&](const char* what) {
    throw std::runtime_error("cannot write " + path.string() + ": " + what + " (" +
                             windowsErrorText(::GetLastError()) + ")");
  };
  {
    const FileHandle file(::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      fail("cannot create it");
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      DWORD written = 0;
      const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 30));
      if (::WriteFile(file.get(), bytes.data() + done, size, &written, nullptr) == 0 ||
          written == 0) {
        ::DeleteFileW(partial.c_str());
        fail("a write failed");
      }
      done += written;
    }
  }
  if (::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
    ::DeleteFileW(partial.c_str());
    fail("cannot put it in place");
  }
}

}  // namespace zanfly
