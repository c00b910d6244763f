// The terminal shows every pixel value and every text attribute in the colour the picture (the
// window's and the recorder's) shows for the same snapshot, and that colour is the machine's
// (machine/cga_look.hpp): over each graphics mode, palette, intensity, background and value, and
// each of the 256 attributes on both adapter kinds.
#include <gtest/gtest.h>

#include "host/terminal/private/terminal_canvas.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"
#include "screen_model.hpp"

namespace zanfly {
namespace {

using testing_terminal::ScreenModel;

// A 100x30 terminal: the 80x25 grid starts at row 2, column 10, with the border around it.
constexpr TerminalSize kTerminal{100, 30};
constexpr int kTop = 2;
constexpr int kLeft = 10;
constexpr std::uint8_t kFullBlock = 0xDB;

ScreenModel shownOnTerminal(const AdapterSnapshot& snapshot) {
  TerminalCanvas canvas(cp437Font(), ColorDepth::kTrueColor);
  ScreenModel model(kTerminal.columns, kTerminal.rows);
  model.apply(canvas.render(snapshot, kTerminal));
  return model;
}

TEST(CanvasColours, EveryPixelValueShowsOnTheTerminalAsInThePicture) {
  for (const AdapterMode mode : {kModeGraphics320, kModeGraphics320Mono, kModeGraphics640}) {
    const int values = mode == kModeGraphics640 ? 2 : 4;
    const int cell_width = mode == kModeGraphics640 ? 1 : 2;  // terminal columns per cell
    for (const std::uint8_t palette : std::initializer_list<std::uint8_t>{0, 1}) {
      for (const bool intensity : {false, true}) {
        for (std::uint8_t background = 0; background < 16; ++background) {
          CgaAdapter adapter(AdapterKind::Color, mode);
          adapter.setBackgroundColor(background);
          adapter.setPalette(palette);
          adapter.setIntensity(intensity);
          {
            // Cell (0, v) is all value v.
            CgaAdapter::Edit edit(adapter);
            for (int value = 0; value < values; ++value) {
              edit.fillPixels(value * 8, 0, value * 8 + 7, 7, static_cast<std::uint8_t>(value));
            }
          }
          const AdapterSnapshot snapshot = adapter.snapshot();
          const RgbImage picture = rgbImage(snapshot.picture());
          const ScreenModel terminal = shownOnTerminal(snapshot);
          for (int value = 0; value < values; ++value) {
            const std::uint32_t in_picture = picture.rgbAt(value * 8 + 3, 3);
            const auto& cell = terminal.at(kTop, kLeft + value * cell_width);
            // A cell of one value is a space on that colour.
            const std::uint32_t on_terminal = cell.background;
            const std::uint32_t model =
                cgaColorRgb(pixelColor(mode, ColorState{0, background, palette, intensity},
                                       static_cast<std::uint8_t>(value)));
            EXPECT_EQ(on_terminal, in_picture)
                << "mode " << mode << " palette " << int{palette} << " intensity " << intensity
                << " background " << int{background} << " value " << value;
            EXPECT_EQ(in_picture, model);
          }
          EXPECT_EQ(terminal.at(0, 0).background, cgaColorRgb(snapshot.borderColor()));
        }
      }
    }
  }
}

TEST(CanvasColours, EveryTextAttributeShowsOnTheTerminalAsInThePicture) {
  for (const AdapterKind kind : {AdapterKind::Color, AdapterKind::Monochrome}) {
    CgaAdapter adapter(kind);
    adapter.setBorder(kind == AdapterKind::Color ? 9 : 0);
    {
      // Each attribute on a full block (its foreground) followed by a space (its background).
      CgaAdapter::Edit edit(adapter);
      for (int attribute = 0; attribute < 256; ++attribute) {
        const auto a = static_cast<std::uint8_t>(attribute);
        edit.setCell(attribute * 2 / 80, attribute * 2 % 80, TextCell{kFullBlock, a});
        edit.setCell(attribute * 2 / 80, attribute * 2 % 80 + 1, TextCell{' ', a});
      }
    }
    const AdapterSnapshot snapshot = adapter.snapshot();
    const RgbImage picture = rgbImage(snapshot.picture());
    const ScreenModel terminal = shownOnTerminal(snapshot);
    for (int attribute = 0; attribute < 256; ++attribute) {
      const int row = attribute * 2 / 80;
      const int column = attribute * 2 % 80;
      const AttributeColors model = attributeColors(kind, static_cast<std::uint8_t>(attribute));
      const auto& block = terminal.at(kTop + row, kLeft + column);
      const auto& space = terminal.at(kTop + row, kLeft + column + 1);
      const char* kind_name = kind == AdapterKind::Color ? "colour " : "monochrome ";
      EXPECT_EQ(block.foreground, picture.rgbAt(column * 8 + 3, row * 8 + 3))
          << kind_name << attribute;
      EXPECT_EQ(space.background, picture.rgbAt((column + 1) * 8 + 3, row * 8 + 3))
          << kind_name << attribute;
      EXPECT_EQ(block.foreground, cgaColorRgb(model.foreground)) << kind_name << attribute;
      EXPECT_EQ(space.background, cgaColorRgb(model.background)) << kind_name << attribute;
      EXPECT_EQ(block.blink, model.blink) << kind_name << attribute;
    }
    EXPECT_EQ(terminal.at(0, 0).background, cgaColorRgb(snapshot.borderColor()));
  }
}

}  // namespace
}  // namespace zanfly
