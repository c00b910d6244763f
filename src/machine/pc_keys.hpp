// The PC keyboard as the firmware's standard keyboard services hand its keys over: each key by
// name, and what it puts in the keyboard buffer (a character code and a scan code) with each
// shift state. Character code 0 marks an extended key whose scan code is the extended key code
// (F1 0 and 59, Up 0 and 72, Alt+X 0 and 45). The one table of these codes: the key script, the
// terminal's decoder and the window's translator name a key and its shift state, and take the
// code from here. Pure; no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zanfly {

struct PcKey {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;

  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// The keys that type no printable character of their own (or type the same one on every layout):
// function, cursor, editing and control keys, and the numeric keypad. The grey cursor and
// editing keys are distinct from the keypad's, which are cursor keys only without Num Lock.
enum class PcKeyName {
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  Enter,
  Escape,
  Tab,
  Backspace,
  Space,
  Keypad0,       // Ins without Num Lock
  Keypad1,       // End
  Keypad2,       // Down
  Keypad3,       // PgDn
  Keypad4,       // Left
  Keypad5,       // the centre key: nothing without Num Lock
  Keypad6,       // Right
  Keypad7,       // Home
  Keypad8,       // Up
  Keypad9,       // PgUp
  KeypadPeriod,  // Del without Num Lock
  KeypadSlash,
  KeypadStar,
  KeypadMinus,
  KeypadPlus,
  KeypadEnter,
  PrintScreen,
  Pause,  // Break with Ctrl
};

// The shift keys held with a key and the Num Lock state. The keyboard services weigh Alt over
// Ctrl over Shift: Ctrl+Alt+F1 is Alt+F1, Ctrl+Shift+A is Ctrl+A.
struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool num_lock = false;  // counts only for the keypad's digit and period keys

  friend bool operator==(const ShiftState&, const ShiftState&) = default;
};

// What key `name` puts in the buffer with `state`; empty when it puts nothing there:
// - F1 to F10 give 59 to 68, with Shift 84 to 93, Ctrl 94 to 103, Alt 104 to 113; F11 and F12
//   give 133 and 134, with Shift 135, 136, Ctrl 137, 138, Alt 139, 140.
// - The grey cursor and editing keys give their own codes plain and with Shift (Home 71, Up 72,
//   PgUp 73, Left 75, Right 77, End 79, Down 80, PgDn 81, Ins 82, Del 83), and codes of their own
//   with Ctrl (Left 115, Home 119, Up 141 ...) and Alt (Home 151, Up 152 ...).
// - Enter 13 (Ctrl 10, Alt extended 28), Escape 27 (Alt extended 1), Tab 9 (Shift extended 15,
//   Ctrl 148, Alt 165), Backspace 8 (Ctrl 127, Alt extended 14), Space 32 with any shift key.
// - The keypad's digit and period keys type their character when Num Lock is on and are the
//   cursor and editing keys when it is off; Shift swaps the two. The centre key (5) without Num
//   Lock gives nothing. With Ctrl they give the Ctrl codes of the cursor keys (the centre key
//   143); with Alt nothing: Alt with keypad digits types a character code, which the keyboard
//   services assemble from the digits and put in the buffer when Alt is let go.
// - The keypad's / * - + and Enter type their character (Enter 13) plain and with Shift, and
//   have Ctrl codes (149, 150, 142, 144; Enter 10) and Alt codes (164, 55, 74, 78, 166).
// - Print Screen and Pause are handled by the firmware and put nothing in the buffer, except
//   Ctrl+Print Screen (extended 114) and Ctrl+Break (0 and 0).
std::optional<PcKey> pcKeyOf(PcKeyName name, ShiftState state);

// What the key that types printable ASCII character `c` on a US keyboard puts in the buffer with
// `state` (Shift being implied by a shifted character such as 'A' or '!'); empty for any other
// character or a combination that puts nothing there:
// - plain or with Shift: the character (the key's shifted one with Shift) and the key's scan
//   code (a and A 0x1E, 1 and ! 0x02);
// - with Ctrl: letters give 1 to 26; the keys of [ \ ] give 27, 28, 29, of 6 gives 30, of -
//   gives 31, of 2 gives the extended code 3 (the NUL character); Space gives 32; others nothing;
// - with Alt: the extended code of the key: its scan code for letters and punctuation, 120 to
//   129 for the digits 1 to 9 and 0, 130 for - and 131 for =; Space gives 32.
std::optional<PcKey> pcKeyOfCharacter(char c, ShiftState state = {});

// The scan code of the key that types printable ASCII character `c` on a US keyboard (0 when
// there is none), as the keyboard services report it beside the character code.
std::uint8_t scanCodeOfCharacter(char c);

// The key-script name of a key: one printable character ("a", "A", "7", "?"), Space, Enter
// (or Return), Esc (or Escape), Tab, Backspace, F1 to F12, Up, Down, Left, Right, Home, End,
// PgUp, PgDn, Ins (or Insert), Del (or Delete), Alt+letter, Ctrl+letter (names compared without
// regard to case, but a single character stands for itself). Empty when the name is unknown.
std::optional<PcKey> pcKeyFromName(std::string_view name);

}  // namespace zanfly
