// The adapter's picture as the canvas takes it: RGBA bytes, row by row, made from the indexed
// picture through a word per palette entry (the alarm redraws 18 times a second, and this is
// the page's largest cost), and only for the rows that changed since the picture before, which
// are all the canvas is given again.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/cga_adapter.hpp"
#include "machine/indexed_picture.hpp"

namespace zanfly {

struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, alpha 255
  // The rows that the last drawRgba changed: from changed_top, changed_rows of them (0: none).
  int changed_top = 0;
  int changed_rows = 0;
  IndexedPicture shown;  // what rgba shows
};

// Fills `out` with `screen` as it shows; the cursor is drawn when `show_cursor` is set (text
// modes, a visible cursor). The same pixels as rgbImage(screen.picture(show_cursor)). Only the
// rows from the first to the last that differ from what `out` showed are written again (all of
// them when the size or the palette changed) and told in changed_top and changed_rows.
void drawRgba(const AdapterSnapshot& screen, bool show_cursor, RgbaPicture& out);

}  // namespace zanfly
