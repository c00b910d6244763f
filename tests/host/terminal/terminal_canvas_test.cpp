// The terminal canvas: layout, colours, the cursor, and writing only what changed.
#include "host/terminal/private/terminal_canvas.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "display/display_services.hpp"
#include "machine/cp437_font.hpp"
#include "runtime/byte_string.hpp"
#include "screen_model.hpp"

namespace zanfly {
namespace {

// Whether `text` (UTF-8) holds a braille pattern, U+2800 to U+28FF (E2 A0 80 to E2 A3 BF).
bool hasBraille(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (text[i] == '\xe2' && second >= 0xA0 && second <= 0xA3) {
      return true;
    }
  }
  return false;
}

using testing_terminal::ScreenModel;

void writeText(CgaAdapter& adapter, int row, int column, std::string_view text,
               std::uint8_t attribute = 0x07) {
  CgaAdapter::Edit edit(adapter);
  for (std::size_t i = 0; i < text.size(); ++i) {
    edit.setCell(row, column + static_cast<int>(i),
                 TextCell{static_cast<std::uint8_t>(text[i]), attribute});
  }
}

class TerminalCanvasTest : public testing::Test {
 protected:
  // Renders the adapter on a terminal of `size` and applies the bytes to the model.
  std::string show(TerminalSize size) {
    const auto bytes = canvas.render(adapter.snapshot(), size);
    model.apply(bytes);
    return bytes;
  }

  CgaAdapter adapter;
  TerminalCanvas canvas{cp437Font(), ColorDepth::kTrueColor};
  ScreenModel model{100, 30};
};

TEST_F(TerminalCanvasTest, TextModeIsCentredInCgaColours) {
  writeText(adapter, 0, 0, "Hello", 0x1E);  // yellow on blue
  show({100, 30});
  // 100x30: the grid starts at column 10, row 2.
  EXPECT_EQ(model.at(2, 10).symbol, U'H');
  EXPECT_EQ(model.at(2, 10).foreground, 0xFFFF55u);
  EXPECT_EQ(model.at(2, 10).background, 0x0000AAu);
  EXPECT_EQ(model.at(2, 14).symbol, U'o');
  EXPECT_EQ(model.at(2, 15).background, 0x000000u);
}

TEST_F(TerminalCanvasTest, CodePage437ShowsAsUnicodeAndBlinkAsBlink) {
  writeText(adapter, 3, 0, "\x01\xa8\xdb\x7f", 0x87);
  show({100, 30});
  EXPECT_EQ(model.rowText(5).substr(10, 11), "☺¿█⌂");
  EXPECT_TRUE(model.at(5, 10).blink);
  EXPECT_FALSE(model.at(6, 10).blink);
}

TEST_F(TerminalCanvasTest, UnchangedScreenWritesNothing) {
  writeText(adapter, 0, 0, "same");
  show({100, 30});
  EXPECT_EQ(canvas.render(adapter.snapshot(), {100, 30}), "");
}

TEST_F(TerminalCanvasTest, OnlyChangedCellsAreWritten) {
  writeText(adapter, 0, 0, "before");
  show({100, 30});
  const int painted = model.cellsWritten();
  EXPECT_EQ(painted, 100 * 30);
  writeText(adapter, 10, 40, "X");
  writeText(adapter, 10, 42, "Y");
  show({100, 30});
  EXPECT_EQ(model.cellsWritten() - painted, 2);
  EXPECT_EQ(model.at(12, 50).symbol, U'X');
  EXPECT_EQ(model.at(12, 52).symbol, U'Y');
  // The model, after the changes, is what a full repaint of the same screen gives.
  ScreenModel fresh{100, 30};
  TerminalCanvas other{cp437Font(), ColorDepth::kTrueColor};
  fresh.apply(other.render(adapter.snapshot(), {100, 30}));
  EXPECT_EQ(model, fresh);
}

TEST_F(TerminalCanvasTest, NewSizeRepaintsEverything) {
  show({100, 30});
  const auto bytes = canvas.render(adapter.snapshot(), {90, 28});
  ScreenModel fresh{90, 28};
  fresh.apply(bytes);
  EXPECT_EQ(fresh.cellsWritten(), 90 * 28);
}

TEST_F(TerminalCanvasTest, FortyColumnCellsAreTwoTerminalCellsWide) {
  adapter.setMode(1);
  writeText(adapter, 0, 0, "AB");
  show({80, 25});
  EXPECT_EQ(model.rowText(0).substr(0, 6), "A B   ");
}

TEST_F(TerminalCanvasTest, FortyColumnsBelowEightyAreOneCellEach) {
  adapter.setMode(1);
  writeText(adapter, 0, 0, "AB");
  writeText(adapter, 0, 39, "Z");
  ScreenModel narrow{60, 25};
  narrow.apply(canvas.render(adapter.snapshot(), {60, 25}));
  // 40 columns centred on 60: from column 10.
  EXPECT_EQ(narrow.rowText(0).substr(10, 3), "AB ");
  EXPECT_EQ(narrow.rowText(0).substr(49, 1), "Z");
  EXPECT_EQ(canvas.leftOut(), "");
}

TEST_F(TerminalCanvasTest, FortyColumnsOnDoubleWidthLinesWhereTheTerminalDrawsThem) {
  adapter.setMode(1);
  writeText(adapter, 0, 0, "AB");
  canvas.setDoubleWidthLines(true);
  ScreenModel wide{100, 30};
  wide.apply(canvas.render(adapter.snapshot(), {100, 30}));
  // Every row a double-width line of 50 cells; the 40 columns centred from cell 5.
  for (int row = 0; row < 30; ++row) {
    EXPECT_TRUE(wide.doubleWidth(row)) << row;
  }
  EXPECT_EQ(wide.rowText(2).substr(5, 3), "AB ");
  // Back to 80 columns: single-width lines again.
  adapter.setMode(3);
  writeText(adapter, 0, 0, "AB");
  wide.apply(canvas.render(adapter.snapshot(), {100, 30}));
  EXPECT_FALSE(wide.doubleWidth(2));
  EXPECT_EQ(wide.rowText(2).substr(10, 3), "AB ");
}

TEST_F(TerminalCanvasTest, SmallTerminalShowsThePartThatHoldsTheMostAndNothingOverIt) {
  writeText(adapter, 11, 24, "centre");
  adapter.setCursorHidden(true);
  ScreenModel small{60, 20};
  small.apply(canvas.render(adapter.snapshot(), {60, 20}));
  // Nothing but the screen: 20 rows show grid rows 2 to 21 (the middle, where all rows hold the
  // same), 60 columns show grid columns 10 to 69.
  EXPECT_EQ(small.rowText(11 - 2).substr(24 - 10, 6), "centre");
  EXPECT_EQ(small.rowText(0), std::string(60, ' '));
  EXPECT_EQ(canvas.leftOut(),
            "the 60x20 terminal showed 20 of the screen's 25 rows and 60 of its 80 columns");
}

TEST_F(TerminalCanvasTest, TerminalOneRowShortLeavesOutTheEmptiestRow) {
  writeText(adapter, 0, 0, "top line");
  writeText(adapter, 23, 0, "row 24");
  ScreenModel short_one{80, 24};
  short_one.apply(canvas.render(adapter.snapshot(), {80, 24}));
  EXPECT_EQ(short_one.rowText(0).substr(0, 8), "top line");
  EXPECT_EQ(short_one.rowText(23).substr(0, 6), "row 24");
  EXPECT_EQ(canvas.leftOut(), "the 80x24 terminal showed 24 of the screen's 25 rows");
  // Text on the last row, the cursor there too: the part moves down.
  TerminalCanvas other{cp437Font(), ColorDepth::kTrueColor};
  writeText(adapter, 0, 0, "        ");
  writeText(adapter, 24, 0, "bottom");
  adapter.setCursorPosition(CellPosition{24, 6});
  ScreenModel moved{80, 24};
  moved.apply(other.render(adapter.snapshot(), {80, 24}));
  EXPECT_EQ(moved.rowText(23).substr(0, 6), "bottom");
}

// The reveal on a terminal too short for it: its first lines, the punchline, come first, although
// the rows below hold more text.
TEST_F(TerminalCanvasTest, TextTallerThanTheTerminalShowsFromItsFirstLine) {
  DisplayServices services{adapter};
  services.initDisplay();
  services.setScreenMode(2);
  services.setWidth(40);
  services.locate(5, 1);
  services.printString(ByteString::fromAscii("ONLY KIDDING!"));
  services.printNewline();
  services.printString(ByteString::fromAscii("no virus"));
  services.printNewline();
  services.printNewline();
  for (int line = 0; line < 11; ++line) {
    services.printString(
        ByteString::fromAscii("a much longer line of the reveal, " + std::to_string(line)));
    services.printNewline();
  }
  ScreenModel short_one{80, 12};
  short_one.apply(canvas.render(adapter.snapshot(), {80, 12}));
  EXPECT_EQ(short_one.rowText(0).substr(0, 26), "O N L Y   K I D D I N G ! ") << "row 5 on top";
  EXPECT_EQ(short_one.rowText(1).substr(0, 16), "n o   v i r u s ");
  EXPECT_EQ(canvas.leftOut(), "the 80x12 terminal showed 12 of the screen's 25 rows");
}

TEST_F(TerminalCanvasTest, EverythingShownLeavesNothingToSay) {
  show({100, 30});
  EXPECT_EQ(canvas.leftOut(), "");
}

TEST_F(TerminalCanvasTest, NoColorDrawsLitBackgroundsInReverseVideo) {
  TerminalCanvas plain{cp437Font(), ColorDepth::kNoColor};
  writeText(adapter, 0, 0, "A", 0x2F);  // white on green
  writeText(adapter, 0, 1, "B", 0x07);
  const std::string bytes = plain.render(adapter.snapshot(), {80, 25});
  EXPECT_EQ(bytes.find("38;"), std::string::npos);
  EXPECT_EQ(bytes.find("48;"), std::string::npos);
  const auto a = bytes.find('A');
  const auto b = bytes.find('B');
  ASSERT_NE(a, std::string::npos);
  EXPECT_NE(bytes.rfind(";7m", a), std::string::npos);
  EXPECT_NE(bytes.substr(a, b - a).find("27m"), std::string::npos);
}

TEST_F(TerminalCanvasTest, CursorShowsWhereTheAdapterHasIt) {
  adapter.placeCursor(CellPosition{4, 7}, CursorShape{6, 7}, false);
  show({100, 30});
  EXPECT_TRUE(model.cursorVisible());
  EXPECT_EQ(model.cursorRow(), 2 + 4);
  EXPECT_EQ(model.cursorColumn(), 10 + 7);
  adapter.setCursorHidden(true);
  show({100, 30});
  EXPECT_FALSE(model.cursorVisible());
}

// Each graphics cell is read (its symbol chosen) when its pixels change, and then only: a frame
// in which one cell changed reads that cell, whatever the layout, and a frame with no change none.
TEST_F(TerminalCanvasTest, GraphicsFrameReadsOnlyTheCellsThatChanged) {
  struct Case {
    int mode;
    TerminalSize size;
  };
  // 80 columns, 40 columns two cells wide, and a terminal too small that shows a part.
  for (const Case& each : {Case{6, {100, 30}}, Case{4, {100, 30}}, Case{6, {60, 20}}}) {
    SCOPED_TRACE(each.mode);
    CgaAdapter graphics;
    ASSERT_TRUE(graphics.setMode(static_cast<std::uint16_t>(each.mode)));
    {
      CgaAdapter::Edit edit(graphics);  // a diagonal line across the screen, off the first cell
      for (int y = 20; y < 200; ++y) {
        edit.setPixel(y, y, 1);
      }
    }
    TerminalCanvas fresh{cp437Font(), ColorDepth::kTrueColor};
    fresh.render(graphics.snapshot(), each.size);
    const std::uint64_t first = fresh.cellsRead();
    const auto cells = static_cast<std::uint64_t>(graphics.snapshot().info.rows) *
                       static_cast<std::uint64_t>(graphics.snapshot().info.columns);
    EXPECT_GT(first, 0u);
    EXPECT_LE(first, cells);
    fresh.render(graphics.snapshot(), each.size);
    EXPECT_EQ(fresh.cellsRead(), first);
    {
      CgaAdapter::Edit edit(graphics);
      edit.setPixel(3, 2, 1);
      edit.setPixel(5, 6, 1);  // the same cell, top left
    }
    fresh.render(graphics.snapshot(), each.size);
    EXPECT_EQ(fresh.cellsRead(), first + 1);
  }
}

// Draws each picture `draw(frame)` makes on the adapter frame after frame, each frame only what
// changed, and checks after each that the screen is what a full redraw of the same picture gives
// (by the same canvas, which keeps the part of a small screen it showed), and that drawing only
// the changes wrote less than `share` of what the full frames take.
template <typename Draw>
void expectFramesEqualFullRedraws(CgaAdapter& adapter, TerminalSize size, int frames, double share,
                                  Draw draw) {
  TerminalCanvas canvas{cp437Font(), ColorDepth::k256};
  canvas.setDoubleWidthLines(true);
  ScreenModel screen{size.columns, size.rows};
  std::size_t written = 0;
  std::size_t full = 0;
  for (int frame = 0; frame < frames; ++frame) {
    draw(frame);
    const AdapterSnapshot picture = adapter.snapshot();
    const std::string bytes = canvas.render(picture, size);
    written += bytes.size();
    screen.apply(bytes);
    TerminalCanvas whole = canvas;
    whole.invalidate();
    const std::string redraw = whole.render(picture, size);
    full += redraw.size();
    ScreenModel fresh{size.columns, size.rows};
    fresh.apply(redraw);
    ASSERT_EQ(screen, fresh) << "frame " << frame;
  }
  EXPECT_LT(static_cast<double>(written), share * static_cast<double>(full))
      << written << " bytes against " << full;
}

// The alarm's passes (the screen mode set again, a circle a little larger, the warning over it,
// and now and then a pass without it), on terminals of each layout: one cell per CGA cell, a
// part of the screen, and twice as large.
TEST(TerminalCanvasFrames, AlarmDrawnFrameByFrameEqualsAFullRedrawOfEachPicture) {
  for (const TerminalSize size :
       {TerminalSize{80, 25}, TerminalSize{70, 20}, TerminalSize{200, 60}}) {
    SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows);
    CgaAdapter adapter;
    DisplayServices services{adapter};
    services.initDisplay();
    expectFramesEqualFullRedraws(adapter, size, 97, 0.25, [&](int frame) {
      // Every seventh pass keeps the circle and leaves out the warning: the pieces of circle in
      // its rows, which read as small glyphs only beside text, stay as they are but show anew.
      const bool warning = frame % 7 != 6;
      services.setScreenMode(2);
      services.drawCircle(250, 100, static_cast<float>(10 + (frame - (warning ? 0 : 1)) * 3));
      if (warning) {
        services.locate(12, 25);
        services.printString(ByteString::fromAscii("  I GOTCHA!  HAHAHAHAH!!!  "));
        services.printNewline();
        services.printNewline();
        services.printString(
            ByteString::fromAscii(" THE VORN VIRUS IS DESTROYING ALL YOUR FILES!!  "));
      }
    });
  }
}

// In four colours a new palette recolours cells whose pixels stayed as they were.
TEST(TerminalCanvasFrames, NewPaletteBetweenFramesRecoloursTheCells) {
  CgaAdapter adapter;
  ASSERT_TRUE(adapter.setMode(4));
  expectFramesEqualFullRedraws(adapter, {100, 30}, 40, 0.6, [&](int frame) {
    if (frame % 5 != 4) {  // the lines stay where the palette changes
      CgaAdapter::Edit edit(adapter);
      for (int y = 0; y < 200; ++y) {  // a slanted line of each colour, a step on each frame
        for (int value = 1; value < 4; ++value) {
          const int x = y + frame * 2 + value * 60;
          edit.setPixel((x - 2) % 320, y, 0);
          edit.setPixel(x % 320, y, static_cast<std::uint8_t>(value));
        }
      }
    }
    if (frame % 5 == 4) {
      adapter.setPalette(static_cast<std::uint8_t>((frame / 5) % 2));
    }
  });
}

TEST_F(TerminalCanvasTest, GraphicsWarningShowsAsTextWithBrailleAround) {
  DisplayServices services{adapter};
  services.initDisplay();
  services.setScreenMode(2);
  for (int radius = 10; radius <= 40; ++radius) {
    services.drawCircle(250, 100, static_cast<float>(radius));
    services.locate(12, 25);
    services.printString(ByteString::fromAscii("  I GOTCHA!  HAHAHAHAH!!!  "));
  }
  services.drawCircle(250, 100, 41.0f);
  ScreenModel screen{80, 25};
  screen.apply(canvas.render(adapter.snapshot(), {80, 25}));
  // The letters are text; the spaces between them show the newest circle where it crosses.
  const std::string_view banner = "  I GOTCHA!  HAHAHAHAH!!!  ";
  for (std::size_t i = 0; i < banner.size(); ++i) {
    if (banner[i] != ' ') {
      EXPECT_EQ(screen.at(11, 24 + static_cast<int>(i)).symbol, static_cast<char32_t>(banner[i]));
    }
  }
  const std::string above = screen.rowText(10);
  EXPECT_TRUE(hasBraille(above)) << above;
  EXPECT_EQ(screen.at(11, 26).foreground, 0xFFFFFFu);
}

TEST(TerminalColors, DepthFollowsTheEnvironment) {
  EXPECT_EQ(colorDepthFromEnvironment("", "truecolor", "xterm"), ColorDepth::kTrueColor);
  EXPECT_EQ(colorDepthFromEnvironment("", "24bit", ""), ColorDepth::kTrueColor);
  EXPECT_EQ(colorDepthFromEnvironment("", "", "xterm-256color"), ColorDepth::k256);
  EXPECT_EQ(colorDepthFromEnvironment("", "", "linux"), ColorDepth::k16);
  // NO_COLOR set to anything wins; set but empty it does not count.
  EXPECT_EQ(colorDepthFromEnvironment("1", "truecolor", "xterm-256color"), ColorDepth::kNoColor);
}

TEST(TerminalColors, CgaOrderIsRemappedToAnsiOrder) {
  // CGA: black blue green cyan red magenta brown grey; ANSI: black red green yellow blue
  // magenta cyan white.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int color = 0; color < 16; ++color) {
    EXPECT_EQ(ansiOfCga(color), expected[color]) << color;
  }
  std::string sgr;
  appendSgrColor(sgr, ColorDepth::k16, 1, false);
  appendSgrColor(sgr, ColorDepth::k16, 14, true);
  EXPECT_EQ(sgr, "34103");
}

// What the terminal answers raises the depth the environment gives, never past what the
// environment settles (NO_COLOR, a COLORTERM of 24-bit).
TEST(TerminalColors, RepliesRaiseTheDepthTheEnvironmentLeavesOpen) {
  const ColorReplies direct{true, 0, {}};
  const ColorReplies only256{false, 256, {}};
  const ColorReplies silent{};
  EXPECT_EQ(colorDepthFromReplies(ColorDepth::k16, direct), ColorDepth::kTrueColor);
  EXPECT_EQ(colorDepthFromReplies(ColorDepth::k256, direct), ColorDepth::kTrueColor);
  EXPECT_EQ(colorDepthFromReplies(ColorDepth::k16, only256), ColorDepth::k256);
  EXPECT_EQ(colorDepthFromReplies(ColorDepth::k16, silent), ColorDepth::k16);
  EXPECT_EQ(colorDepthFromReplies(ColorDepth::k16, ColorReplies{false, 8, {}}), ColorDepth::k16);
  EXPECT_EQ(colorDepthFromReplies(ColorDepth::kNoColor, direct), ColorDepth::kNoColor);
  for (const char* kept :
       {"0;38;2;1;2;3", "0;38:2::1:2:3", "38:2:0:1:2:3", "1;38;2;1;2;3;48;5;4"}) {
    EXPECT_TRUE(penHoldsDirectColor(kept)) << kept;
  }
  for (const char* lost : {"0", "0;38;5;16", "0;38;2;0;0;0", "38;2;1;2", ""}) {
    EXPECT_FALSE(penHoldsDirectColor(lost)) << lost;
  }
}

// In 16 colours each CGA colour takes the nearest of the terminal's own: on xterm's palette
// brown is its red, light grey its grey 8; a palette told in part keeps the usual map.
TEST(TerminalColors, SixteenColoursComeFromTheTerminalsOwnPalette) {
  std::array<std::optional<std::uint32_t>, 16> xterm = {
      0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
      0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  const AnsiMap map = ansiMapOfPalette(xterm);
  EXPECT_EQ(map, (AnsiMap{0, 4, 2, 6, 1, 5, 1, 8, 8, 12, 10, 14, 9, 13, 11, 15}));
  xterm[9].reset();
  EXPECT_EQ(ansiMapOfPalette(xterm), standardAnsiMap());
}

// Where the palette shows a cell's two colours as one of its own (CGA red and brown are both
// xterm's red), that cell takes the usual map, and the next cell its own again.
TEST(TerminalColors, ACellWhoseTwoColoursTheTerminalShowsAsOneKeepsThemApart) {
  AnsiMap map = standardAnsiMap();
  map[6] = 1;  // brown as red
  TerminalCanvas canvas{cp437Font(), ColorDepth::k16};
  canvas.setColors(ColorDepth::k16, map);
  CgaAdapter adapter;
  adapter.setMode(3);
  {
    CgaAdapter::Edit edit(adapter);
    edit.setCell(0, 0, TextCell{'A', 0x64});  // red on brown
    edit.setCell(0, 1, TextCell{'B', 0x24});  // red on green
  }
  const std::string bytes = canvas.render(adapter.snapshot(), TerminalSize{80, 25});
  EXPECT_NE(bytes.find("31;43mA"), std::string::npos) << bytes.substr(0, 200);
  EXPECT_NE(bytes.find("31;42mB"), std::string::npos) << bytes.substr(0, 200);
}

TEST(TerminalColors, Nearest256KeepsGreysAndPrimaries) {
  EXPECT_EQ(nearest256(0), 16);    // black in the cube
  EXPECT_EQ(nearest256(15), 231);  // white
  EXPECT_EQ(nearest256(4), 124);   // AA0000 -> 175,0,0
}

}  // namespace
}  // namespace zanfly
