// The cell classifier's glyph matching, and the symbols for everything else.
#include "host/terminal/private/cell_classifier.hpp"

#include <bit>
#include <cstring>

#include "encoding/cp437_unicode.hpp"

namespace zanfly {
namespace {

// Bit y * 8 + x stands for the pixel at (x, y).
std::uint64_t bitsOfGlyph(const GlyphRows& rows) {
  std::uint64_t bits = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (((rows[static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0) {
        bits |= std::uint64_t{1} << (y * 8 + x);
      }
    }
  }
  return bits;
}

// Bit y * 8 + x set where the pixel at (x, y) is `value`: each row's eight bytes at once, the
// bytes equal to the value found as the zero bytes of their difference.
std::uint64_t bitsOfValue(const CellPixels& pixels, std::uint8_t value) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FU;
  constexpr std::uint64_t kGather = 0x0102040810204080U;  // each byte's top bit to a bit of its own
  const std::uint64_t spread = 0x0101010101010101U * value;
  std::uint64_t bits = 0;
  for (std::size_t y = 0; y < 8; ++y) {
    std::uint64_t row = 0;
    std::memcpy(&row, pixels.data() + y * 8, sizeof row);  // byte x is the pixel at x
    const std::uint64_t diff = row ^ spread;
    const std::uint64_t zero = ~(((diff & kLow7) + kLow7) | diff) & ~kLow7;
    bits |= (((zero >> 7) * kGather) >> 56) << (y * 8);
  }
  return bits;
}

// The values a cell's pixels take, from the lowest, each with the bits of its pixels.
struct CellValues {
  std::array<std::uint8_t, 64> value;
  std::array<std::uint64_t, 64> bits;
  int count = 0;
};

CellValues valuesOf(const CellPixels& pixels) {
  std::array<std::uint64_t, 4> present{};
  for (const auto value : pixels) {
    present[value >> 6] |= std::uint64_t{1} << (value & 63);
  }
  CellValues values;
  for (std::size_t word = 0; word < present.size(); ++word) {
    for (std::uint64_t left = present[word]; left != 0; left &= left - 1) {
      const auto value =
          static_cast<std::uint8_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(left)));
      values.value[static_cast<std::size_t>(values.count)] = value;
      values.bits[static_cast<std::size_t>(values.count)] = bitsOfValue(pixels, value);
      ++values.count;
    }
  }
  return values;
}

CellLook textLook(std::uint8_t code, std::uint8_t foreground, std::uint8_t background) {
  return CellLook{true,       code,      {unicodeOfCp437(code), U' '}, foreground, background,
                  foreground, background};
}

}  // namespace

CellClassifier::CellClassifier(const GlyphTable& font, TerminalSymbols symbols)
    : chooser_(symbols) {
  index_of_code_.fill(kNoCandidate);
  std::size_t next = 0;
  const auto add = [&](int first, int last) {
    for (int code = first; code <= last; ++code) {
      const auto bits = bitsOfGlyph(font[static_cast<std::size_t>(code)]);
      const int pixel_count = std::popcount(bits);
      index_of_code_[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(next);
      candidates_[next++] = Candidate{bits, static_cast<std::uint8_t>(code), pixel_count,
                                      pixel_count >= kMinPlainGlyphPixels};
    }
  };
  add(0x21, 0x7E);
  add(0x80, 0xA8);
}

CellLook CellClassifier::symbolLook(const CellPixels& pixels, bool double_width) const {
  CellLook look;
  if (!double_width) {
    const auto choice = chooser_.choose(pixels.data(), 8);
    look.symbols[0] = choice.symbol;
    look.foreground = look.right_foreground = choice.ink;
    look.background = look.right_background = choice.paper;
    return look;
  }
  // Each half of the cell on its own terminal cell, 4 pixels wide.
  for (int half = 0; half < 2; ++half) {
    std::array<std::uint8_t, 32> part{};
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 4; ++x) {
        part[static_cast<std::size_t>(y * 4 + x)] =
            pixels[static_cast<std::size_t>(y * 8 + half * 4 + x)];
      }
    }
    SymbolChoice choice;
    bool single = true;
    for (const auto value : part) {
      single = single && value == part[0];
    }
    if (single) {
      choice = SymbolChoice{U' ', part[0], part[0]};
    } else {
      choice = chooser_.choose(part.data(), 4);
    }
    look.symbols[static_cast<std::size_t>(half)] = choice.symbol;
    (half == 0 ? look.foreground : look.right_foreground) = choice.ink;
    (half == 0 ? look.background : look.right_background) = choice.paper;
  }
  return look;
}

CellReading CellClassifier::read(const CellPixels& pixels, bool double_width,
                                 std::uint8_t previous) const {
  const CellValues values = valuesOf(pixels);
  CellReading reading;
  if (values.count == 1) {
    const std::uint8_t value = pixels[0];
    reading.symbols = CellLook{false, 0x20, {U' ', U' '}, value, value, value, value};
    return reading;
  }
  reading.symbols = symbolLook(pixels, double_width);
  if (values.count == 2) {
    const std::uint8_t first = pixels[0];
    const std::size_t first_index = values.value[0] == first ? 0 : 1;
    const std::uint8_t second = values.value[1 - first_index];
    const std::uint64_t first_bits = values.bits[first_index];
    for (const auto& candidate : candidates_) {
      if (candidate.bits == first_bits || candidate.bits == ~first_bits) {
        const bool first_is_glyph = candidate.bits == first_bits;
        reading.text = textLook(candidate.code, first_is_glyph ? first : second,
                                first_is_glyph ? second : first);
        reading.plain = candidate.plain;
        return reading;
      }
    }
  }
  readGlyphUnderStrays(values.value.data(), values.bits.data(), values.count, previous, reading);
  return reading;
}

// A glyph under strays: its pixels all in one value f, the rest 0 but for a few strays.
void CellClassifier::readGlyphUnderStrays(const std::uint8_t* values, const std::uint64_t* bits,
                                          int count, std::uint8_t previous,
                                          CellReading& reading) const {
  const std::uint64_t non_zero = values[0] == 0 ? ~bits[0] : ~std::uint64_t{0};
  const auto fits = [&](const Candidate& candidate, std::uint64_t value_bits) {
    if (!candidate.plain || (candidate.bits & ~value_bits) != 0) {
      return false;  // the cheap test first: most glyphs are not under the value's pixels
    }
    const int strays = bitCount(non_zero & ~candidate.bits);
    return strays <= kMaxStrayPixels && strays < candidate.pixel_count;
  };
  const Candidate* best = nullptr;
  std::uint8_t best_value = 0;
  for (int i = values[0] == 0 ? 1 : 0; i < count; ++i) {
    const std::uint8_t value = values[i];
    const std::uint64_t value_bits = bits[i];
    if (index_of_code_[previous] != kNoCandidate) {
      const auto& kept = candidates_[index_of_code_[previous]];
      if (fits(kept, value_bits)) {
        reading.text = textLook(kept.code, value, 0);
        reading.plain = true;
        return;
      }
    }
    for (const auto& candidate : candidates_) {
      if ((best == nullptr || candidate.pixel_count > best->pixel_count) &&
          fits(candidate, value_bits)) {
        best = &candidate;
        best_value = value;
      }
    }
  }
  if (best != nullptr) {
    reading.text = textLook(best->code, best_value, 0);
    reading.plain = true;
  }
}

}  // namespace zanfly
