// The firmware's teletype output, through which DOS shows what a program writes to the console:
// printable bytes as glyphs at the adapter's cursor, CR, LF, BS and BEL with their teletype
// meaning, the whole screen scrolling when output passes the bottom row.
#pragma once

#include <cstdint>
#include <span>

#include "machine/cga_adapter.hpp"
#include "machine/machine_time.hpp"

namespace zanfly {

class BiosTeletype {
 public:
  explicit BiosTeletype(CgaAdapter& adapter) : adapter_(adapter) {}

  // Writes `bytes` from the adapter's cursor on and leaves the cursor after them. Takes the
  // adapter's lock once per call. Returns the machine time the period's PC took for the work
  // (teletype_costs.hpp); the caller lets it pass (ConsoleOutput does).
  MachineTime write(std::span<const std::uint8_t> bytes);

  // Glyph colour in the graphics modes: the mode's highest pixel value (3 in modes 4 and 5, 1
  // in mode 6).
  static std::uint8_t glyphColor(const AdapterModeInfo& info) { return info.pixel_mask; }

  // Bells rung so far (BEL bytes); the speaker's beep is not emulated.
  std::uint64_t bells() const { return bells_; }

 private:
  CgaAdapter& adapter_;
  std::uint64_t bells_ = 0;
};

}  // namespace zanfly
