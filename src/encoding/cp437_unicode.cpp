// The code page 437 to Unicode table and its reverse lookup.
#include "encoding/cp437_unicode.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace zanfly {
namespace {

// Codes 0x00 to 0x1F: blank, then the PC's glyph symbols.
constexpr std::array<char32_t, 32> kLowGlyphs{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Codes 0x80 to 0xFF: accented letters, currency, box drawing, shading, Greek and maths.
constexpr std::array<char32_t, 128> kHighGlyphs{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Characters that look like a code's glyph although they are not the one it shows.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 8> kLookAlikes{{
    {0x03B2, 0xE1},  // Greek small beta: the sharp s doubles for it
    {0x03BC, 0xE6},  // Greek small mu
    {0x2126, 0xEA},  // Ohm sign
    {0x2211, 0xE4},  // n-ary summation
    {0x2205, 0xED},  // empty set
    {0x2208, 0xEE},  // element of
    {0x00F8, 0xED},  // small o with stroke
    {0x2302, 0x7F},  // house
}};

}  // namespace

char32_t unicodeOfCp437(std::uint8_t code) {
  if (code < 0x20) {
    return kLowGlyphs[code];
  }
  if (code == 0x7F) {
    return 0x2302;
  }
  if (code < 0x80) {
    return code;
  }
  return kHighGlyphs[code - 0x80];
}

std::optional<std::uint8_t> cp437OfUnicode(char32_t code_point) {
  if (code_point < 0x80) {
    return static_cast<std::uint8_t>(code_point);
  }
  for (const auto& [look_alike, code] : kLookAlikes) {
    if (look_alike == code_point) {
      return code;
    }
  }
  const auto high = std::find(kHighGlyphs.begin(), kHighGlyphs.end(), code_point);
  if (high != kHighGlyphs.end()) {
    return static_cast<std::uint8_t>(0x80 + (high - kHighGlyphs.begin()));
  }
  // Code 0 shows blank like the space, so it is never typed through its glyph.
  const auto low = std::find(kLowGlyphs.begin() + 1, kLowGlyphs.end(), code_point);
  if (low != kLowGlyphs.end()) {
    return static_cast<std::uint8_t>(low - kLowGlyphs.begin());
  }
  return std::nullopt;
}

void appendUtf8(std::string& out, char32_t code_point) {
  const auto byte = [&](char32_t value) { out.push_back(static_cast<char>(value)); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | (code_point >> 6));
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | (code_point >> 12));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | (code_point >> 18));
    byte(0x80 | ((code_point >> 12) & 0x3F));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

void appendCp437AsUtf8(std::string& out, std::uint8_t code) {
  appendUtf8(out, unicodeOfCp437(code));
}

}  // namespace zanfly
