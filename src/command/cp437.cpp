// Code page 437 for names: decoding UTF-8, the code page's table (shared with the front ends),
// upper-casing.
#include "command/cp437.hpp"

#include <array>

#include "encoding/cp437_unicode.hpp"
#include "encoding/utf8_decoder.hpp"

namespace zanfly {

std::optional<std::uint8_t> cp437FromUnicode(char32_t code_point) {
  const auto code = cp437OfUnicode(code_point);
  if (!code || *code < 0x20) {
    return std::nullopt;  // the screen would take it as a control code
  }
  if (*code == 0x7F && code_point != 0x2302) {
    return std::nullopt;  // DEL itself; the house glyph at 127 is U+2302
  }
  return code;
}

std::string utf8ToCp437(std::string_view utf8) {
  std::string out;
  for (char32_t c : decodeUtf8(utf8, kReplacementCharacter)) {
    out += static_cast<char>(cp437FromUnicode(c).value_or('_'));
  }
  return out;
}

std::uint8_t cp437Upper(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') {
    return static_cast<std::uint8_t>(byte - 'a' + 'A');
  }
  switch (byte) {
    case 0x81: return 0x9A;  // u diaeresis
    case 0x82: return 0x90;  // e acute
    case 0x84: return 0x8E;  // a diaeresis
    case 0x86: return 0x8F;  // a ring
    case 0x87: return 0x80;  // c cedilla
    case 0x91: return 0x92;  // ae
    case 0x94: return 0x99;  // o diaeresis
    case 0xA4: return 0xA5;  // n tilde
    default: return byte;
  }
}

std::string cp437Upper(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) {
    c = static_cast<char>(cp437Upper(static_cast<std::uint8_t>(c)));
  }
  return out;
}

}  // namespace zanfly
