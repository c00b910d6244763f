// The cell classifier's glyph matching and braille fallback.
#include "host/terminal/private/cell_classifier.hpp"

#include <bit>

#include "host/cp437_unicode.hpp"

namespace zanfly {
namespace {

// Bit y * 8 + x stands for the pixel at (x, y).
std::uint64_t bitsOfGlyph(const GlyphRows& rows) {
  std::uint64_t bits = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (((rows[y] >> (7 - x)) & 1) != 0) {
        bits |= std::uint64_t{1} << (y * 8 + x);
      }
    }
  }
  return bits;
}

std::uint64_t bitsOfValue(const CellPixels& pixels, std::uint8_t value) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    if (pixels[i] == value) {
      bits |= std::uint64_t{1} << i;
    }
  }
  return bits;
}

// Braille dots: dot 1-3 down the left column, 4-6 down the right, 7 and 8 on the fourth row.
constexpr std::array<std::array<int, 2>, 4> kDotBit{{{0, 3}, {1, 4}, {2, 5}, {6, 7}}};

char32_t braille(std::uint64_t set, int left, int block_width) {
  int dots = 0;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 2; ++column) {
      for (int y = row * 2; y < row * 2 + 2; ++y) {
        for (int x = left + column * block_width; x < left + (column + 1) * block_width; ++x) {
          if (((set >> (y * 8 + x)) & 1) != 0) {
            dots |= 1 << kDotBit[row][column];
          }
        }
      }
    }
  }
  return static_cast<char32_t>(0x2800 + dots);
}

CellLook textLook(std::uint8_t code, std::uint8_t foreground, std::uint8_t background) {
  return CellLook{true, code, {unicodeOfCp437(code), U' '}, foreground, background};
}

}  // namespace

CellClassifier::CellClassifier(const GlyphTable& font) {
  index_of_code_.fill(kNoCandidate);
  std::size_t next = 0;
  const auto add = [&](int first, int last) {
    for (int code = first; code <= last; ++code) {
      const auto bits = bitsOfGlyph(font[code]);
      const int pixel_count = std::popcount(bits);
      const bool text_character = code < 0x7F || (code >= 0x80 && code <= 0xA8);
      index_of_code_[code] = static_cast<std::uint8_t>(next);
      candidates_[next++] = Candidate{bits, static_cast<std::uint8_t>(code), pixel_count,
                                      text_character && pixel_count >= kMinStrayGlyphPixels};
    }
  };
  add(0x21, 0x7E);
  add(0x80, 0xFE);
}

CellLook CellClassifier::classify(const CellPixels& pixels, bool double_width,
                                  std::uint8_t previous) const {
  std::array<int, 256> counts{};
  for (const auto value : pixels) {
    ++counts[value];
  }
  // Value 0 is the background where the cell has it, else the most frequent value; the
  // foreground is the most frequent of the others (ties to the lower value).
  std::uint8_t background = 0;
  if (counts[0] == 0) {
    for (int value = 1; value < 256; ++value) {
      if (counts[value] > counts[background]) {
        background = static_cast<std::uint8_t>(value);
      }
    }
  }
  std::uint8_t foreground = 0;
  int second = 0;
  for (int value = 0; value < 256; ++value) {
    if (value != background && counts[value] > second) {
      second = counts[value];
      foreground = static_cast<std::uint8_t>(value);
    }
  }
  if (second == 0) {
    if (background == 0) {
      return CellLook{false, 0x20, {U' ', U' '}, 0, 0};
    }
    return CellLook{false, 0, {U'\u2588', U'\u2588'}, background, 0};
  }
  const bool two_values = counts[background] + second == 64;
  const std::uint64_t fore_bits = bitsOfValue(pixels, foreground);
  if (two_values) {
    for (const auto& candidate : candidates_) {
      if (candidate.bits == fore_bits) {
        return textLook(candidate.code, foreground, background);
      }
      if (candidate.bits == ~fore_bits) {
        return textLook(candidate.code, background, foreground);
      }
    }
  }
  // A glyph under strays: its pixels all in one value f, the rest 0 but for a few strays.
  const std::uint64_t non_zero = ~bitsOfValue(pixels, 0);
  const auto fits = [&](const Candidate& candidate, std::uint64_t value_bits) {
    const int strays = std::popcount(non_zero & ~candidate.bits);
    return candidate.may_carry_strays && (candidate.bits & ~value_bits) == 0 &&
           strays <= kMaxStrayPixels && strays < candidate.pixel_count;
  };
  const Candidate* best = nullptr;
  std::uint8_t best_value = 0;
  for (int value = 1; value < 256; ++value) {
    if (counts[value] == 0) {
      continue;
    }
    const std::uint64_t value_bits = bitsOfValue(pixels, static_cast<std::uint8_t>(value));
    if (index_of_code_[previous] != kNoCandidate) {
      const auto& kept = candidates_[index_of_code_[previous]];
      if (fits(kept, value_bits)) {
        return textLook(kept.code, static_cast<std::uint8_t>(value), 0);
      }
    }
    for (const auto& candidate : candidates_) {
      if ((best == nullptr || candidate.pixel_count > best->pixel_count) &&
          fits(candidate, value_bits)) {
        best = &candidate;
        best_value = static_cast<std::uint8_t>(value);
      }
    }
  }
  if (best != nullptr) {
    return textLook(best->code, best_value, 0);
  }
  const std::uint64_t set = ~bitsOfValue(pixels, background);
  if (double_width) {
    return CellLook{false, 0, {braille(set, 0, 2), braille(set, 4, 2)}, foreground, background};
  }
  return CellLook{false, 0, {braille(set, 0, 4), U' '}, foreground, background};
}

}  // namespace zanfly
