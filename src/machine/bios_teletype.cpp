// Teletype output on the adapter.
#include "machine/bios_teletype.hpp"

#include "machine/teletype_costs.hpp"

namespace zanfly {
namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kBlankAttribute = 7;

}  // namespace

MachineTime BiosTeletype::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return 0;
  }
  MachineTime took = 0;
  CellPosition cursor = adapter_.cursorPosition();
  {
    CgaAdapter::Edit edit(adapter_);
    const AdapterModeInfo& info = edit.info();
    const TeletypeCosts costs = teletypeCosts(info);
    const auto lineFeed = [&] {
      if (cursor.row + 1 < info.rows) {
        ++cursor.row;
      } else {
        edit.scrollRowsUp(0, info.rows - 1, kBlankAttribute);
        took += costs.scroll_counts;
      }
    };
    for (const std::uint8_t byte : bytes) {
      const bool printable =
          byte != kBell && byte != kBackspace && byte != kLineFeed && byte != kCarriageReturn;
      took += printable ? costs.glyph_counts : costs.control_counts;
      switch (byte) {
        case kBell: ++bells_; break;
        case kBackspace:
          if (cursor.column > 0) {
            --cursor.column;
          }
          break;
        case kLineFeed: lineFeed(); break;
        case kCarriageReturn: cursor.column = 0; break;
        default:
          if (info.graphics) {
            edit.drawGlyph(cursor.row, cursor.column, byte, glyphColor(info));
          } else {
            // The teletype keeps the attribute already in the cell.
            TextCell cell = edit.cell(cursor.row, cursor.column);
            cell.character = byte;
            edit.setCell(cursor.row, cursor.column, cell);
          }
          if (++cursor.column >= info.columns) {
            cursor.column = 0;
            lineFeed();
          }
          break;
      }
    }
  }
  adapter_.setCursorPosition(cursor);
  return took;
}

}  // namespace zanfly
