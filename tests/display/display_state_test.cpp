// The display state's own steps: initDisplay from what the adapter shows at start-up, the mode
// values setupMode loads, switchAdapterMode's no-op and failure, restoreStartupDisplay, and the
// colours the process sets at program start and for the error report.
#include <gtest/gtest.h>

#include <bit>

#include "display_fixture.hpp"

namespace zanfly::testing {
namespace {

TEST(InitDisplay, TakesModeAndCursorFromTheAdapterAndLeavesTheScreen) {
  CgaAdapter adapter(AdapterKind::Color, 3, CellPosition{4, 9});
  {
    CgaAdapter::Edit edit(adapter);
    edit.setCell(0, 0, TextCell{'C', 0x1F});
  }
  DisplayServices display(adapter);
  display.initDisplay();
  const DisplayState& s = display.state();
  EXPECT_EQ(s.startupMode, 3);
  EXPECT_EQ(s.adapterMode, 3);
  EXPECT_EQ(s.cursorRow, 5);
  EXPECT_EQ(s.cursorColumn, 10);
  EXPECT_EQ(s.textAttribute, 7);
  EXPECT_EQ(s.textColor, 0);
  EXPECT_EQ(s.drawColor, 0);
  EXPECT_EQ(s.columns, 80);
  EXPECT_FALSE(s.graphics);
  EXPECT_EQ(adapter.cell(0, 0), (TextCell{'C', 0x1F}));
  EXPECT_TRUE(adapter.cursorHidden());
}

TEST(InitDisplay, CursorOnTheBottomRowScrollsTheWindowOnce) {
  CgaAdapter adapter(AdapterKind::Color, 3, CellPosition{24, 30});
  {
    CgaAdapter::Edit edit(adapter);
    edit.setCell(1, 0, TextCell{'2', 7});
    edit.setCell(24, 0, TextCell{'B', 7});
  }
  DisplayServices display(adapter);
  display.initDisplay();
  EXPECT_EQ(display.state().cursorRow, 24);
  EXPECT_EQ(display.state().cursorColumn, 1);
  EXPECT_EQ(adapter.cell(0, 0).character, '2');
  EXPECT_EQ(adapter.cell(24, 0).character, 'B');
}

struct ShapeCase {
  AdapterKind kind;
  CursorShape found;
  StartupCursorShape recorded;
};

TEST(InitDisplay, RecordsTheStartupCursorShapeWithItsTwoCorrections) {
  const ShapeCase cases[] = {
      {AdapterKind::Color, {6, 7}, {{6, 7}, false}},
      {AdapterKind::Monochrome, {6, 7}, {{11, 12}, false}},
      {AdapterKind::Monochrome, {11, 12}, {{11, 12}, false}},
      {AdapterKind::Color, {0, 103}, {{6, 7}, false}},
      {AdapterKind::Color, {0, 7}, {{0, 7}, false}},
  };
  for (const ShapeCase& c : cases) {
    CgaAdapter adapter(c.kind, std::nullopt, CellPosition{}, c.found);
    DisplayServices display(adapter);
    display.initDisplay();
    EXPECT_EQ(display.state().startupCursorShape, c.recorded)
        << int{c.found.first_line} << "-" << int{c.found.last_line};
  }
}

TEST(SetupMode, LoadsTheValuesOfMode6AndMode4) {
  CgaAdapter adapter;
  DisplayServices display(adapter);
  display.initDisplay();
  const DisplayState& s = display.state();

  ASSERT_TRUE(display.switchAdapterMode(6));
  display.setupMode();
  EXPECT_TRUE(s.graphics);
  EXPECT_EQ(s.columns, 80);
  EXPECT_EQ(s.rows, 25);
  EXPECT_EQ(s.pixelWidth, 640);
  EXPECT_EQ(s.pixelHeight, 200);
  EXPECT_EQ(s.maxColor, 1);
  EXPECT_EQ(s.textColor, 1);
  EXPECT_EQ(s.drawColor, 1);
  EXPECT_EQ(s.clipRect, (ClipRect{0, 639, 0, 199}));
  EXPECT_EQ(s.origin, (PixelPoint{0, 0}));
  EXPECT_EQ(s.lastPoint, (PixelPoint{320, 100}));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(s.aspect), 0x3ED55556U);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(s.aspectInverse), 0x4019999AU);

  ASSERT_TRUE(display.switchAdapterMode(4));
  display.setupMode();
  EXPECT_EQ(s.columns, 40);
  EXPECT_EQ(s.pixelWidth, 320);
  EXPECT_EQ(s.pixelHeight, 200);
  EXPECT_EQ(s.maxColor, 3);
  EXPECT_EQ(s.textColor, 3);
  EXPECT_EQ(s.drawColor, 3);
  EXPECT_EQ(s.lastPoint, (PixelPoint{160, 100}));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(s.aspect), 0x3F555555U);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(s.aspectInverse), 0x3F99999AU);

  ASSERT_TRUE(display.switchAdapterMode(3));
  display.setupMode();
  EXPECT_FALSE(s.graphics);
  EXPECT_EQ(s.maxColor, 15);
  EXPECT_EQ(s.pixelWidth, 0);
  EXPECT_EQ(s.aspect, 0.0F);
}

TEST(SwitchAdapterMode, TheModeInForceChangesNothing) {
  CgaAdapter adapter;
  DisplayServices display(adapter);
  display.initDisplay();
  display.locate(5, 6);
  display.printString(ByteString::fromAscii("stay"));
  display.stateForTests().textAttribute = 0x4E;
  const std::uint64_t changes = adapter.changeCounter();
  EXPECT_TRUE(display.switchAdapterMode(3));
  EXPECT_EQ(adapter.changeCounter(), changes);
  EXPECT_EQ(adapter.cell(4, 5).character, 's');
  EXPECT_EQ(display.state().textAttribute, 0x4E);
  EXPECT_EQ(display.state().cursorColumn, 10);
}

TEST(SwitchAdapterMode, FailsWithoutChangeWhenTheAdapterCannotShowTheMode) {
  CgaAdapter adapter(AdapterKind::Monochrome);
  DisplayServices display(adapter);
  display.initDisplay();
  display.locate(5, 6);
  EXPECT_FALSE(display.switchAdapterMode(6));
  EXPECT_EQ(display.state().adapterMode, 7);
  EXPECT_EQ(display.state().cursorRow, 5);
  EXPECT_EQ(adapter.mode(), 7);
}

TEST(SwitchAdapterMode, ClearsResetsColoursAndHomesTheCursor) {
  CgaAdapter adapter;
  DisplayServices display(adapter);
  display.initDisplay();
  display.setColor(1, 2, 3);
  display.locate(9, 9);
  display.printString(ByteString::fromAscii("gone"));
  ASSERT_TRUE(display.switchAdapterMode(1));
  EXPECT_EQ(adapter.cell(8, 8), (TextCell{' ', 7}));
  EXPECT_EQ(adapter.colors(), ColorState{});
  EXPECT_EQ(display.state().textAttribute, 7);
  EXPECT_EQ(display.state().cursorRow, 1);
  EXPECT_EQ(display.state().cursorColumn, 1);
}

TEST(RestoreStartupDisplay, AfterMode4SwitchesBackToAClearedScreenWithTheCursorVisible) {
  CgaAdapter adapter(AdapterKind::Color, 3, CellPosition{2, 2}, CursorShape{5, 7});
  DisplayServices display(adapter);
  display.initDisplay();
  display.setScreenMode(2);
  display.setWidth(40);
  display.printString(ByteString::fromAscii("reveal"));
  display.restoreStartupDisplay();
  EXPECT_EQ(display.state().adapterMode, 3);
  EXPECT_EQ(adapter.mode(), 3);
  EXPECT_EQ(adapter.cell(0, 0), (TextCell{' ', 7}));
  EXPECT_FALSE(adapter.cursorHidden());
  EXPECT_EQ(adapter.cursorPosition(), (CellPosition{0, 0}));
  EXPECT_EQ(adapter.cursorShape(), (CursorShape{5, 7}));
}

TEST(RestoreStartupDisplay, InTheStartupModePutsTheCursorAtTheTextCursor) {
  CgaAdapter adapter;
  DisplayServices display(adapter);
  display.initDisplay();
  display.locate(7, 3);
  display.printString(ByteString::fromAscii("ab"));
  display.restoreStartupDisplay();
  EXPECT_EQ(adapter.cursorPosition(), (CellPosition{6, 4}));
  EXPECT_FALSE(adapter.cursorHidden());
  EXPECT_EQ(adapter.cell(6, 2).character, 'a');  // the screen stays
}

TEST(ErrorReportColors, AreLightGreyTextAndInAGraphicsModeItsHighestColour) {
  CgaAdapter adapter;
  DisplayServices display(adapter);
  display.initDisplay();
  display.setColor(2, 6, std::nullopt);
  display.useErrorReportColors();
  EXPECT_EQ(display.state().textAttribute, 7);
  EXPECT_EQ(display.state().textColor, 0) << "a text mode keeps its text colour";

  display.setScreenMode(2);
  display.stateForTests().textAttribute = 0x1E;
  display.useErrorReportColors();
  EXPECT_EQ(display.state().textAttribute, 7);
  EXPECT_EQ(display.state().textColor, 255);
  EXPECT_EQ(display.state().drawColor, 1) << "the drawing colour stays";
}

TEST(ChosenColors, ClearingLeavesNoTextOrDrawingColour) {
  CgaAdapter adapter(AdapterKind::Color, 6);
  DisplayServices display(adapter);
  display.initDisplay();
  display.setupMode();
  ASSERT_EQ(display.state().textColor, 1);
  display.clearChosenColors();
  EXPECT_EQ(display.state().textColor, 0);
  EXPECT_EQ(display.state().drawColor, 0);
  EXPECT_EQ(display.state().maxColor, 1);
}

}  // namespace
}  // namespace zanfly::testing
