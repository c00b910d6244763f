// The symbols' geometry and the choice of the best one for a cell's pixels.
#include "host/terminal/private/cell_symbols.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zanfly {
namespace {

// A rectangle of a cell in cell units (0 to 1 across and down), inked at `density`.
struct Rect {
  float left = 0;
  float top = 0;
  float right = 1;
  float bottom = 1;
  float density = 1;
};

// A braille dot inks this share of its block, so that a dot is 5 % of the cell: 8 blocks.
constexpr float kBrailleDotDensity = 0.4F;
constexpr float kBrailleDotInk = kBrailleDotDensity / 8;

// Braille dots: dot 1-3 down the left column, 4-6 down the right, 7 and 8 on the fourth row.
constexpr std::array<std::array<int, 2>, 4> kDotBit{{{0, 3}, {1, 4}, {2, 5}, {6, 7}}};

// The pixel-weighted cost of drawing, against the share of the whole cell's brightness. A cell
// whose symbol has the right shape but the wrong weight looks wrong from afar, which is how a
// picture of 2000 cells is seen.
constexpr float kBrightnessWeight = 1.5F;

// Quadrants U+2596 to U+259F: bits 1 upper left, 2 upper right, 4 lower left, 8 lower right.
constexpr std::array<int, 10> kQuadrantBits{4, 8, 1, 13, 9, 7, 11, 2, 6, 14};

std::vector<Rect> blockRects(char32_t symbol) {
  if (symbol == U'\u2580') {
    return {{0, 0, 1, 0.5F}};
  }
  if (symbol >= U'\u2581' && symbol <= U'\u2588') {
    return {{0, 1 - static_cast<float>(symbol - 0x2580) / 8, 1, 1}};
  }
  if (symbol >= U'\u2589' && symbol <= U'\u258F') {
    return {{0, 0, static_cast<float>(0x2590 - symbol) / 8, 1}};
  }
  if (symbol == U'\u2590') {
    return {{0.5F, 0, 1, 1}};
  }
  if (symbol == U'\u2594') {
    return {{0, 0, 1, 0.125F}};
  }
  if (symbol == U'\u2595') {
    return {{0.875F, 0, 1, 1}};
  }
  if (symbol >= U'\u2596' && symbol <= U'\u259F') {
    const int bits = kQuadrantBits[symbol - 0x2596];
    std::vector<Rect> rects;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      if (((bits >> quadrant) & 1) != 0) {
        const float left = (quadrant & 1) != 0 ? 0.5F : 0;
        const float top = (quadrant & 2) != 0 ? 0.5F : 0;
        rects.push_back({left, top, left + 0.5F, top + 0.5F});
      }
    }
    return rects;
  }
  return {};
}

// Sextant patterns 1 to 62 but for the two halves (21 and 42), bit 0 the upper left, bit 1 the
// upper right, bit 2 the middle left and so on.
char32_t sextantSymbol(int bits) {
  return static_cast<char32_t>(0x1FB00 + bits - 1 - (bits > 21 ? 1 : 0) - (bits > 42 ? 1 : 0));
}

std::vector<Rect> sextantRects(int bits) {
  std::vector<Rect> rects;
  for (int part = 0; part < 6; ++part) {
    if (((bits >> part) & 1) != 0) {
      const float left = (part & 1) != 0 ? 0.5F : 0;
      const float top = static_cast<float>(part / 2) / 3;
      rects.push_back({left, top, left + 0.5F, top + 1.0F / 3});
    }
  }
  return rects;
}

// The dot block (bit 2 * row + column of the eight) of pixel `index` of a `width`-wide cell.
constexpr int dotBlockOf(int index, int width) {
  const int x = index % width;
  const int y = index / width;
  return (y / 2) * 2 + (x >= width / 2 ? 1 : 0);
}

// dotBlockOf() of each pixel of a cell 8 and 4 pixels wide.
constexpr std::array<std::array<std::uint8_t, 64>, 2> kDotBlocks = [] {
  std::array<std::array<std::uint8_t, 64>, 2> blocks{};
  for (std::size_t half = 0; half < 2; ++half) {
    const int width = half == 0 ? 8 : 4;
    for (int i = 0; i < width * 8; ++i) {
      blocks[half][static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(dotBlockOf(i, width));
    }
  }
  return blocks;
}();

float overlap(float a0, float a1, float b0, float b1) {
  return std::max(0.0F, std::min(a1, b1) - std::max(a0, b0));
}

// The ink share of each pixel of a `width` x 8 cell under `rects`.
PixelShares sharesOf(const std::vector<Rect>& rects, int width) {
  PixelShares shares{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < width; ++x) {
      const float x0 = static_cast<float>(x) / static_cast<float>(width);
      const float x1 = static_cast<float>(x + 1) / static_cast<float>(width);
      const float y0 = static_cast<float>(y) / 8;
      const float y1 = static_cast<float>(y + 1) / 8;
      float share = 0;
      for (const auto& rect : rects) {
        share += rect.density * overlap(x0, x1, rect.left, rect.right) *
                 overlap(y0, y1, rect.top, rect.bottom) * static_cast<float>(width) * 8;
      }
      shares[static_cast<std::size_t>(y * width + x)] = std::min(share, 1.0F);
    }
  }
  return shares;
}

float areaOf(const std::vector<Rect>& rects) {
  float area = 0;
  for (const auto& rect : rects) {
    area += rect.density * (rect.right - rect.left) * (rect.bottom - rect.top);
  }
  return area;
}

}  // namespace

float inkOfSymbol(char32_t symbol) {
  if (symbol == U' ') {
    return 0;
  }
  if (symbol >= U'\u2800' && symbol <= U'\u28FF') {
    return kBrailleDotInk *
           static_cast<float>(std::popcount(static_cast<unsigned>(symbol - 0x2800)));
  }
  if (symbol >= U'\U0001FB00' && symbol <= U'\U0001FB3B') {
    int bits = static_cast<int>(symbol - 0x1FB00) + 1;
    bits += bits >= 21 ? 1 : 0;
    bits += bits >= 42 ? 1 : 0;
    return static_cast<float>(std::popcount(static_cast<unsigned>(bits))) / 6;
  }
  const auto rects = blockRects(symbol);
  return rects.empty() ? 1.0F : areaOf(rects);
}

bool isCellSymbol(char32_t symbol) {
  return symbol == U' ' || (symbol >= U'\u2580' && symbol <= U'\u259F') ||
         (symbol >= U'\u2800' && symbol <= U'\u28FF') ||
         (symbol >= U'\U0001FB00' && symbol <= U'\U0001FB3B');
}

SymbolChooser::SymbolChooser(TerminalSymbols sets) : sets_(sets) {
  std::vector<std::pair<char32_t, std::vector<Rect>>> shapes;
  // The half blocks, quadrants and eighth blocks are in every current terminal font.
  for (char32_t symbol = U'\u2580'; symbol <= U'\u259F'; ++symbol) {
    const bool shade = symbol >= U'\u2591' && symbol <= U'\u2593';  // no geometry to measure
    if (symbol != U'\u2588' && !shade &&
        (sets.blocks || symbol == U'\u2580' || symbol == U'\u2584' || symbol == U'\u258C' ||
         symbol == U'\u2590')) {
      shapes.emplace_back(symbol, blockRects(symbol));
    }
  }
  if (sets.sextants) {
    for (int bits = 1; bits < 63; ++bits) {
      if (bits != 21 && bits != 42) {
        shapes.emplace_back(sextantSymbol(bits), sextantRects(bits));
      }
    }
  }
  for (int half = 0; half < 2; ++half) {
    const int width = half == 0 ? 8 : 4;
    for (const auto& [symbol, rects] : shapes) {
      Shape shape;
      shape.symbol = symbol;
      shape.exact = true;
      shape.shares = sharesOf(rects, width);
      for (int i = 0; i < width * 8; ++i) {
        const float share = shape.shares[static_cast<std::size_t>(i)];
        shape.ink += share;
        const int block = dotBlockOf(i, width);
        shape.inked_blocks |= share > 0 ? 1 << block : 0;
        shape.bare_blocks |= share < 1 ? 1 << block : 0;
        shape.exact = shape.exact && (share == 0 || share == 1);
        shape.inked_pixels |= share == 1 ? std::uint64_t{1} << i : 0;
      }
      shapes_[static_cast<std::size_t>(half)].push_back(shape);
    }
  }
}

struct SymbolChooser::Best {
  float cost = 1e30F;
  char32_t symbol = U' ';
  bool inverted = false;  // the symbol drawn in the paper value on the ink value
};

void SymbolChooser::chooseShape(const std::array<float, 64>& target, const TargetBits& bits,
                                int width, float target_ink, int line_blocks, Best& best,
                                const std::vector<Shape>& shapes) const {
  const int count = width * 8;
  // The cell's ink and paper pixels: an exact shape costs one pixel for each of them it draws
  // wrong, drawn as it is, and the rest of them inverted; every term of the sum below is 0, 1 or
  // a half, so that the count is the sum to the last bit.
  const int inked_or_paper = count - bits.others;
  const float others_cost = 0.5F * static_cast<float>(bits.others);
  for (const auto& shape : shapes) {
    if (shape.exact) {
      const std::uint64_t wrong =
          (bits.ink & ~shape.inked_pixels) | (bits.paper & shape.inked_pixels);
      const int wrong_count = bitCount(wrong);
      for (const bool inverted : {false, true}) {
        const int inked = inverted ? shape.bare_blocks : shape.inked_blocks;
        const int bare = inverted ? shape.inked_blocks : shape.bare_blocks;
        if ((line_blocks & ~inked) != 0 || bare == 0) {
          continue;
        }
        const bool ink_seen =
            (bits.ink & (inverted ? ~shape.inked_pixels : shape.inked_pixels)) != 0;
        if (!ink_seen) {
          continue;
        }
        const float drawn_ink = inverted ? static_cast<float>(count) - shape.ink : shape.ink;
        const float brightness = kBrightnessWeight * std::fabs(target_ink - drawn_ink);
        const int pixels_wrong = inverted ? inked_or_paper - wrong_count : wrong_count;
        const float cost = static_cast<float>(pixels_wrong) + others_cost + brightness;
        if (cost < best.cost) {
          best = Best{cost, shape.symbol, inverted};
        }
      }
      continue;
    }
    // Drawn as it is (ink in the ink value) and inverted (the symbol in the paper value).
    for (const bool inverted : {false, true}) {
      const int inked = inverted ? shape.bare_blocks : shape.inked_blocks;
      const int bare = inverted ? shape.inked_blocks : shape.bare_blocks;
      if ((line_blocks & ~inked) != 0 || bare == 0) {
        continue;  // it would break a line, or hide the paper
      }
      const float drawn_ink = inverted ? static_cast<float>(count) - shape.ink : shape.ink;
      const float brightness = kBrightnessWeight * std::fabs(target_ink - drawn_ink);
      // Every term is at least 0 and rounding keeps order, so a partial sum that, with the
      // brightness, already reaches the best cost can only end there or above: stop early.
      float cost = 0;
      bool ink_seen = false;
      bool beaten = brightness >= best.cost;
      for (int row = 0; row < 8 && !beaten; ++row) {
        for (int i = row * width; i < (row + 1) * width; ++i) {
          const float share = shape.shares[static_cast<std::size_t>(i)];
          const float drawn = inverted ? 1 - share : share;
          const float wanted = target[static_cast<std::size_t>(i)];
          cost += std::fabs(wanted - drawn);
          ink_seen = ink_seen || (wanted == 1 && drawn > 0);
        }
        beaten = cost + brightness >= best.cost;
      }
      if (beaten || !ink_seen) {
        continue;
      }
      cost += brightness;
      if (cost < best.cost) {
        best = Best{cost, shape.symbol, inverted};
      }
    }
  }
}

// Braille: a dot wherever a line passes (its block holds two ink pixels or more), and for a cell
// of lone pixels only (pinholes, dust) one dot, at the first: a dot is 5 % of the cell, three
// times a pixel, and a dot for each would make such a cell much too bright or too dark.
void SymbolChooser::chooseBraille(const std::array<float, 64>& target, int width, float target_ink,
                                  Best& best) const {
  const int block_width = width / 2;  // two dot columns
  std::array<float, 8> off{};         // cost of each dot left off, and set
  std::array<float, 8> on{};
  std::array<int, 8> ink_pixels{};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 2; ++column) {
      const auto block = static_cast<std::size_t>(row * 2 + column);
      for (int y = row * 2; y < row * 2 + 2; ++y) {
        for (int x = column * block_width; x < (column + 1) * block_width; ++x) {
          const float wanted = target[static_cast<std::size_t>(y * width + x)];
          off[block] += wanted;
          on[block] += std::fabs(wanted - kBrailleDotDensity);
          ink_pixels[block] += wanted == 1 ? 1 : 0;
        }
      }
    }
  }
  int blocks = 0;
  for (std::size_t block = 0; block < 8; ++block) {
    blocks |= ink_pixels[block] >= 2 ? 1 << block : 0;
  }
  if (blocks == 0) {
    for (std::size_t block = 0; block < 8 && blocks == 0; ++block) {
      blocks = ink_pixels[block] > 0 ? 1 << block : 0;
    }
  }
  if (blocks == 0) {
    return;  // no ink pixel (a cell of paper and pixels of a third value)
  }
  float cost = 0;
  int bits = 0;
  int dots = 0;
  for (std::size_t block = 0; block < 8; ++block) {
    const bool set = ((blocks >> block) & 1) != 0;
    cost += set ? on[block] : off[block];
    bits |= set ? 1 << kDotBit[block / 2][block % 2] : 0;
    dots += set ? 1 : 0;
  }
  const float dot_pixels = kBrailleDotDensity * static_cast<float>(block_width * 2);
  cost += kBrightnessWeight * std::fabs(target_ink - dot_pixels * static_cast<float>(dots));
  if (cost < best.cost) {
    best = Best{cost, static_cast<char32_t>(0x2800 + bits), false};
  }
}

SymbolChoice SymbolChooser::choose(const std::uint8_t* pixels, int width) const {
  const int count = width * 8;
  std::size_t top = 0;  // the highest value present: no value above it counts
  for (int i = 0; i < count; ++i) {
    top = std::max<std::size_t>(top, pixels[i]);
  }
  std::array<int, 256> counts;  // set up to the values looked at below
  std::fill_n(counts.begin(), std::max<std::size_t>(top, 1) + 1, 0);
  for (int i = 0; i < count; ++i) {
    ++counts[pixels[i]];
  }
  // The paper is the most frequent value, the ink the next (ties to the lower value).
  std::size_t paper = 0;
  for (std::size_t value = 1; value <= top; ++value) {
    if (counts[value] > counts[paper]) {
      paper = value;
    }
  }
  std::size_t ink = paper == 0 ? 1 : 0;
  for (std::size_t value = 0; value <= top; ++value) {
    if (value != paper && counts[value] > counts[ink]) {
      ink = value;
    }
  }
  std::array<float, 64> target{};
  float target_ink = 0;
  // The dot blocks a line passes through: two ink pixels or more.
  std::array<int, 8> ink_pixels{};
  const auto& dot_blocks = kDotBlocks[width == 8 ? 0 : 1];
  TargetBits bits;
  for (int i = 0; i < count; ++i) {
    const bool is_ink = pixels[i] == ink;
    const bool is_paper = pixels[i] == paper;
    const float wanted = is_ink ? 1.0F : is_paper ? 0.0F : 0.5F;
    target[static_cast<std::size_t>(i)] = wanted;
    target_ink += wanted;
    ink_pixels[dot_blocks[static_cast<std::size_t>(i)]] += is_ink ? 1 : 0;
    bits.ink |= static_cast<std::uint64_t>(is_ink) << i;
    bits.paper |= static_cast<std::uint64_t>(is_paper) << i;
  }
  int line_blocks = 0;
  for (std::size_t block = 0; block < 8; ++block) {
    line_blocks |= ink_pixels[block] >= 2 ? 1 << block : 0;
  }
  bits.others = count - bitCount(bits.ink) - bitCount(bits.paper);
  Best best;
  chooseShape(target, bits, width, target_ink, line_blocks, best, shapes_[width == 8 ? 0 : 1]);
  if (sets_.braille) {
    chooseBraille(target, width, target_ink, best);
  }
  return SymbolChoice{best.symbol, static_cast<std::uint8_t>(best.inverted ? paper : ink),
                      static_cast<std::uint8_t>(best.inverted ? ink : paper)};
}

}  // namespace zanfly
