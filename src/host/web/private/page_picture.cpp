// Writing the canvas's RGBA picture.
#include "host/web/private/page_picture.hpp"

#include <array>
#include <cstring>
#include <utility>

#include "machine/cga_look.hpp"

namespace zanfly {

void drawRgba(const AdapterSnapshot& screen, bool show_cursor, RgbaPicture& out) {
  IndexedPicture picture = screen.picture(show_cursor);
  const std::size_t width = static_cast<std::size_t>(picture.width);
  const std::size_t height = static_cast<std::size_t>(picture.height);
  std::size_t top = 0;
  std::size_t end = height;
  if (picture.width == out.shown.width && picture.height == out.shown.height &&
      picture.palette == out.shown.palette && out.rgba.size() == width * height * 4) {
    const auto same_row = [&](std::size_t row) {
      return std::memcmp(picture.indices.data() + row * width,
                         out.shown.indices.data() + row * width, width) == 0;
    };
    while (top < end && same_row(top)) {
      ++top;
    }
    while (end > top && same_row(end - 1)) {
      --end;
    }
  }
  // Each entry's four bytes as one word, in memory order R, G, B, A (WebAssembly is little-
  // endian), so that a pixel is one store.
  std::array<std::uint32_t, 16> words{};
  for (std::size_t i = 0; i < picture.palette.size() && i < words.size(); ++i) {
    const std::uint32_t rgb = cgaColorRgb(picture.palette[i]);
    words[i] = 0xFF000000U | (rgb & 0xFFU) << 16 | (rgb & 0xFF00U) | (rgb >> 16 & 0xFFU);
  }
  out.width = picture.width;
  out.height = picture.height;
  out.rgba.resize(width * height * 4);
  std::uint8_t* to = out.rgba.data() + top * width * 4;
  for (std::size_t i = top * width; i < end * width; ++i) {
    std::memcpy(to, &words[picture.indices[i] & 15], 4);
    to += 4;
  }
  out.changed_top = static_cast<int>(top);
  out.changed_rows = static_cast<int>(end - top);
  out.shown = std::move(picture);
}

}  // namespace zanfly
