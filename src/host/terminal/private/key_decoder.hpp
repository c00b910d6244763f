// The terminal key decoder: turns the bytes a terminal sends, with the time each arrived, into
// PC keys, and picks out the terminal's replies to our own queries so that they never become
// keys. Pure: no I/O, no clock; the caller passes arrival times in milliseconds.
//
// Understood: UTF-8 (to code page 437), C0 controls, Escape as an Alt prefix, CSI sequences
// with parameters and sub-parameters, SS3, the Linux console's function keys (ESC [ [ A),
// xterm's modifier parameter and modifyOtherKeys form (CSI 27;mods;code ~), rxvt's shifted
// arrows, kitty keyboard protocol reports (CSI code;mods u), and the replies device attributes
// (CSI ? ... c), cursor position (CSI row;col R), kitty flags (CSI ? flags u), cell size in
// pixels (CSI 6;height;width t) and, while one is awaited, the kitty graphics reply (ESC _ G ...
// ESC \) and the colour replies: capabilities (DCS 1 + r name = value ST), the pen's state
// (DCS 1 $ r text ST) and palette entries (OSC 4 ; N ; rgb:R/G/B ST or BEL). An Escape with
// nothing after it for kLoneEscape_ms is the Escape key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "encoding/utf8_decoder.hpp"
#include "machine/pc_keys.hpp"

namespace zanfly {

// Reply to a primary device attributes query: the numbers after "CSI ?" (4 means sixel).
struct DeviceAttributesReply {
  std::vector<int> attributes;
  friend bool operator==(const DeviceAttributesReply&, const DeviceAttributesReply&) = default;
};

// Reply to a cursor position query, 1-based.
struct CursorPositionReply {
  int row = 0;
  int column = 0;
  friend bool operator==(const CursorPositionReply&, const CursorPositionReply&) = default;
};

// Reply to a kitty keyboard protocol flags query.
struct KeyboardFlagsReply {
  int flags = 0;
  friend bool operator==(const KeyboardFlagsReply&, const KeyboardFlagsReply&) = default;
};

// Reply to the kitty graphics protocol query: whether the terminal shows its images.
struct KittyGraphicsReply {
  bool ok = false;
  friend bool operator==(const KittyGraphicsReply&, const KittyGraphicsReply&) = default;
};

// Reply to the cell size query (CSI 16 t): a character cell's size in pixels.
struct CellSizeReply {
  int height_px = 0;
  int width_px = 0;
  friend bool operator==(const CellSizeReply&, const CellSizeReply&) = default;
};

// Reply to a capability query (XTGETTCAP): the capability's name and, for one the terminal has,
// its value (empty for a flag); `known` false when the terminal does not have it.
struct CapabilityReply {
  std::string name;
  std::string value;
  bool known = false;
  friend bool operator==(const CapabilityReply&, const CapabilityReply&) = default;
};

// Reply to a request for the pen's SGR state (DECRQSS "m"): the parameters the terminal holds,
// e.g. "0;38:2::1:2:3"; `valid` false when it refused the request.
struct PenStateReply {
  std::string parameters;
  bool valid = false;
  friend bool operator==(const PenStateReply&, const PenStateReply&) = default;
};

// Reply to a palette query (OSC 4): colour `index` as 0xRRGGBB.
struct PaletteColorReply {
  int index = 0;
  std::uint32_t rgb = 0;
  friend bool operator==(const PaletteColorReply&, const PaletteColorReply&) = default;
};

using TerminalInput = std::variant<PcKey, DeviceAttributesReply, CursorPositionReply,
                                   KeyboardFlagsReply, KittyGraphicsReply, CellSizeReply,
                                   CapabilityReply, PenStateReply, PaletteColorReply>;

class KeyDecoder {
 public:
  // How long an Escape may wait for the rest of a sequence before it counts as the Escape key:
  // terminals send a sequence in one write, a person cannot type two keys this fast.
  static constexpr std::int64_t kLoneEscape_ms = 50;
  // How long a half-received longer sequence may wait before it is thrown away.
  static constexpr std::int64_t kStaleSequence_ms = 500;
  // Longest parameter text kept; longer sequences are read to their end and ignored.
  static constexpr std::size_t kMaxParameterBytes = 64;

  // Decodes `bytes`, all of which arrived at `arrival_ms` (non-decreasing from call to call),
  // appending what they complete to `out`.
  void feed(std::string_view bytes, std::int64_t arrival_ms, std::vector<TerminalInput>& out);
  // Time has reached `now_ms` with no more bytes: completes a lone Escape (or drops a stale
  // sequence) when its time has come.
  void flush(std::int64_t now_ms, std::vector<TerminalInput>& out);
  // When flush() next has something to do; empty when nothing is pending.
  std::optional<std::int64_t> flushDue_ms() const;
  // The front end has asked for the cursor position: the next "CSI row;col R" is that reply
  // even where it could read as a modified F3.
  void expectCursorPositionReply() { ++expected_cursor_replies_; }
  // The front end has asked whether the terminal shows kitty images: until the next device
  // attributes reply, "ESC _" starts that reply rather than being Alt+_.
  void expectKittyGraphicsReply() { kitty_reply_expected_ = true; }
  // The front end has asked about colours: until the next device attributes reply, "ESC P" and
  // "ESC ]" start those replies rather than being Alt+P and Alt+].
  void expectColorReplies() { color_replies_expected_ = true; }

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8, kString };

  void ground(std::uint8_t byte, std::int64_t arrival_ms, std::vector<TerminalInput>& out);
  void escape(std::uint8_t byte, std::int64_t arrival_ms, std::vector<TerminalInput>& out);
  // Returns false when `byte` ended the sequence without belonging to it.
  bool csi(std::uint8_t byte, std::vector<TerminalInput>& out);
  bool ss3(std::uint8_t byte, std::vector<TerminalInput>& out);
  bool linuxFunction(std::uint8_t byte, std::vector<TerminalInput>& out);
  bool utf8(std::uint8_t byte, std::vector<TerminalInput>& out);
  void string(std::uint8_t byte, std::vector<TerminalInput>& out);
  void startUtf8(std::uint8_t byte);
  // A CSI sequence's parameters: groups split by ';', each split by ':' into sub-parameters.
  using CsiParameters = std::vector<std::vector<int>>;
  void finishCsi(std::uint8_t final_byte, std::vector<TerminalInput>& out);
  // The terminal's replies to the front end's queries, and reports that are no key: true when
  // the sequence was one of them (told or dropped).
  bool csiReply(std::uint8_t final_byte, char marker, const CsiParameters& groups,
                std::vector<TerminalInput>& out);
  // The keys that CSI sequences without a marker encode.
  void csiKey(std::uint8_t final_byte, const CsiParameters& groups,
              std::vector<TerminalInput>& out);
  void reset() { state_ = State::kGround; }

  State state_ = State::kGround;
  std::int64_t sequence_start_ms_ = 0;
  std::string parameters_;
  std::string intermediates_;
  bool overlong_ = false;
  // Whether any byte followed "ESC [" or "ESC O": without one, a timeout makes it Alt+[ or Alt+O.
  bool has_body_ = false;
  Utf8Decoder utf8_;
  int expected_cursor_replies_ = 0;
  bool kitty_reply_expected_ = false;
  bool color_replies_expected_ = false;
  char string_kind_ = '_';      // the string's introducer: '_' (APC), 'P' (DCS) or ']' (OSC)
  bool string_escape_ = false;  // an Escape inside a string: the string terminator follows
};

}  // namespace zanfly
