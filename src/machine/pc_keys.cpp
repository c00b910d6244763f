// Key names and the US keyboard's scan codes for the characters it types.
#include "machine/pc_keys.hpp"

#include <array>
#include <cctype>
#include <string>

namespace zanfly {
namespace {

struct NamedKey {
  std::string_view name;
  PcKey key;
};

// Named keys with the codes of the PC's standard keyboard services.
constexpr std::array<NamedKey, 31> kNamedKeys{{
    {"space", {32, 0x39}},    {"enter", {13, 0x1C}}, {"esc", {27, 0x01}}, {"tab", {9, 0x0F}},
    {"backspace", {8, 0x0E}}, {"f1", {0, 59}},       {"f2", {0, 60}},     {"f3", {0, 61}},
    {"f4", {0, 62}},          {"f5", {0, 63}},       {"f6", {0, 64}},     {"f7", {0, 65}},
    {"f8", {0, 66}},          {"f9", {0, 67}},       {"f10", {0, 68}},    {"f11", {0, 133}},
    {"f12", {0, 134}},        {"up", {0, 72}},       {"down", {0, 80}},   {"left", {0, 75}},
    {"right", {0, 77}},       {"home", {0, 71}},     {"end", {0, 79}},    {"pgup", {0, 73}},
    {"pgdn", {0, 81}},        {"ins", {0, 82}},      {"del", {0, 83}},    {"escape", {27, 0x01}},
    {"return", {13, 0x1C}},   {"insert", {0, 82}},   {"delete", {0, 83}},
}};

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

}  // namespace

std::uint8_t scanCodeOfCharacter(char c) {
  // Set-1 make codes of the US layout, by row; shifted characters share their key's code.
  static constexpr std::string_view kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                               "\\zxcvbnm,./"};
  static constexpr std::string_view kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                                  "|ZXCVBNM<>?"};
  static constexpr std::uint8_t kRowStart[] = {0x02, 0x10, 0x1E, 0x2B};
  if (c == ' ') {
    return 0x39;
  }
  for (std::size_t row = 0; row < 4; ++row) {
    for (const auto& keys : {kRows[row], kShifted[row]}) {
      const auto at = keys.find(c);
      if (at != std::string_view::npos) {
        return static_cast<std::uint8_t>(kRowStart[row] + at);
      }
    }
  }
  return 0;
}

std::optional<PcKey> pcKeyFromName(std::string_view name) {
  if (name.size() == 1) {
    const auto c = static_cast<unsigned char>(name[0]);
    if (c < 0x20 || c > 0x7E) {
      return std::nullopt;
    }
    return PcKey{c, scanCodeOfCharacter(name[0])};
  }
  const std::string lower = lowerCase(name);
  for (const auto& named : kNamedKeys) {
    if (named.name == lower) {
      return named.key;
    }
  }
  const auto modified = [&](std::string_view prefix) -> std::optional<char> {
    if (lower.size() == prefix.size() + 1 && lower.starts_with(prefix) &&
        std::isalpha(static_cast<unsigned char>(lower.back()))) {
      return lower.back();
    }
    return std::nullopt;
  };
  if (const auto letter = modified("alt+")) {
    return PcKey{0, scanCodeOfCharacter(*letter)};
  }
  if (const auto letter = modified("ctrl+")) {
    return PcKey{static_cast<std::uint8_t>(*letter - 'a' + 1), scanCodeOfCharacter(*letter)};
  }
  return std::nullopt;
}

}  // namespace zanfly
