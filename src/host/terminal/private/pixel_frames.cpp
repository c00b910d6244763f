// The sixel encoder, kitty image commands and the stretch to the monitor's 4:3 screen (its size
// is the machine's, machine/cga_look.hpp).
#include "host/terminal/private/pixel_frames.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/grid_index.hpp"
#include "host/png_writer.hpp"
#include "machine/cga_adapter.hpp"

namespace zanfly {
namespace {

// Our image's id in the terminal: "ZAN", unlikely to be another program's.
constexpr int kKittyImageId = 0x5A414E;
constexpr int kKittyQueryId = 0x5A414F;

// The CGA colour number of packed RGB `rgb`; 0 for any other colour.
int cgaIndexOf(std::uint32_t rgb) {
  for (int color = 0; color < 16; ++color) {
    if (cgaColorRgb(color) == rgb) {
      return color;
    }
  }
  return 0;
}

void appendRun(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!' + std::to_string(count) + sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// The run-length encoded sixels of one colour across a band, without the blank tail.
void appendSixels(std::string& out, const std::vector<std::uint8_t>& bits) {
  std::size_t length = bits.size();
  while (length > 0 && bits[length - 1] == 0) {
    --length;
  }
  for (std::size_t at = 0; at < length;) {
    std::size_t end = at;
    while (end < length && bits[end] == bits[at]) {
      ++end;
    }
    appendRun(out, static_cast<char>(63 + bits[at]), static_cast<int>(end - at));
    at = end;
  }
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

}  // namespace

RgbImage monitorPicture(const RgbImage& picture) {
  return scaledPicture(picture, kMonitorWidth, kMonitorHeight);
}

RgbImage scaledPicture(const RgbImage& picture, int width, int height) {
  RgbImage out;
  out.width = std::max(width, 1);
  out.height = std::max(height, 1);
  out.rgb.resize(gridSize(out.height, out.width) * 3);
  if (picture.width <= 0 || picture.height <= 0) {
    return out;
  }
  std::vector<int> from_x(static_cast<std::size_t>(out.width));
  for (int x = 0; x < out.width; ++x) {
    from_x[static_cast<std::size_t>(x)] = x * picture.width / out.width;
  }
  for (int y = 0; y < out.height; ++y) {
    const int from_y = y * picture.height / out.height;
    const std::uint8_t* line = &picture.rgb[gridIndex(from_y, 0, picture.width) * 3];
    std::uint8_t* to = &out.rgb[gridIndex(y, 0, out.width) * 3];
    for (int x = 0; x < out.width; ++x) {
      const std::uint8_t* from =
          line + static_cast<std::size_t>(from_x[static_cast<std::size_t>(x)]) * 3;
      to[x * 3] = from[0];
      to[x * 3 + 1] = from[1];
      to[x * 3 + 2] = from[2];
    }
  }
  return out;
}

PicturePlacement placePicture(int columns, int rows, int cell_width_px, int cell_height_px,
                              int max_width_px) {
  PicturePlacement place;
  columns = std::max(columns, 1);
  rows = std::max(rows - 1, 1);
  cell_width_px = std::max(cell_width_px, 1);
  cell_height_px = std::max(cell_height_px, 1);
  const int area_width = columns * cell_width_px;
  const int area_height = rows * cell_height_px;
  // 4:3, as large as fits.
  place.width_px = std::min(area_width, area_height * 4 / 3);
  if (max_width_px > 0) {
    place.width_px = std::min(place.width_px, max_width_px);
  }
  place.height_px = place.width_px * 3 / 4;
  place.column = (area_width - place.width_px) / 2 / cell_width_px;
  place.row = (area_height - place.height_px) / 2 / cell_height_px;
  // The cells whose sizes come nearest to the picture's.
  place.rows = std::clamp((place.height_px + cell_height_px / 2) / cell_height_px, 1, rows);
  place.columns = std::clamp(
      (place.rows * cell_height_px * 4 / 3 + cell_width_px / 2) / cell_width_px, 1, columns);
  return place;
}

std::string kittyGraphicsQuery() {
  // One RGB pixel sent directly, query only: nothing is stored or shown.
  return "\x1b_Gi=" + std::to_string(kKittyQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
}

std::string sixelImage(const RgbImage& picture) {
  const int width = picture.width;
  const int height = picture.height;
  std::vector<std::uint8_t> indices(gridSize(height, width));
  std::array<bool, 16> used{};
  std::uint32_t last_rgb = cgaColorRgb(0);
  std::uint8_t last_color = 0;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const std::uint32_t rgb = (std::uint32_t{picture.rgb[i * 3]} << 16) |
                              (std::uint32_t{picture.rgb[i * 3 + 1]} << 8) | picture.rgb[i * 3 + 2];
    if (rgb != last_rgb) {
      last_rgb = rgb;
      last_color = static_cast<std::uint8_t>(cgaIndexOf(rgb));
    }
    indices[i] = last_color;
    used[last_color] = true;
  }
  // Square pixels (raster attributes 1:1), the background drawn, not left transparent.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (std::uint8_t color = 0; color < 16; ++color) {
    if (used[color]) {
      const std::uint32_t rgb = cgaColorRgb(color);
      const auto percent = [&](int shift) {
        return std::to_string(((rgb >> shift) & 0xFF) * 100 / 255);
      };
      out +=
          "#" + std::to_string(color) + ";2;" + percent(16) + ";" + percent(8) + ";" + percent(0);
    }
  }
  std::array<std::vector<std::uint8_t>, 16> bits;
  for (int band = 0; band * 6 < height; ++band) {
    for (std::uint8_t color = 0; color < 16; ++color) {
      if (used[color]) {
        bits[color].assign(static_cast<std::size_t>(width), 0);
      }
    }
    for (int k = 0; k < 6 && band * 6 + k < height; ++k) {
      const std::uint8_t* row = &indices[gridIndex(band * 6 + k, 0, width)];
      for (int x = 0; x < width; ++x) {
        bits[row[x]][gridIndex(x)] |= static_cast<std::uint8_t>(1 << k);
      }
    }
    bool first = true;
    for (std::uint8_t color = 0; color < 16; ++color) {
      if (!used[color]) {
        continue;
      }
      out += first ? "#" : "$#";
      first = false;
      out += std::to_string(color);
      appendSixels(out, bits[color]);
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

namespace {

// A kitty command carrying `picture` as PNG, in chunks of at most 4096 base64 bytes; `keys` go
// with the first.
std::string kittyCommand(const std::string& keys, const RgbImage& picture) {
  static constexpr std::size_t kChunk = 4096;
  const std::string data = base64(encodePng(picture));
  std::string out;
  for (std::size_t at = 0; at < data.size() || at == 0; at += kChunk) {
    const bool last = at + kChunk >= data.size();
    out += "\x1b_G";
    if (at == 0) {
      out += keys + ",";
    }
    out += last ? "m=0;" : "m=1;";
    out += data.substr(at, kChunk);
    out += "\x1b\\";
    if (data.empty()) {
      break;
    }
  }
  return out;
}

}  // namespace

std::string kittyImage(const RgbImage& picture, int columns, int rows) {
  return kittyCommand("a=T,f=100,i=" + std::to_string(kKittyImageId) + ",p=1,q=2,C=1,c=" +
                          std::to_string(columns) + ",r=" + std::to_string(rows),
                      picture);
}

std::string kittyEditImage(const RgbImage& part, int x, int y) {
  // Frame 1 is the image itself; X=1 overwrites its pixels rather than blending.
  return kittyCommand("a=f,f=100,i=" + std::to_string(kKittyImageId) +
                          ",r=1,X=1,q=2,x=" + std::to_string(x) + ",y=" + std::to_string(y),
                      part);
}

std::optional<PixelBox> changedBox(const RgbImage& before, const RgbImage& now, int grid_width,
                                   int grid_height) {
  if (before.width != now.width || before.height != now.height) {
    return PixelBox{0, 0, now.width, now.height};
  }
  int left = now.width;
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < now.height; ++y) {
    const auto row = static_cast<std::ptrdiff_t>(gridIndex(y, 0, now.width) * 3);
    const auto row_end = row + static_cast<std::ptrdiff_t>(gridSize(1, now.width) * 3);
    const auto differs =
        std::mismatch(now.rgb.begin() + row, now.rgb.begin() + row_end, before.rgb.begin() + row);
    if (differs.first == now.rgb.begin() + row_end) {
      continue;
    }
    // The first and last differing pixel of the row.
    const auto last = std::mismatch(
        now.rgb.rbegin() + (static_cast<std::ptrdiff_t>(now.rgb.size()) - row_end),
        now.rgb.rend() - row,
        before.rgb.rbegin() + (static_cast<std::ptrdiff_t>(now.rgb.size()) - row_end));
    const int first_x = static_cast<int>((differs.first - (now.rgb.begin() + row)) / 3);
    const int last_x = static_cast<int>((now.rgb.rend() - row - last.first - 1) / 3);
    left = std::min(left, first_x);
    right = std::max(right, last_x);
    if (top < 0) {
      top = y;
    }
    bottom = y;
  }
  if (top < 0) {
    return std::nullopt;
  }
  grid_width = std::max(grid_width, 1);
  grid_height = std::max(grid_height, 1);
  PixelBox box;
  box.x = left / grid_width * grid_width;
  box.y = top / grid_height * grid_height;
  box.width = std::min(now.width, (right / grid_width + 1) * grid_width) - box.x;
  box.height = std::min(now.height, (bottom / grid_height + 1) * grid_height) - box.y;
  return box;
}

RgbImage cropPicture(const RgbImage& picture, const PixelBox& box) {
  RgbImage part;
  part.width = box.width;
  part.height = box.height;
  part.rgb.resize(gridSize(box.height, box.width) * 3);
  for (int y = 0; y < box.height; ++y) {
    const auto from = picture.rgb.begin() +
                      static_cast<std::ptrdiff_t>(gridIndex(box.y + y, box.x, picture.width) * 3);
    std::copy(from, from + static_cast<std::ptrdiff_t>(gridSize(1, box.width) * 3),
              part.rgb.begin() + static_cast<std::ptrdiff_t>(gridIndex(y, 0, box.width) * 3));
  }
  return part;
}

std::string kittyDeleteImage() {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(kKittyImageId) + ",q=2\x1b\\";
}

}  // namespace zanfly
