// The emulated CGA adapter: which modes each kind shows, what a mode switch resets, batched
// edits and the change counter, scrolling, and the picture in text and graphics modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"

namespace zanfly {
namespace {

TEST(CgaAdapter, ColourAdapterShowsModes0To6AndMonochromeOnly7) {
  const CgaAdapter colour;
  const CgaAdapter mono(AdapterKind::Monochrome);
  for (std::uint16_t mode = 0; mode <= 8; ++mode) {
    EXPECT_EQ(colour.canShow(mode), mode <= 6) << mode;
    EXPECT_EQ(mono.canShow(mode), mode == 7) << mode;
  }
  EXPECT_EQ(colour.mode(), 3);
  EXPECT_EQ(mono.mode(), 7);
  EXPECT_THROW(CgaAdapter(AdapterKind::Monochrome, 3), std::invalid_argument);
}

TEST(CgaAdapter, MonochromeAdapterRefusesColourModesAndChangesNothing) {
  CgaAdapter mono(AdapterKind::Monochrome);
  {
    CgaAdapter::Edit edit(mono);
    edit.setCell(0, 0, TextCell{'M', 7});
  }
  const std::uint64_t changes = mono.changeCounter();
  EXPECT_FALSE(mono.setMode(6));
  EXPECT_EQ(mono.mode(), 7);
  EXPECT_EQ(mono.cell(0, 0).character, 'M');
  EXPECT_EQ(mono.changeCounter(), changes);
}

TEST(CgaAdapter, ModeSwitchClearsTheScreenResetsColoursAndShowsTheCursorAtHome) {
  CgaAdapter adapter(AdapterKind::Color, 4, CellPosition{3, 3});
  adapter.setBackgroundColor(2);
  adapter.setPalette(0);
  adapter.setIntensity(false);
  adapter.setCursorHidden(true);
  {
    CgaAdapter::Edit edit(adapter);
    edit.setPixel(5, 5, 3);
  }
  ASSERT_TRUE(adapter.setMode(4));  // the mode in force switches too
  EXPECT_EQ(adapter.pixel(5, 5), 0);
  EXPECT_EQ(adapter.colors(), (ColorState{0, 0, 1, true}));
  EXPECT_EQ(adapter.cursorPosition(), (CellPosition{0, 0}));
  EXPECT_FALSE(adapter.cursorHidden());

  adapter.setBorder(4);
  {
    CgaAdapter::Edit edit(adapter);
    edit.setPixel(5, 5, 3);
  }
  ASSERT_TRUE(adapter.setMode(3));
  EXPECT_EQ(adapter.cell(0, 0), (TextCell{' ', 7}));
  EXPECT_EQ(adapter.colors().border, 0);
  EXPECT_TRUE(adapter.snapshot().pixels.empty());
}

TEST(CgaAdapter, AnEditCountsAsOneChangeAndPixelsAreMaskedAndCut) {
  CgaAdapter adapter(AdapterKind::Color, 6);
  const std::uint64_t before = adapter.changeCounter();
  {
    CgaAdapter::Edit edit(adapter);
    edit.setPixel(0, 0, 3);     // mode 6 keeps only bit 0
    edit.setPixel(640, 0, 1);   // off the plane: ignored
    edit.setPixel(-1, 199, 1);  // ignored
    edit.fillPixels(630, 190, 700, 300, 1);
  }
  EXPECT_EQ(adapter.changeCounter(), before + 1);
  EXPECT_EQ(adapter.pixel(0, 0), 1);
  EXPECT_EQ(adapter.pixel(639, 199), 1);
  EXPECT_EQ(adapter.pixel(629, 199), 0);
  { CgaAdapter::Edit reading_only(adapter); }
  EXPECT_EQ(adapter.changeCounter(), before + 1);
}

TEST(CgaAdapter, GlyphCellsAreDrawnOpaque) {
  CgaAdapter adapter(AdapterKind::Color, 4);
  CgaAdapter::Edit edit(adapter);
  edit.fillPixels(0, 0, 319, 199, 1);
  edit.drawGlyph(1, 2, 'A', 2);
  const Glyph& glyph = cp437Font()['A'];
  for (int line = 0; line < 8; ++line) {
    for (int dot = 0; dot < 8; ++dot) {
      const bool on = (glyph[static_cast<std::size_t>(line)] & (0x80 >> dot)) != 0;
      EXPECT_EQ(edit.pixel(16 + dot, 8 + line), on ? 2 : 0);
    }
  }
  EXPECT_EQ(edit.pixel(15, 8), 1);
  EXPECT_EQ(edit.pixel(24, 15), 1);
}

TEST(CgaAdapter, ScrollingMovesRowsUpAndBlanksTheLastOneInBothKindsOfMode) {
  CgaAdapter text;
  {
    CgaAdapter::Edit edit(text);
    for (int row = 0; row < 25; ++row) {
      edit.setCell(row, 0, TextCell{static_cast<std::uint8_t>('a' + row), 7});
    }
    edit.scrollRowsUp(0, 23, 0x2E);
  }
  EXPECT_EQ(text.cell(0, 0).character, 'b');
  EXPECT_EQ(text.cell(22, 0).character, 'x');
  EXPECT_EQ(text.cell(23, 0), (TextCell{' ', 0x2E}));
  EXPECT_EQ(text.cell(24, 0).character, 'y');

  CgaAdapter graphics(AdapterKind::Color, 6);
  {
    CgaAdapter::Edit edit(graphics);
    edit.setPixel(3, 9, 1);    // text row 1
    edit.setPixel(3, 190, 1);  // text row 23
    edit.setPixel(3, 199, 1);  // text row 24, the bottom
    edit.scrollRowsUp(0, 23, 0x2E);
  }
  EXPECT_EQ(graphics.pixel(3, 1), 1);
  EXPECT_EQ(graphics.pixel(3, 182), 1);
  EXPECT_EQ(graphics.pixel(3, 190), 0);
  EXPECT_EQ(graphics.pixel(3, 199), 1);
}

TEST(CgaAdapter, PictureSizeFollowsTheMode) {
  struct Size {
    std::uint16_t mode;
    int width;
  };
  for (const Size s : {Size{0, 320}, Size{1, 320}, Size{2, 640}, Size{3, 640}, Size{4, 320},
                       Size{5, 320}, Size{6, 640}}) {
    CgaAdapter adapter(AdapterKind::Color, s.mode);
    const RgbImage picture = rgbImage(adapter.picture());
    EXPECT_EQ(picture.width, s.width) << s.mode;
    EXPECT_EQ(picture.height, 200) << s.mode;
    EXPECT_EQ(picture.rgb.size(), static_cast<std::size_t>(s.width * 200 * 3));
  }
  EXPECT_EQ(CgaAdapter(AdapterKind::Monochrome).picture().width, 640);
}

TEST(CgaAdapter, TextCellsShowForegroundAndBackgroundWithBlinkInItsVisiblePhase) {
  CgaAdapter adapter;
  {
    CgaAdapter::Edit edit(adapter);
    edit.setCell(0, 0, TextCell{0xDB, 0x1E});  // full block, yellow on blue
    edit.setCell(0, 1, TextCell{' ', 0x1E});
    edit.setCell(0, 2, TextCell{0xDB, 0xCA});  // blinking light green on red (background 4)
    edit.setCell(0, 3, TextCell{' ', 0xCA});
  }
  const RgbImage picture = rgbImage(adapter.picture());
  EXPECT_EQ(picture.rgbAt(3, 3), 0xFFFF55U);
  EXPECT_EQ(picture.rgbAt(11, 3), 0x0000AAU);
  EXPECT_EQ(picture.rgbAt(19, 3), 0x55FF55U);
  EXPECT_EQ(picture.rgbAt(27, 3), 0xAA0000U);
  EXPECT_EQ(picture.rgbAt(35, 3), 0x000000U);  // a cleared cell
}

TEST(CgaAdapter, GraphicsPixelsShowTheColourState) {
  struct Case {
    std::uint16_t mode;
    std::uint8_t background;
    std::uint8_t palette;
    bool intensity;
    std::uint32_t value0, value1, value2, value3;
  };
  const Case cases[] = {
      {4, 0, 1, true, 0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF},
      {4, 2, 0, false, 0x00AA00, 0x00AA00, 0xAA0000, 0xAA5500},
      {5, 1, 0, true, 0x0000AA, 0x55FFFF, 0xFF5555, 0xFFFFFF},  // no burst: cyan, red, white
      {4, 9, 1, false, 0x5555FF, 0x00AAAA, 0xAA00AA, 0xAAAAAA},
      {6, 4, 0, false, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    CgaAdapter adapter(AdapterKind::Color, c.mode);
    adapter.setBackgroundColor(c.background);
    adapter.setPalette(c.palette);
    adapter.setIntensity(c.intensity);
    {
      CgaAdapter::Edit edit(adapter);
      for (int value = 0; value < 4; ++value) {
        edit.setPixel(value, 0, static_cast<std::uint8_t>(value));
      }
    }
    const RgbImage picture = rgbImage(adapter.picture());
    EXPECT_EQ(picture.rgbAt(0, 0), c.value0) << c.mode << " " << int{c.background};
    EXPECT_EQ(picture.rgbAt(1, 0), c.value1) << c.mode << " " << int{c.background};
    EXPECT_EQ(picture.rgbAt(2, 0), c.value2) << c.mode << " " << int{c.background};
    EXPECT_EQ(picture.rgbAt(3, 0), c.value3) << c.mode << " " << int{c.background};
    EXPECT_EQ(adapter.snapshot().borderColor(), c.mode == 6 ? 0 : c.background);
  }
}

TEST(CgaAdapter, ThePictureIndexesPixelValuesUnderTheModesColoursAndTextByCgaColour) {
  struct Case {
    std::uint16_t mode;
    std::vector<CgaColor> palette;
  };
  const Case cases[] = {
      {4, {0, 11, 13, 15}},  // background black, palette 1 in its bright colours
      {6, {0, 15}},
      {3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const Case& c : cases) {
    CgaAdapter adapter(AdapterKind::Color, c.mode);
    if (c.mode == 4) {
      adapter.setPalette(1);
      CgaAdapter::Edit edit(adapter);
      edit.setPixel(1, 0, 2);
    } else if (c.mode == 3) {
      CgaAdapter::Edit edit(adapter);
      edit.setCell(0, 0, TextCell{0xDB, 0x1E});  // full block, yellow on blue
    }
    const IndexedPicture picture = adapter.picture();
    EXPECT_EQ(picture.palette, c.palette) << c.mode;
    ASSERT_EQ(picture.indices.size(),
              static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    if (c.mode == 4) {
      EXPECT_EQ(picture.indices[1], 2) << "a graphics pixel's index is its value";
    } else if (c.mode == 3) {
      EXPECT_EQ(picture.indices[0], 14) << "a text pixel's index is its CGA colour";
    }
    EXPECT_EQ(rgbImage(picture).rgbAt(1, 0), picture.rgbAt(1, 0)) << c.mode;
  }
}

TEST(CgaAdapter, VisibleCursorIsDrawnOnlyWhenAsked) {
  CgaAdapter adapter(AdapterKind::Color, 3, CellPosition{2, 4}, CursorShape{6, 7});
  EXPECT_EQ(adapter.picture().rgbAt(4 * 8, 2 * 8 + 7), 0x000000U);
  EXPECT_EQ(adapter.picture(true).rgbAt(4 * 8, 2 * 8 + 7), 0xAAAAAAU);
  EXPECT_EQ(adapter.picture(true).rgbAt(4 * 8, 2 * 8 + 5), 0x000000U);
  adapter.setCursorHidden(true);
  EXPECT_EQ(adapter.picture(true).rgbAt(4 * 8, 2 * 8 + 7), 0x000000U);
}

TEST(CgaAdapter, SnapshotsTakenWhileTheMachineDrawsAreWholeEdits) {
  CgaAdapter adapter(AdapterKind::Color, 6);
  std::atomic<bool> done{false};
  std::thread machine([&] {
    for (int frame = 0; frame < 200; ++frame) {
      CgaAdapter::Edit edit(adapter);
      edit.fillPixels(0, 0, 639, 199, static_cast<std::uint8_t>(frame & 1));
    }
    done = true;
  });
  std::uint64_t last_count = 0;
  while (!done) {
    const AdapterSnapshot s = adapter.snapshot();
    EXPECT_GE(s.change_count, last_count);
    last_count = s.change_count;
    // Every pixel of one snapshot comes from the same fill.
    EXPECT_EQ(std::count(s.pixels.begin(), s.pixels.end(), s.pixels.front()),
              static_cast<std::ptrdiff_t>(s.pixels.size()));
  }
  machine.join();
}

// A waiting front end is woken once for each batch of changes it has not yet taken.
TEST(CgaAdapter, ChangeListenerHearsTheFirstChangeAfterEachSnapshot) {
  CgaAdapter adapter;
  int told = 0;
  adapter.addChangeListener([&told] { ++told; });
  adapter.setBorder(1);
  adapter.setBorder(2);
  { CgaAdapter::Edit(adapter).setCell(0, 0, TextCell{'A', 7}); }
  EXPECT_EQ(told, 1);
  adapter.snapshot();
  EXPECT_EQ(told, 1);  // a snapshot alone is no change
  adapter.setCursorPosition(CellPosition{1, 1});
  adapter.setCursorPosition(CellPosition{2, 2});
  EXPECT_EQ(told, 2);
}

// A front end and a recorder listen side by side: each hears of a change after its own
// snapshot, whoever else took one; a removed listener hears nothing more.
TEST(CgaAdapter, EveryChangeListenerHearsTheFirstChangeAfterAnySnapshot) {
  CgaAdapter adapter;
  int front_end = 0;
  int recorder = 0;
  const auto front_end_id = adapter.addChangeListener([&front_end] { ++front_end; });
  adapter.addChangeListener([&recorder] { ++recorder; });
  adapter.setBorder(1);
  EXPECT_EQ(front_end, 1);
  EXPECT_EQ(recorder, 1);
  adapter.snapshot();  // the front end's
  adapter.setBorder(2);
  EXPECT_EQ(front_end, 2);
  EXPECT_EQ(recorder, 2);
  adapter.removeChangeListener(front_end_id);
  adapter.snapshot();
  adapter.setBorder(3);
  EXPECT_EQ(front_end, 2);
  EXPECT_EQ(recorder, 3);
}

TEST(CgaAdapter, ChangeListenersBeyondTheLimitAreRefused) {
  CgaAdapter adapter;
  for (std::size_t i = 0; i < CgaAdapter::kMaxChangeListeners; ++i) {
    adapter.addChangeListener([] {});
  }
  EXPECT_THROW(adapter.addChangeListener([] {}), std::length_error);
}

}  // namespace
}  // namespace zanfly
