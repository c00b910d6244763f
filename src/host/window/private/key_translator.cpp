// The key translator's state machine: held keys (so that a repeat of a key let go while the
// window had no focus stays silent), the press waiting for its text, and Alt+keypad codes.
#include "host/window/private/key_translator.hpp"

#include <string_view>

#include "encoding/cp437_unicode.hpp"
#include "encoding/utf8_decoder.hpp"
#include "host/window/private/pc_key_tables.hpp"

namespace zanfly {
namespace {

bool isShiftKey(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK: return true;
    default: return false;
  }
}

// The Latin letter that key `keysym` stands for in the host's layout, for Ctrl+letter; a
// layout without Latin letters falls back to the key's place on a US keyboard.
char letterOf(const SDL_Keysym& keysym) {
  if (keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
    return static_cast<char>(keysym.sym);
  }
  const bool latin_layout = keysym.sym < 0x80;
  if (!latin_layout && keysym.scancode >= SDL_SCANCODE_A && keysym.scancode <= SDL_SCANCODE_Z) {
    return static_cast<char>('a' + (keysym.scancode - SDL_SCANCODE_A));
  }
  return 0;
}

char32_t lowerAscii(char32_t c) {
  return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

// Alt with typing key `scancode`: the code of the key in its US place.
std::optional<PcKey> altKeyCode(SDL_Scancode scancode) {
  const char c = usCharacterOf(scancode);
  if (c == 0) {
    return std::nullopt;
  }
  return pcKeyOfCharacter(c, ShiftState{false, false, true, false});
}

// Ctrl with typing key `scancode` that stands for Latin letter `letter` in the host's layout
// (0 when it stands for none): the letter's control code, or the key's in its US place, with
// the scan code of the key pressed.
std::optional<PcKey> ctrlKeyCode(SDL_Scancode scancode, char letter) {
  const char c = letter != 0 ? letter : usCharacterOf(scancode);
  if (c == 0) {
    return std::nullopt;
  }
  auto key = pcKeyOfCharacter(c, ShiftState{false, true, false, false});
  if (key && key->character != 0) {  // not Ctrl+2, whose extended code 3 stands
    key->scan = typingKeyScanCode(scancode);
  }
  return key;
}

void emit(std::optional<PcKey> key, std::vector<KeyAction>& out) {
  if (key) {
    out.emplace_back(*key);
  }
}

}  // namespace

std::vector<KeyAction> KeyTranslator::translate(const SDL_Event& event) {
  std::vector<KeyAction> out;
  switch (event.type) {
    case SDL_KEYDOWN: keyDown(event.key, out); break;
    case SDL_KEYUP: keyUp(event.key, out); break;
    case SDL_TEXTINPUT: textInput(event.text.text, out); break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        settlePending(out);
        releaseAll();
      }
      break;
    default: break;
  }
  return out;
}

std::vector<KeyAction> KeyTranslator::flush() {
  std::vector<KeyAction> out;
  settlePending(out);
  return out;
}

void KeyTranslator::keyDown(const SDL_KeyboardEvent& key, std::vector<KeyAction>& out) {
  settlePending(out);
  swallow_text_ = false;
  const SDL_Scancode scancode = key.keysym.scancode;
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) {
    return;
  }
  if (key.repeat != 0 && !held_[scancode]) {
    swallow_text_ = true;  // a repeat of a key let go when the window lost focus, and its text
    return;
  }
  held_[scancode] = true;
  const Uint16 mod = key.keysym.mod;
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  if (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)) {
    if (key.repeat == 0) {
      out.emplace_back(ToggleFullscreen{});
    }
    swallow_text_ = true;
    return;
  }
  if (isShiftKey(scancode)) {
    return;
  }
  if (alt && !ctrl) {
    if (const auto digit = keypadDigit(scancode)) {
      alt_code_ = (alt_code_.value_or(0) * 10 + *digit) % 256;
      swallow_text_ = true;
      return;
    }
  }
  const ShiftState state{shift, ctrl, alt, (mod & KMOD_NUM) != 0};
  const std::uint8_t scan = typingKeyScanCode(scancode);
  const bool alt_gr_possible = (mod & KMOD_RALT) != 0 && (mod & KMOD_LALT) == 0;
  if (const auto name = pcKeyNameOf(scancode)) {
    emit(pcKeyOf(*name, state), out);
    swallow_text_ = true;
  } else if (alt && alt_gr_possible) {
    pending_ = PendingKey{scan, altKeyCode(scancode), lowerAscii(char32_t(key.keysym.sym))};
  } else if (alt) {
    emit(altKeyCode(scancode), out);
    swallow_text_ = true;
  } else if (ctrl) {
    emit(ctrlKeyCode(scancode, letterOf(key.keysym)), out);
    swallow_text_ = true;
  } else {
    pending_ = PendingKey{scan, std::nullopt, 0};
  }
}

void KeyTranslator::keyUp(const SDL_KeyboardEvent& key, std::vector<KeyAction>& out) {
  settlePending(out);
  swallow_text_ = false;
  const SDL_Scancode scancode = key.keysym.scancode;
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) {
    return;
  }
  held_[scancode] = false;
  const bool alt_let_go = scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT;
  if (alt_let_go && alt_code_) {
    out.emplace_back(PcKey{static_cast<std::uint8_t>(*alt_code_), 0});
    alt_code_.reset();
  }
}

void KeyTranslator::textInput(const char* text, std::vector<KeyAction>& out) {
  if (swallow_text_) {
    swallow_text_ = false;
    return;
  }
  const std::vector<char32_t> code_points = decodeUtf8(text);
  std::optional<PendingKey> pending = pending_;
  pending_.reset();
  if (pending && pending->without_text && code_points.size() == 1 &&
      lowerAscii(code_points[0]) == pending->unshifted) {
    out.emplace_back(*pending->without_text);
    return;
  }
  for (const char32_t code_point : code_points) {
    if (code_point < 0x20 || code_point == 0x7F) {
      continue;  // control characters are typed with Ctrl, never as text
    }
    const std::optional<std::uint8_t> code = cp437OfUnicode(code_point);
    if (!code) {
      continue;  // no form in code page 437: the PC could not have typed it
    }
    std::uint8_t scan = 0;
    if (pending) {
      scan = pending->scan;
    } else if (code_point < 0x80) {
      scan = scanCodeOfCharacter(static_cast<char>(code_point));
    }
    out.emplace_back(PcKey{*code, scan});
  }
}

void KeyTranslator::releaseAll() {
  held_.reset();
  pending_.reset();
  swallow_text_ = false;
  alt_code_.reset();
}

void KeyTranslator::settlePending(std::vector<KeyAction>& out) {
  if (pending_) {
    emit(pending_->without_text, out);
    pending_.reset();
  }
}

}  // namespace zanfly
