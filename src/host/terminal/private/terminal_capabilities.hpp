// What the terminal can do, in one record: what the options and the environment say at the
// start, completed as the terminal answers the front end's queries.
#pragma once

#include "host/terminal/private/key_decoder.hpp"  // CellSizeReply
#include "host/terminal/private/terminal_colors.hpp"
#include "host/terminal/terminal_front_end.hpp"  // TerminalPixels

namespace zanfly {

struct TerminalCapabilities {
  ColorDepth depth = ColorDepth::k16;
  TerminalPixels pixels = TerminalPixels::kNone;  // kNone, kSixel or kKitty once decided
  bool pixels_undecided = false;                  // kAuto waiting for the device attributes
  bool kitty_graphics = false;                    // the terminal answered the kitty query
  bool keyboard_flags_pushed = false;  // it knows the kitty keyboard protocol: flags pushed
  bool double_width_lines = false;     // it draws DEC double-width lines
  CellSizeReply cell_size;             // 0x0 until the terminal says
  bool attributes_answered = false;    // the device attributes reply came
};

}  // namespace zanfly
