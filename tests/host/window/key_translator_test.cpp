// The key translator: host key events (as SDL queues them, a press followed by its text) in,
// PC keyboard-buffer entries out, as one table of typed keys.
#include "host/window/private/key_translator.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace zanfly {

void PrintTo(const PcKey& key, std::ostream* os) {
  *os << "{" << int{key.character} << ", " << int{key.scan} << "}";
}
void PrintTo(const ToggleFullscreen&, std::ostream* os) {
  *os << "ToggleFullscreen";
}

namespace {

SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod, bool repeat) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = mod;
  return event;
}

SDL_Event press(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return keyEvent(SDL_KEYDOWN, scancode, sym, mod, false);
}
SDL_Event repeatOf(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return keyEvent(SDL_KEYDOWN, scancode, sym, mod, true);
}
SDL_Event release(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return keyEvent(SDL_KEYUP, scancode, sym, mod, false);
}
SDL_Event text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}
SDL_Event focusLost() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  return event;
}

std::vector<KeyAction> run(const std::vector<SDL_Event>& events) {
  KeyTranslator translator;
  std::vector<KeyAction> actions;
  for (const SDL_Event& event : events) {
    for (const KeyAction& action : translator.translate(event)) {
      actions.push_back(action);
    }
  }
  for (const KeyAction& action : translator.flush()) {
    actions.push_back(action);
  }
  return actions;
}

std::vector<KeyAction> keys(std::initializer_list<PcKey> list) {
  return {list.begin(), list.end()};
}

struct TypedKeys {
  std::string what;
  std::vector<SDL_Event> events;
  std::vector<KeyAction> expected;
};

void PrintTo(const TypedKeys& c, std::ostream* os) {
  *os << c.what;
}

class KeyTranslatorTable : public testing::TestWithParam<TypedKeys> {};

TEST_P(KeyTranslatorTable, GivesTheKeyboardBufferEntriesOfThePc) {
  EXPECT_EQ(run(GetParam().events), GetParam().expected) << GetParam().what;
}

TEST(KeyTranslator, APressWaitingForTextIsDroppedByTheNextPress) {
  KeyTranslator translator;
  EXPECT_TRUE(translator.translate(press(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE)).empty());
  EXPECT_EQ(translator.translate(press(SDL_SCANCODE_F3, SDLK_F3)), keys({{0, 61}}));
  EXPECT_TRUE(translator.flush().empty());
}

constexpr Uint16 kShift = KMOD_LSHIFT;
constexpr Uint16 kCtrl = KMOD_LCTRL;
constexpr Uint16 kAlt = KMOD_LALT;
constexpr Uint16 kAltGr = KMOD_RALT;

const TypedKeys kCases[] = {
    {"letter a", {press(SDL_SCANCODE_A, SDLK_a), text("a")}, keys({{97, 30}})},
    {"Shift+a", {press(SDL_SCANCODE_A, SDLK_a, kShift), text("A")}, keys({{65, 30}})},
    {"digit 7", {press(SDL_SCANCODE_7, SDLK_7), text("7")}, keys({{'7', 8}})},
    {"Enter", {press(SDL_SCANCODE_RETURN, SDLK_RETURN)}, keys({{13, 28}})},
    {"Escape", {press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, keys({{27, 1}})},
    {"Backspace", {press(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE)}, keys({{8, 14}})},
    {"Tab", {press(SDL_SCANCODE_TAB, SDLK_TAB)}, keys({{9, 15}})},
    {"Shift+Tab", {press(SDL_SCANCODE_TAB, SDLK_TAB, kShift)}, keys({{0, 15}})},
    {"space bar with its text",
     {press(SDL_SCANCODE_SPACE, SDLK_SPACE), text(" ")},
     keys({{32, 57}})},
    {"F1", {press(SDL_SCANCODE_F1, SDLK_F1)}, keys({{0, 59}})},
    {"F10", {press(SDL_SCANCODE_F10, SDLK_F10)}, keys({{0, 68}})},
    {"Shift+F1", {press(SDL_SCANCODE_F1, SDLK_F1, kShift)}, keys({{0, 84}})},
    {"Ctrl+F1", {press(SDL_SCANCODE_F1, SDLK_F1, kCtrl)}, keys({{0, 94}})},
    {"Alt+F1", {press(SDL_SCANCODE_F1, SDLK_F1, kAlt)}, keys({{0, 104}})},
    {"F11", {press(SDL_SCANCODE_F11, SDLK_F11)}, keys({{0, 133}})},
    {"F12", {press(SDL_SCANCODE_F12, SDLK_F12)}, keys({{0, 134}})},
    {"Up", {press(SDL_SCANCODE_UP, SDLK_UP)}, keys({{0, 72}})},
    {"Shift+Up is Up", {press(SDL_SCANCODE_UP, SDLK_UP, kShift)}, keys({{0, 72}})},
    {"Ctrl+Left", {press(SDL_SCANCODE_LEFT, SDLK_LEFT, kCtrl)}, keys({{0, 115}})},
    {"Ctrl+Right", {press(SDL_SCANCODE_RIGHT, SDLK_RIGHT, kCtrl)}, keys({{0, 116}})},
    {"Home", {press(SDL_SCANCODE_HOME, SDLK_HOME)}, keys({{0, 71}})},
    {"Ctrl+PgUp", {press(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, kCtrl)}, keys({{0, 132}})},
    {"Del", {press(SDL_SCANCODE_DELETE, SDLK_DELETE)}, keys({{0, 83}})},
    {"Alt+X", {press(SDL_SCANCODE_X, SDLK_x, kAlt), text("x")}, keys({{0, 45}})},
    {"Alt+1", {press(SDL_SCANCODE_1, SDLK_1, kAlt), text("1")}, keys({{0, 120}})},
    {"Alt+=", {press(SDL_SCANCODE_EQUALS, SDLK_EQUALS, kAlt)}, keys({{0, 131}})},
    {"Ctrl+A", {press(SDL_SCANCODE_A, SDLK_a, kCtrl)}, keys({{1, 30}})},
    {"Ctrl+Z", {press(SDL_SCANCODE_Z, SDLK_z, kCtrl)}, keys({{26, 44}})},
    {"Ctrl+C is an ordinary key", {press(SDL_SCANCODE_C, SDLK_c, kCtrl)}, keys({{3, 46}})},
    {"Ctrl+Shift+S", {press(SDL_SCANCODE_S, SDLK_s, kCtrl | kShift)}, keys({{19, 31}})},
    {"Ctrl+[", {press(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, kCtrl)}, keys({{27, 26}})},
    {"Ctrl+2", {press(SDL_SCANCODE_2, SDLK_2, kCtrl), text("2")}, keys({{0, 3}})},
    {"Ctrl+Enter", {press(SDL_SCANCODE_RETURN, SDLK_RETURN, kCtrl)}, keys({{10, 28}})},
    {"Ctrl+Break leaves 0 and 0", {press(SDL_SCANCODE_PAUSE, SDLK_PAUSE, kCtrl)}, keys({{0, 0}})},
    {"Ctrl+1 gives nothing", {press(SDL_SCANCODE_1, SDLK_1, kCtrl), text("1")}, {}},
    {"Ctrl+letter follows the layout, the scan code the key",
     {press(SDL_SCANCODE_Y, SDLK_z, kCtrl)},
     keys({{26, 21}})},
    {"a layout's letter comes with the physical key's scan code",
     {press(SDL_SCANCODE_Y, SDLK_z), text("z")},
     keys({{'z', 21}})},
    {"keypad 7 with Num Lock",
     {press(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM), text("7")},
     keys({{'7', 71}})},
    {"keypad 7 without Num Lock is Home", {press(SDL_SCANCODE_KP_7, SDLK_HOME)}, keys({{0, 71}})},
    {"keypad Enter", {press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)}, keys({{13, 28}})},
    {"keypad +", {press(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), text("+")}, keys({{'+', 78}})},
    {"Alt with keypad 1 3 0 types code 130 on letting Alt go",
     {press(SDL_SCANCODE_LALT, SDLK_LALT, kAlt), press(SDL_SCANCODE_KP_1, SDLK_KP_1, kAlt),
      press(SDL_SCANCODE_KP_3, SDLK_KP_3, kAlt), press(SDL_SCANCODE_KP_0, SDLK_KP_0, kAlt),
      release(SDL_SCANCODE_LALT, SDLK_LALT)},
     keys({{130, 0}})},
    {"e acute typed through a dead key",
     {press(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE), release(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE),
      press(SDL_SCANCODE_E, SDLK_e), text("\xC3\xA9")},
     keys({{0x82, 18}})},
    {"pound sign", {press(SDL_SCANCODE_3, SDLK_3, kShift), text("\xC2\xA3")}, keys({{0x9C, 4}})},
    {"a character without a code page 437 form is dropped",
     {press(SDL_SCANCODE_E, SDLK_e, kAltGr), text("\xE2\x82\xAC")},
     {}},
    {"AltGr+q types the at sign of the layout",
     {press(SDL_SCANCODE_Q, SDLK_q, kAltGr), text("@")},
     keys({{'@', 16}})},
    {"Right Alt that types the plain letter is Alt",
     {press(SDL_SCANCODE_X, SDLK_x, kAltGr), text("x")},
     keys({{0, 45}})},
    {"Right Alt that types nothing is Alt",
     {press(SDL_SCANCODE_X, SDLK_x, kAltGr)},
     keys({{0, 45}})},
    {"text from an input method without a key press",
     {text("h\xC3\xBC")},
     keys({{'h', 35}, {0x81, 0}})},
    {"an overlong form types nothing: C1 81 is not a second spelling of A",
     {text("\xC1\x81h")},
     keys({{'h', 35}})},
    {"the shift keys alone buffer nothing",
     {press(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, kShift), release(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT),
      press(SDL_SCANCODE_LCTRL, SDLK_LCTRL, kCtrl), release(SDL_SCANCODE_LCTRL, SDLK_LCTRL)},
     {}},
    {"Pause alone buffers nothing", {press(SDL_SCANCODE_PAUSE, SDLK_PAUSE)}, {}},
    {"a held key repeats as typematic repeat",
     {press(SDL_SCANCODE_B, SDLK_b), text("b"), repeatOf(SDL_SCANCODE_B, SDLK_b), text("b"),
      repeatOf(SDL_SCANCODE_B, SDLK_b), text("b"), release(SDL_SCANCODE_B, SDLK_b)},
     keys({{'b', 48}, {'b', 48}, {'b', 48}})},
    {"a held function key repeats",
     {press(SDL_SCANCODE_F2, SDLK_F2), repeatOf(SDL_SCANCODE_F2, SDLK_F2)},
     keys({{0, 60}, {0, 60}})},
    {"keys are let go when the window loses focus",
     {press(SDL_SCANCODE_B, SDLK_b), text("b"), focusLost(), repeatOf(SDL_SCANCODE_B, SDLK_b),
      text("b"), repeatOf(SDL_SCANCODE_F2, SDLK_F2)},
     keys({{'b', 48}})},
    {"Alt+Enter switches full screen and types nothing",
     {press(SDL_SCANCODE_RETURN, SDLK_RETURN, kAlt),
      repeatOf(SDL_SCANCODE_RETURN, SDLK_RETURN, kAlt)},
     {KeyAction{ToggleFullscreen{}}}},
    {"three keys in the order typed",
     {press(SDL_SCANCODE_Q, SDLK_q), text("q"), release(SDL_SCANCODE_Q, SDLK_q),
      press(SDL_SCANCODE_F1, SDLK_F1), release(SDL_SCANCODE_F1, SDLK_F1),
      press(SDL_SCANCODE_RETURN, SDLK_RETURN)},
     keys({{'q', 16}, {0, 59}, {13, 28}})},
};

INSTANTIATE_TEST_SUITE_P(TypedKeys, KeyTranslatorTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TypedKeys>& param_info) {
                           return "Case" + std::to_string(param_info.index);
                         });

}  // namespace
}  // namespace zanfly
