// Code page 437 for names: decoding UTF-8, the code page's table (shared with the front ends),
// upper-casing.
#include "command/cp437.hpp"

#include <array>

#include "host/cp437_unicode.hpp"

namespace zanfly {
namespace {

// The length of the UTF-8 sequence that lead byte `lead` begins, 0 for a byte that begins none.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 0;
}

}  // namespace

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

std::vector<char32_t> decodeUtf8(std::string_view utf8) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    int length = sequenceLength(lead);
    if (length == 1) {
      out.push_back(lead);
      ++i;
      continue;
    }
    char32_t value = length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    bool ok = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
    for (int k = 1; ok && k < length; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      ok = (next & 0xC0) == 0x80;
      value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not well formed.
    ok = ok && !(length == 3 && value < 0x800) && !(length == 4 && value < 0x10000) &&
         !(value >= 0xD800 && value <= 0xDFFF) && value <= 0x10FFFF;
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(value);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string utf8ToCp437(std::string_view utf8) {
  std::string out;
  for (char32_t c : decodeUtf8(utf8)) {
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
