// The picture's colours as RGB, for the edges that need them.
#include "machine/indexed_picture.hpp"

#include <algorithm>
#include <cstring>

namespace zanfly {

std::vector<std::uint32_t> paletteRgb(const IndexedPicture& picture) {
  std::vector<std::uint32_t> rgb;
  rgb.reserve(picture.palette.size());
  for (const CgaColor color : picture.palette) {
    rgb.push_back(cgaColorRgb(color));
  }
  return rgb;
}

RgbImage rgbImage(const IndexedPicture& picture) {
  const std::vector<std::uint32_t> palette = paletteRgb(picture);
  RgbImage image;
  image.width = picture.width;
  image.height = picture.height;
  image.rgb.resize(picture.indices.size() * 3);
  std::size_t at = 0;
  for (const std::uint8_t index : picture.indices) {
    const std::uint32_t rgb = palette[index];
    image.rgb[at] = static_cast<std::uint8_t>(rgb >> 16);
    image.rgb[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
    image.rgb[at + 2] = static_cast<std::uint8_t>(rgb);
    at += 3;
  }
  return image;
}

std::optional<PixelBox> changedBox(const IndexedPicture& before, const IndexedPicture& now,
                                   int grid_width, int grid_height) {
  if (before.width != now.width || before.height != now.height || before.palette != now.palette) {
    return PixelBox{0, 0, now.width, now.height};
  }
  int left = now.width;
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < now.height; ++y) {
    const std::uint8_t* row =
        &now.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(now.width)];
    const std::uint8_t* old =
        &before.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(now.width)];
    if (std::memcmp(row, old, static_cast<std::size_t>(now.width)) == 0) {
      continue;  // most rows: compared a word at a time
    }
    int first_x = 0;
    while (row[first_x] == old[first_x]) {
      ++first_x;
    }
    int last_x = now.width - 1;
    while (row[last_x] == old[last_x]) {
      --last_x;
    }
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

void changedSpans(const IndexedPicture& before, const IndexedPicture& now, int join,
                  std::vector<PixelSpan>& out) {
  out.clear();
  if (before.width != now.width || before.height != now.height) {
    return;
  }
  const auto width = static_cast<std::size_t>(now.width);
  const std::size_t gap = static_cast<std::size_t>(std::max(join, 1));
  for (int y = 0; y < now.height; ++y) {
    const std::uint8_t* row = &now.indices[static_cast<std::size_t>(y) * width];
    const std::uint8_t* old = &before.indices[static_cast<std::size_t>(y) * width];
    if (std::memcmp(row, old, width) == 0) {
      continue;
    }
    std::size_t start = 0;
    std::size_t end = 0;  // one past the last changed pixel of the run at hand; 0: none yet
    const auto changed = [&](std::size_t x) {
      if (end != 0 && x - end < gap) {
        end = x + 1;
        return;
      }
      if (end != 0) {
        out.push_back({y, static_cast<int>(start), static_cast<int>(end - start)});
      }
      start = x;
      end = x + 1;
    };
    // Eight pixels at a time; only words that differ are looked at pixel by pixel.
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    std::size_t x = 0;
    for (; x + kWord <= width; x += kWord) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, row + x, kWord);
      std::memcpy(&b, old + x, kWord);
      if (a == b) {
        continue;
      }
      for (std::size_t i = x; i < x + kWord; ++i) {
        if (row[i] != old[i]) {
          changed(i);
        }
      }
    }
    for (; x < width; ++x) {
      if (row[x] != old[x]) {
        changed(x);
      }
    }
    out.push_back({y, static_cast<int>(start), static_cast<int>(end - start)});
  }
}

}  // namespace zanfly
