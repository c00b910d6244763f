// Browser keydowns as PC keys: named keys by their physical code, typing keys by the character
// they type or, when Ctrl or Alt changed it, by their US layout's character.
#include "host/web/private/dom_keys.hpp"

#include <gtest/gtest.h>

namespace zanfly {
namespace {

struct DomKeyCase {
  const char* name;
  const char* code;
  const char* key;
  ShiftState state;
  std::optional<PcKey> expected;
};

class DomKeys : public ::testing::TestWithParam<DomKeyCase> {};

TEST_P(DomKeys, BecomeTheKeyboardModelsKey) {
  EXPECT_EQ(pcKeyOfDomKey(GetParam().code, GetParam().key, GetParam().state), GetParam().expected);
}

constexpr ShiftState kPlain{};
constexpr ShiftState kShift{true, false, false, false};
constexpr ShiftState kCtrl{false, true, false, false};
constexpr ShiftState kAlt{false, false, true, false};
constexpr ShiftState kNumLock{false, false, false, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, DomKeys,
    ::testing::Values(
        DomKeyCase{"Letter", "KeyA", "a", kPlain, PcKey{'a', 0x1E}},
        DomKeyCase{"ShiftedLetter", "KeyA", "A", kShift, PcKey{'A', 0x1E}},
        DomKeyCase{"ShiftedDigit", "Digit1", "!", kShift, PcKey{'!', 0x02}},
        DomKeyCase{"CtrlLetter", "KeyC", "c", kCtrl, PcKey{3, 0x2E}},
        DomKeyCase{"AltLetter", "KeyX", "x", kAlt, PcKey{0, 45}},
        DomKeyCase{"AltLetterTypingAnotherCharacter", "KeyA", "\xc3\xa5", kAlt, PcKey{0, 0x1E}},
        DomKeyCase{"AltDigit", "Digit1", "1", kAlt, PcKey{0, 120}},
        DomKeyCase{"Enter", "Enter", "Enter", kPlain, PcKey{13, 0x1C}},
        DomKeyCase{"Space", "Space", " ", kPlain, PcKey{32, 0x39}},
        DomKeyCase{"F1", "F1", "F1", kPlain, PcKey{0, 59}},
        DomKeyCase{"ShiftF1", "F1", "F1", kShift, PcKey{0, 84}},
        DomKeyCase{"Up", "ArrowUp", "ArrowUp", kPlain, PcKey{0, 72}},
        DomKeyCase{"KeypadSevenWithNumLock", "Numpad7", "7", kNumLock, PcKey{'7', 0x47}},
        DomKeyCase{"KeypadSevenWithoutNumLock", "Numpad7", "Home", kPlain, PcKey{0, 71}},
        DomKeyCase{"KeypadCentreWithoutNumLock", "Numpad5", "Clear", kPlain, std::nullopt},
        DomKeyCase{"ShiftKeyAlone", "ShiftLeft", "Shift", kShift, std::nullopt},
        DomKeyCase{"NonAsciiCharacter", "IntlBackslash", "\xc2\xa7", kPlain, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zanfly
