// Fuzz target for a command's console: any bytes a child writes go through the teletype onto
// the adapter and from there through the terminal canvas, and what reaches the terminal is our
// own control sequences (CSI ... final byte) and printable text only: no raw control byte of
// the child's, no C1 control, whatever the mode and the terminal's size.
//
// Input layout: [mode 0-6][columns][rows][colour depth] then the child's bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/terminal/private/terminal_canvas.hpp"
#include "machine/bios_teletype.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"

namespace {

// Whether `bytes` holds only CSI sequences and printable UTF-8.
bool onlyOurSequencesAndText(const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
        return false;
      }
      i += 2;
      while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) {
        ++i;  // parameters and intermediates
      }
      if (i >= bytes.size() || bytes[i] < 0x40 || bytes[i] > 0x7E) {
        return false;
      }
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      return false;
    }
    if (c == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
      return false;  // U+0080 to U+009F: C1 controls
    }
    ++i;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  zanfly::CgaAdapter adapter;
  adapter.setMode(static_cast<std::uint16_t>(data[0] % 7));
  const int columns = 1 + data[1];
  const int rows = 1 + data[2];
  static constexpr zanfly::ColorDepth kDepths[] = {
      zanfly::ColorDepth::kTrueColor, zanfly::ColorDepth::k256, zanfly::ColorDepth::k16};
  zanfly::TerminalCanvas canvas(zanfly::cp437Font(), kDepths[data[3] % 3]);
  zanfly::BiosTeletype teletype(adapter);
  // Two frames, so that the canvas's difference to the frame before is checked too.
  const std::size_t half = 4 + (size - 4) / 2;
  teletype.write(std::span(data + 4, half - 4));
  const std::string first = canvas.render(adapter.snapshot(), {columns, rows});
  teletype.write(std::span(data + half, size - half));
  const std::string second = canvas.render(adapter.snapshot(), {columns, rows});
  if (!onlyOurSequencesAndText(first) || !onlyOurSequencesAndText(second)) {
    __builtin_trap();
  }
  return 0;
}
