// The adapter's picture as the canvas takes it: RGBA bytes, row by row, made from the indexed
// picture through a word per palette entry (the alarm redraws 18 times a second, and this is
// the page's largest cost).
#pragma once

#include <cstdint>
#include <vector>

#include "machine/cga_adapter.hpp"

namespace zanfly {

struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, alpha 255
};

// Fills `out` with `screen` as it shows; the cursor is drawn when `show_cursor` is set (text
// modes, a visible cursor). The same pixels as rgbImage(screen.picture(show_cursor)).
void drawRgba(const AdapterSnapshot& screen, bool show_cursor, RgbaPicture& out);

}  // namespace zanfly
