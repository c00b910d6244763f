// Characters read back from cells and from the pixel plane.
#include "machine/screen_reading.hpp"

#include "machine/cp437_font.hpp"

namespace zanfly {

std::optional<std::uint8_t> shownCharacter(const AdapterSnapshot& snapshot, int row, int column) {
  const AdapterModeInfo& info = snapshot.info;
  if (row < 0 || column < 0 || row >= info.rows || column >= info.columns) {
    return std::nullopt;
  }
  if (!info.graphics) {
    const auto at = static_cast<std::size_t>(row) * static_cast<std::size_t>(info.columns) +
                    static_cast<std::size_t>(column);
    return at < snapshot.cells.size() ? std::optional(snapshot.cells[at].character) : std::nullopt;
  }
  Glyph drawn{};
  for (int y = 0; y < kCellPixels; ++y) {
    for (int x = 0; x < kCellPixels; ++x) {
      const auto at = static_cast<std::size_t>(row * kCellPixels + y) *
                          static_cast<std::size_t>(info.pixel_width) +
                      static_cast<std::size_t>(column * kCellPixels + x);
      if (at < snapshot.pixels.size() && snapshot.pixels[at] != 0) {
        drawn[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80U >> x);
      }
    }
  }
  const auto& font = cp437Font();
  for (std::size_t code = 0; code < font.size(); ++code) {
    if (font[code] == drawn) {
      return static_cast<std::uint8_t>(code);
    }
  }
  return std::nullopt;
}

std::vector<std::vector<std::uint8_t>> shownRows(const AdapterSnapshot& snapshot) {
  std::vector<std::vector<std::uint8_t>> rows;
  for (int row = 0; row < snapshot.info.rows; ++row) {
    std::vector<std::uint8_t> line;
    std::size_t kept = 0;
    for (int column = 0; column < snapshot.info.columns; ++column) {
      const std::uint8_t character = shownCharacter(snapshot, row, column).value_or(0x20);
      line.push_back(character);
      if (!isBlankCharacter(character)) {
        kept = line.size();
      }
    }
    line.resize(kept);
    rows.push_back(std::move(line));
  }
  return rows;
}

}  // namespace zanfly
