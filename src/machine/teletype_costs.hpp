// What the console's output costs in machine time on the 4.77 MHz PC with a colour graphics
// adapter: a byte written to the console by a program goes through DOS to the firmware's teletype,
// which draws a glyph (or moves the cursor) and, at the bottom of the screen, scrolls the whole
// screen up one row. The figures are built here from the processor's clock and bus, the adapter's
// memory timing and the work the firmware does for each step; docs/console-timing.md derives
// them. The one place that knows them: the console takes its pace from teletypeCosts().
#pragma once

#include <cstdint>

#include "machine/cga_modes.hpp"
#include "machine/machine_time.hpp"

namespace zanfly {

namespace teletype_timing {

// Work is counted in sixteenths of a processor clock, so that the adapter's average wait
// (93/16 clocks) stays whole.
inline constexpr std::uint64_t kSixteenths = 16;
// The timer's input is the 4.77 MHz processor clock divided by four: one count of machine time
// is four processor clocks, which is also one 8088 bus cycle.
inline constexpr std::uint64_t kClocksPerCount = 4;

// Processor clocks (8088 instruction timings, which include the byte-wide bus).
// A software interrupt into the firmware and back: INT (51), the handler saving and restoring
// eight registers (8 x 15 + 8 x 12), the jump through its function table (about 30), IRET (32).
inline constexpr std::uint64_t kFirmwareCallClocks = 51 + 8 * 15 + 8 * 12 + 30 + 32;
// DOS's share of one console byte: the write loop takes the byte from the caller's buffer,
// checks the keyboard for Ctrl-C (a firmware keyboard call, one kFirmwareCallClocks and its
// test), builds the console device's request and calls its strategy and interrupt routines,
// which hand the byte to the teletype.
inline constexpr std::uint64_t kDosByteClocks = 150 + kFirmwareCallClocks + 40 + 250;
// The teletype's own decisions: the cursor read from the firmware's data area, the tests for
// bell, backspace, line feed and carriage return, the column and row compared with the screen's
// edges.
inline constexpr std::uint64_t kTeletypeLogicClocks = 150;
// Setting the cursor (a nested firmware call): its position stored in the data area and, in the
// text modes, the cell offset (a multiply, about 70) sent to the CRT controller's registers 14
// and 15 with four OUT instructions (about 12 each, with their register selection).
inline constexpr std::uint64_t kSetCursorTextClocks = kFirmwareCallClocks + 40 + 70 + 4 * 12 + 40;
inline constexpr std::uint64_t kSetCursorGraphicsClocks = kFirmwareCallClocks + 40;
// Finding a cell's address: row times the line length (a multiply) and the column added, with
// the page offset in the text modes; in the graphics modes the row's first scan line in the
// even bank.
inline constexpr std::uint64_t kCellAddressClocks = 120;

// The adapter's memory. A processor access to the adapter's memory waits for the adapter's own
// memory cycle: one 80-column character time, then the next 40-column character time, then the
// next processor clock, between 3 and 8 clocks, on average 93/16 = 5.8125 clocks beyond the
// four of the bus cycle itself.
inline constexpr std::uint64_t kAdapterWaitSixteenths = 93;
// A byte store (STOSB, 11 clocks) into the adapter's memory.
inline constexpr std::uint64_t kAdapterStoreSixteenths = 11 * kSixteenths + kAdapterWaitSixteenths;
// One step of a repeated byte move (REP MOVSB, 17 clocks) inside the adapter's memory: a read
// and a write there, two waits.
inline constexpr std::uint64_t kAdapterMoveByteSixteenths =
    17 * kSixteenths + 2 * kAdapterWaitSixteenths;
// One step of a repeated word move (REP MOVSW, 25 clocks): two reads and two writes.
inline constexpr std::uint64_t kAdapterMoveWordSixteenths =
    25 * kSixteenths + 4 * kAdapterWaitSixteenths;
// One step of a repeated byte or word fill (REP STOSB 10, REP STOSW 14 clocks).
inline constexpr std::uint64_t kAdapterFillByteSixteenths =
    10 * kSixteenths + kAdapterWaitSixteenths;
inline constexpr std::uint64_t kAdapterFillWordSixteenths =
    14 * kSixteenths + 2 * kAdapterWaitSixteenths;

// The 80-column text modes show snow when the processor writes the adapter's memory while the
// picture is drawn: the teletype waits for the next horizontal retrace before its store. A scan
// line is 304 processor clocks (15.7 kHz), its retrace about a quarter of it: the wait is on
// average half the rest of the line, with its polling loop about 130 clocks.
inline constexpr std::uint64_t kSnowWaitClocks = 130;
// A scroll in the 80-column text modes turns the picture off for the move (so that it does not
// snow) after waiting for the vertical retrace: half a frame on average (a frame is 19,912
// counts, 79,648 clocks).
inline constexpr std::uint64_t kScrollRetraceWaitClocks =
    kDisplayRefreshCounts * kClocksPerCount / 2;
// The scroll's set-up (a firmware call, the window's corners checked, the addresses worked out)
// and its loop's cost per row moved (pointers stepped, the count tested).
inline constexpr std::uint64_t kScrollSetupClocks = kFirmwareCallClocks + 300;
inline constexpr std::uint64_t kScrollRowClocks = 50;

// Drawing one glyph. In the text modes: the character byte stored, the cell's attribute kept.
inline constexpr std::uint64_t kTextGlyphSixteenths =
    kCellAddressClocks * kSixteenths + kAdapterStoreSixteenths;
// In the 640x200 mode: eight glyph rows, each a byte loaded from the font in the firmware
// (LODSB, 16 clocks), stored in its bank (kAdapterStoreSixteenths) and the address stepped to
// the next scan line, which alternates between the two banks (about 16 clocks).
inline constexpr std::uint64_t kGlyph640Sixteenths =
    kCellAddressClocks * kSixteenths +
    8 * (16 * kSixteenths + kAdapterStoreSixteenths + 16 * kSixteenths);
// In the 320x200 modes: each glyph row's eight bits are doubled into a 16-bit pattern (eight
// rounds of two shifts and a loop, about 25 clocks each) and masked with the colour (about 10),
// then stored as a word, two bytes with their waits (STOSW 15 clocks).
inline constexpr std::uint64_t kGlyph320Sixteenths =
    kCellAddressClocks * kSixteenths +
    8 * (16 * kSixteenths + (8 * 25 + 10) * kSixteenths + 15 * kSixteenths +
         2 * kAdapterWaitSixteenths + 16 * kSixteenths);

// A teletype step that draws no glyph (carriage return, line feed, backspace, bell): DOS's
// share, the teletype's call and decisions, and the cursor set.
constexpr std::uint64_t controlSixteenths(bool graphics) {
  return (kDosByteClocks + kFirmwareCallClocks + kTeletypeLogicClocks +
          (graphics ? kSetCursorGraphicsClocks : kSetCursorTextClocks)) *
         kSixteenths;
}

// A printable byte: the same path, a nested call that draws the glyph, and in 80-column text
// modes the wait for the retrace.
constexpr std::uint64_t glyphSixteenths(const AdapterModeInfo& info) {
  std::uint64_t draw = kTextGlyphSixteenths;
  if (info.graphics) {
    draw = info.columns == 80 ? kGlyph640Sixteenths : kGlyph320Sixteenths;
  } else if (info.columns == 80) {
    draw += kSnowWaitClocks * kSixteenths;
  }
  return controlSixteenths(info.graphics) + kFirmwareCallClocks * kSixteenths + draw;
}

// A scroll of the whole screen by one row (25 rows: 24 moved, the last blanked).
constexpr std::uint64_t scrollSixteenths(const AdapterModeInfo& info) {
  const auto moved_rows = static_cast<std::uint64_t>(info.rows - 1);
  if (info.graphics) {
    // 8 scan lines of 80 bytes per character row, in both modes.
    const std::uint64_t line_bytes =
        static_cast<std::uint64_t>(info.pixel_width) * (info.pixel_mask == 1 ? 1 : 2) / 8;
    const std::uint64_t moved_lines = moved_rows * 8;
    return kScrollSetupClocks * kSixteenths +
           moved_lines *
               (line_bytes * kAdapterMoveByteSixteenths + kScrollRowClocks * kSixteenths) +
           8 * (line_bytes * kAdapterFillByteSixteenths + kScrollRowClocks * kSixteenths);
  }
  const auto columns = static_cast<std::uint64_t>(info.columns);
  std::uint64_t total =
      kScrollSetupClocks * kSixteenths +
      moved_rows * (columns * kAdapterMoveWordSixteenths + kScrollRowClocks * kSixteenths) +
      columns * kAdapterFillWordSixteenths + kScrollRowClocks * kSixteenths;
  if (info.columns == 80) {
    total += kScrollRetraceWaitClocks * kSixteenths;
  }
  return total;
}

// Sixteenths of a clock to whole counts, rounded to the nearest.
constexpr MachineTime countsOfSixteenths(std::uint64_t sixteenths) {
  constexpr std::uint64_t kPerCount = kSixteenths * kClocksPerCount;
  return (sixteenths + kPerCount / 2) / kPerCount;
}

}  // namespace teletype_timing

// The machine time each teletype step takes in one mode.
struct TeletypeCosts {
  MachineTime glyph_counts = 0;    // a printable byte drawn (cursor moved on)
  MachineTime control_counts = 0;  // carriage return, line feed, backspace or bell
  MachineTime scroll_counts = 0;   // the whole screen moved up one row (added to the step)

  friend bool operator==(const TeletypeCosts&, const TeletypeCosts&) = default;
};

constexpr TeletypeCosts teletypeCosts(const AdapterModeInfo& info) {
  using namespace teletype_timing;
  return {countsOfSixteenths(glyphSixteenths(info)),
          countsOfSixteenths(controlSixteenths(info.graphics)),
          countsOfSixteenths(scrollSixteenths(info))};
}

}  // namespace zanfly
