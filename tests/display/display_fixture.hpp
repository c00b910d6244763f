// Shared set-up for the display service tests: a colour adapter in the 80x25 text mode with the
// services built on it, plus small helpers to look at the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "display/display_services.hpp"
#include "machine/cga_adapter.hpp"
#include "runtime/byte_string.hpp"
#include "runtime/run_time_error.hpp"
#include "support/raised_error.hpp"

namespace zanfly::testing {

using PixelSet = std::set<std::pair<int, int>>;  // (x, y)

// Every pixel of the current graphics mode whose value is not 0.
inline PixelSet litPixels(const CgaAdapter& adapter) {
  const AdapterSnapshot screen = adapter.snapshot();
  PixelSet lit;
  for (int y = 0; y < screen.info.pixel_height; ++y) {
    for (int x = 0; x < screen.info.pixel_width; ++x) {
      if (screen.pixels[static_cast<std::size_t>(y * screen.info.pixel_width + x)] != 0) {
        lit.insert({x, y});
      }
    }
  }
  return lit;
}

// A text of `length` bytes, 'A' to 'Z' over and over, so that every cell can be told apart.
inline ByteString letters(std::size_t length, char first = 'A') {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text.push_back(static_cast<char>('A' + (first - 'A' + static_cast<int>(i)) % 26));
  }
  return ByteString::fromAscii(text);
}

class DisplayTest : public ::testing::Test {
 protected:
  explicit DisplayTest(AdapterKind kind = AdapterKind::Color) : adapter_(kind), display_(adapter_) {
    display_.initDisplay();
  }

  DisplayState& state() { return display_.stateForTests(); }
  // The character at 1-based (row, column) of a text mode.
  std::uint8_t charAt(int row, int column) const {
    return adapter_.cell(row - 1, column - 1).character;
  }
  std::pair<int, int> cursor() const { return {state_().cursorRow, state_().cursorColumn}; }

  CgaAdapter adapter_;
  DisplayServices display_;

 private:
  const DisplayState& state_() const { return display_.state(); }
};

}  // namespace zanfly::testing
