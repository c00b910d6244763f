// setScreenMode, setWidth, setColor and clearScreen: one table of cases, each an action on a
// freshly started 80x25 colour text screen and what must hold afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "display_fixture.hpp"

namespace zanfly::testing {
namespace {

struct ModeCase {
  const char* name;
  std::function<void(DisplayServices&)> prepare;  // not expected to raise
  std::function<void(DisplayServices&)> act;
  std::optional<std::uint8_t> error;  // the error the action raises; empty for none
  std::function<void(const DisplayServices&, const CgaAdapter&)> check;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class ScreenModes : public DisplayTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ScreenModes, ActionLeavesTheScreenAndStateAsItShould) {
  const ModeCase& c = GetParam();
  if (c.prepare) {
    c.prepare(display_);
  }
  EXPECT_EQ(raisedError([&] { c.act(display_); }), c.error);
  c.check(display_, adapter_);
}

void toMode6(DisplayServices& d) {
  d.setScreenMode(2);
}
void toMode4(DisplayServices& d) {
  d.setScreenMode(2);
  d.setWidth(40);
}

bool allPixelsZero(const CgaAdapter& a) {
  const AdapterSnapshot s = a.snapshot();
  for (std::uint8_t p : s.pixels) {
    if (p != 0) {
      return false;
    }
  }
  return !s.pixels.empty();
}

// Circles and text in mode 6, the cursor left at row 3, column 8 and a changed attribute.
void drawScene(DisplayServices& d) {
  d.setScreenMode(2);
  d.drawCircle(250, 100, 50.0F);
  d.drawCircle(250, 100, 280.0F);
  d.locate(3, 4);
  d.printString(ByteString::fromAscii("kept"));
  d.stateForTests().textAttribute = 0x1E;
  d.stateForTests().drawColor = 0;
}

std::vector<std::uint8_t> pixelsOfScene() {
  CgaAdapter adapter;
  DisplayServices display(adapter);
  display.initDisplay();
  drawScene(display);
  return adapter.snapshot().pixels;
}

const ModeCase kCases[] = {
    {"ScreenMode2FromText80IsBlackWithFreshGraphicsState",
     [](DisplayServices& d) {
       d.locate(10, 10);
       d.printString(ByteString::fromAscii("old"));
       d.setColor(14, 1, std::nullopt);
     },
     toMode6, std::nullopt,
     [](const DisplayServices& d, const CgaAdapter& a) {
       const DisplayState& s = d.state();
       EXPECT_EQ(s.adapterMode, 6);
       EXPECT_TRUE(allPixelsZero(a));
       EXPECT_EQ(s.cursorRow, 1);
       EXPECT_EQ(s.cursorColumn, 1);
       EXPECT_EQ(s.textAttribute, 7);
       EXPECT_EQ(s.columns, 80);
       EXPECT_EQ(s.rows, 25);
       EXPECT_EQ(s.lastPoint, (PixelPoint{320, 100}));
       EXPECT_EQ(s.drawColor, 1);
       EXPECT_EQ(s.textColor, 1);
       EXPECT_TRUE(a.cursorHidden());
     }},
    {"ScreenMode2TwiceKeepsEveryPixelAndTheCursor", drawScene, toMode6, std::nullopt,
     [](const DisplayServices& d, const CgaAdapter& a) {
       const DisplayState& s = d.state();
       EXPECT_EQ(a.snapshot().pixels, pixelsOfScene());
       EXPECT_EQ(a.pixel(300, 100), 1);  // the circle's rightmost point
       EXPECT_EQ(s.cursorRow, 3);
       EXPECT_EQ(s.cursorColumn, 8);
       EXPECT_EQ(s.textAttribute, 0x1E);
       EXPECT_EQ(s.drawColor, 1);
     }},
    {"ScreenModeOtherThan2IsRefused", nullptr, [](DisplayServices& d) { d.setScreenMode(1); },
     kErrorIllegalCall,
     [](const DisplayServices& d, const CgaAdapter& a) {
       EXPECT_EQ(d.state().adapterMode, 3);
       EXPECT_EQ(a.mode(), 3);
     }},
    {"Width40FromMode6GivesMode4", toMode6, [](DisplayServices& d) { d.setWidth(40); },
     std::nullopt,
     [](const DisplayServices& d, const CgaAdapter& a) {
       const DisplayState& s = d.state();
       EXPECT_EQ(s.adapterMode, 4);
       EXPECT_EQ(s.columns, 40);
       EXPECT_EQ(s.rows, 25);
       EXPECT_EQ(s.pixelWidth, 320);
       EXPECT_EQ(s.pixelHeight, 200);
       EXPECT_EQ(s.cursorRow, 1);
       EXPECT_EQ(s.cursorColumn, 1);
       EXPECT_EQ(s.textColor, 3);
       EXPECT_EQ(s.drawColor, 3);
       EXPECT_EQ(s.lastPoint, (PixelPoint{160, 100}));
       EXPECT_TRUE(allPixelsZero(a));
       EXPECT_EQ(a.colors(), (ColorState{0, 0, 1, true}));
     }},
    {"Width80InMode6DoesNothing",
     [](DisplayServices& d) {
       d.setScreenMode(2);
       d.drawCircle(250, 100, 10.0F);
     },
     [](DisplayServices& d) { d.setWidth(80); }, std::nullopt,
     [](const DisplayServices& d, const CgaAdapter& a) {
       EXPECT_EQ(d.state().adapterMode, 6);
       EXPECT_EQ(litPixels(a).size(), 44U);
     }},
    {"Width60IsRefused", toMode6, [](DisplayServices& d) { d.setWidth(60); }, kErrorIllegalCall,
     [](const DisplayServices& d, const CgaAdapter&) { EXPECT_EQ(d.state().adapterMode, 6); }},
    {"Width40FromText80GivesText40", nullptr, [](DisplayServices& d) { d.setWidth(40); },
     std::nullopt,
     [](const DisplayServices& d, const CgaAdapter& a) {
       EXPECT_EQ(d.state().adapterMode, 1);
       EXPECT_EQ(a.mode(), 1);
       EXPECT_EQ(d.state().columns, 40);
     }},
    {"TextForegroundAbove15Blinks", nullptr,
     [](DisplayServices& d) { d.setColor(18, std::nullopt, std::nullopt); }, std::nullopt,
     [](const DisplayServices& d, const CgaAdapter&) { EXPECT_EQ(d.state().textAttribute, 0x82); }},
    {"TextColours2On6Give62Hex", nullptr,
     [](DisplayServices& d) { d.setColor(2, 6, std::nullopt); }, std::nullopt,
     [](const DisplayServices& d, const CgaAdapter& a) {
       EXPECT_EQ(d.state().textAttribute, 0x62);
       EXPECT_EQ(a.cell(0, 0), (TextCell{' ', 7}));  // nothing on the screen changes
     }},
    {"TextBackgroundsAbove7WrapAndKeepForegroundAndBlink",
     [](DisplayServices& d) { d.setColor(20, std::nullopt, std::nullopt); },
     [](DisplayServices& d) { d.setColor(std::nullopt, 9, std::nullopt); }, std::nullopt,
     [](const DisplayServices& d, const CgaAdapter&) { EXPECT_EQ(d.state().textAttribute, 0x94); }},
    {"TextForeground32IsRefused", nullptr,
     [](DisplayServices& d) { d.setColor(32, std::nullopt, std::nullopt); }, kErrorIllegalCall,
     [](const DisplayServices& d, const CgaAdapter&) { EXPECT_EQ(d.state().textAttribute, 7); }},
    {"TextBackground16IsRefusedAfterTheForegroundTookEffect", nullptr,
     [](DisplayServices& d) { d.setColor(4, 16, std::nullopt); }, kErrorIllegalCall,
     [](const DisplayServices& d, const CgaAdapter&) { EXPECT_EQ(d.state().textAttribute, 4); }},
    {"TextThirdArgumentSetsTheBorder", nullptr,
     [](DisplayServices& d) { d.setColor(std::nullopt, std::nullopt, 9); }, std::nullopt,
     [](const DisplayServices&, const CgaAdapter& a) {
       EXPECT_EQ(a.colors().border, 9);
       EXPECT_EQ(a.snapshot().borderColor(), 9);
     }},
    {"TextBorder16IsRefused", nullptr,
     [](DisplayServices& d) { d.setColor(std::nullopt, std::nullopt, 16); }, kErrorIllegalCall,
     [](const DisplayServices&, const CgaAdapter& a) { EXPECT_EQ(a.colors().border, 0); }},
    {"Mode4Colours2And6GiveGreenBackgroundPalette0", toMode4,
     [](DisplayServices& d) { d.setColor(2, 6, std::nullopt); }, std::nullopt,
     [](const DisplayServices& d, const CgaAdapter& a) {
       EXPECT_EQ(a.colors(), (ColorState{0, 2, 0, false}));
       EXPECT_EQ(d.state().drawColor, 3);
       EXPECT_EQ(d.state().textColor, 3);
       EXPECT_EQ(a.picture().rgbAt(0, 0), 0x00AA00U);  // pixel value 0 shows green
       EXPECT_EQ(a.snapshot().borderColor(), 2);
     }},
    {"Mode4ThirdArgumentSetsTextColor", toMode4,
     [](DisplayServices& d) { d.setColor(std::nullopt, std::nullopt, 6); }, std::nullopt,
     [](const DisplayServices& d, const CgaAdapter&) { EXPECT_EQ(d.state().textColor, 2); }},
    {"Mode6RefusesEverySetColor", toMode6,
     [](DisplayServices& d) { d.setColor(std::nullopt, std::nullopt, std::nullopt); },
     kErrorIllegalCall, [](const DisplayServices&, const CgaAdapter&) {}},
    {"ClearTextScreenUsesTheAttributeOnAll25Rows",
     [](DisplayServices& d) {
       d.locate(25, 80);
       d.writeText(ByteString::fromAscii("x"));
       d.setColor(2, 6, std::nullopt);
     },
     [](DisplayServices& d) { d.clearScreen(); }, std::nullopt,
     [](const DisplayServices& d, const CgaAdapter& a) {
       for (int row = 0; row < 25; ++row) {
         for (int column = 0; column < 80; ++column) {
           ASSERT_EQ(a.cell(row, column), (TextCell{' ', 0x62})) << row << "," << column;
         }
       }
       EXPECT_EQ(d.state().cursorRow, 1);
       EXPECT_EQ(d.state().cursorColumn, 1);
     }},
    {"ClearGraphicsScreenZeroesEveryPixel",
     [](DisplayServices& d) {
       d.setScreenMode(2);
       d.drawCircle(250, 100, 300.0F);
       d.drawCircle(250, 100, 30.0F);
       d.locate(20, 70);
       d.printString(ByteString::fromAscii("text"));
     },
     [](DisplayServices& d) { d.clearScreen(); }, std::nullopt,
     [](const DisplayServices& d, const CgaAdapter& a) {
       EXPECT_TRUE(allPixelsZero(a));
       EXPECT_EQ(d.state().cursorRow, 1);
       EXPECT_EQ(d.state().cursorColumn, 1);
       EXPECT_EQ(d.state().lastPoint, (PixelPoint{320, 100}));
       EXPECT_EQ(d.state().drawColor, 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScreenModes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModeCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(ScreenModesOnMonochrome, NeitherThe640ModeNorAWidthChangeCanBeShown) {
  CgaAdapter adapter(AdapterKind::Monochrome);
  DisplayServices display(adapter);
  display.initDisplay();
  EXPECT_EQ(raisedError([&] { display.setScreenMode(2); }), kErrorIllegalCall);
  EXPECT_EQ(raisedError([&] { display.setWidth(40); }), kErrorIllegalCall);
  EXPECT_EQ(display.state().adapterMode, 7);
  EXPECT_EQ(adapter.mode(), 7);
}

}  // namespace
}  // namespace zanfly::testing
