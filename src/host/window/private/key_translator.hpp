// Turns SDL's keyboard events into what the PC keyboard would have put in the keyboard buffer.
// The physical key gives the scan code; the character comes from SDL's text input (after the
// host's layout, Shift, AltGr and dead keys) in code page 437, dropped when it has none; Ctrl,
// Alt and the function, cursor and editing keys take their codes from the PC tables. A key that
// types text waits for its text event, which SDL queues right behind the key press.
#pragma once

#include <SDL_events.h>

#include <bitset>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "machine/pc_keys.hpp"

namespace zanfly {

// Alt+Enter: the window goes to full screen or back; no key reaches the program.
struct ToggleFullscreen {
  friend bool operator==(const ToggleFullscreen&, const ToggleFullscreen&) = default;
};

using KeyAction = std::variant<PcKey, ToggleFullscreen>;

class KeyTranslator {
 public:
  // The actions that event `event` completes, in order. Events other than key presses and
  // releases, text input and the window's loss of focus give nothing.
  std::vector<KeyAction> translate(const SDL_Event& event);

  // The event queue has run dry: a key still waiting for text gets none. Right Alt with a key
  // that typed no character then counts as Alt with that key.
  std::vector<KeyAction> flush();

 private:
  // A key press whose character is still to come from text input.
  struct PendingKey {
    std::uint8_t scan = 0;
    // What the press means when no character comes, or the one that comes is what the key
    // types unshifted: Right Alt with a letter is Alt+letter where Right Alt is no AltGr.
    std::optional<PcKey> without_text;
    char32_t unshifted = 0;
  };

  void keyDown(const SDL_KeyboardEvent& key, std::vector<KeyAction>& out);
  void keyUp(const SDL_KeyboardEvent& key, std::vector<KeyAction>& out);
  void textInput(const char* text, std::vector<KeyAction>& out);
  void releaseAll();
  void settlePending(std::vector<KeyAction>& out);

  std::bitset<SDL_NUM_SCANCODES> held_;
  std::optional<PendingKey> pending_;
  // The last key press had its code from the tables: the text SDL sends for it is not a key.
  bool swallow_text_ = false;
  // The code being typed on the keypad with Alt held; it is typed when Alt is let go.
  std::optional<int> alt_code_;
};

}  // namespace zanfly
