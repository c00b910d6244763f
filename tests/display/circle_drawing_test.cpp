// drawCircle: the exact outline of the integer algorithm, its clipping, the vertical radius
// from the stored aspect ratio, the degenerate and oversized radii, and the text-mode refusal.
#include <gtest/gtest.h>

#include "display_fixture.hpp"

namespace zanfly::testing {
namespace {

class CircleDrawing : public DisplayTest {
 protected:
  CircleDrawing() { display_.setScreenMode(2); }
};

TEST_F(CircleDrawing, RadiusTenAroundTheProgramsCentreSetsExactlyTheFortyFourOutlinePixels) {
  PixelSet expected;
  for (int x = 246; x <= 254; ++x) {
    expected.insert({x, 96});
    expected.insert({x, 104});
  }
  for (int y : {97, 103}) {
    for (int x : {243, 244, 245, 255, 256, 257}) {
      expected.insert({x, y});
    }
  }
  for (int y : {98, 102}) {
    for (int x : {241, 242, 258, 259}) {
      expected.insert({x, y});
    }
  }
  for (int y : {99, 100, 101}) {
    expected.insert({240, y});
    expected.insert({260, y});
  }
  ASSERT_EQ(expected.size(), 44U);

  display_.drawCircle(250, 100, 10.0F);

  EXPECT_EQ(litPixels(adapter_), expected);
  EXPECT_EQ(adapter_.pixel(250, 96), 1);  // the default drawing colour of the mode
  EXPECT_EQ(state().lastPoint, (PixelPoint{250, 100}));
}

TEST_F(CircleDrawing, RadiusThreeHundredSetsOnlyTheFourHundredThirtyOneOnScreenPixels) {
  EXPECT_EQ(errorRaisedBy([&] { display_.drawCircle(250, 100, 300.0F); }), -1);
  const PixelSet lit = litPixels(adapter_);
  EXPECT_EQ(lit.size(), 431U);
  // The outline reaches x = 550 on the right (on screen) and x = -50 on the left (off it).
  EXPECT_TRUE(lit.contains({550, 100}));
  EXPECT_FALSE(lit.contains({0, 100}));
}

struct VerticalRadiusCase {
  float radius;
  int vertical_radius;
};

void PrintTo(const VerticalRadiusCase& c, std::ostream* os) {
  *os << "radius " << c.radius << " -> " << c.vertical_radius;
}

class VerticalRadius : public CircleDrawing,
                       public ::testing::WithParamInterface<VerticalRadiusCase> {};

// Centred low on the screen so that even the tallest outline's top lies on it.
TEST_P(VerticalRadius, FollowsTheStoredAspectWithHalfwayCasesGoingUp) {
  const VerticalRadiusCase c = GetParam();
  display_.drawCircle(320, 180, c.radius);
  int top = -1;
  for (int y = 0; y < 200 && top < 0; ++y) {
    if (adapter_.pixel(320, y) != 0) {
      top = y;
    }
  }
  EXPECT_EQ(180 - top, c.vertical_radius);
}

INSTANTIATE_TEST_SUITE_P(ProgramRadii, VerticalRadius,
                         ::testing::Values(VerticalRadiusCase{11.0F, 5},
                                           VerticalRadiusCase{18.0F, 8},
                                           VerticalRadiusCase{30.0F, 13},
                                           VerticalRadiusCase{300.0F, 125}));

TEST_F(CircleDrawing, RadiusZeroAndOneSetTheFourNeighboursOfTheCentreOnly) {
  const PixelSet neighbours{{249, 100}, {251, 100}, {250, 99}, {250, 101}};
  for (float radius : {0.0F, 1.0F}) {
    display_.clearScreen();
    display_.drawCircle(250, 100, radius);
    EXPECT_EQ(litPixels(adapter_), neighbours) << "radius " << radius;
  }
}

TEST_F(CircleDrawing, TextModeRefusesWithErrorFiveAndKeepsLastPoint) {
  CgaAdapter text_adapter;
  DisplayServices text_display(text_adapter);
  text_display.initDisplay();
  text_display.stateForTests().lastPoint = PixelPoint{17, 23};
  EXPECT_EQ(errorRaisedBy([&] { text_display.drawCircle(250, 100, 10.0F); }), kErrorIllegalCall);
  EXPECT_EQ(text_display.state().lastPoint, (PixelPoint{17, 23}));
}

TEST_F(CircleDrawing, RadiusAboveSixThousandFiveHundredFiftyThreeDrawsNothingAndRaisesNothing) {
  // Centred far to the left so that the outline's rightmost point lands on the screen at x 553.
  display_.drawCircle(-6000, 100, 6553.0F);
  EXPECT_TRUE(litPixels(adapter_).contains({553, 100}));

  display_.clearScreen();
  EXPECT_EQ(errorRaisedBy([&] { display_.drawCircle(-6001, 100, 6554.0F); }), -1);
  EXPECT_TRUE(litPixels(adapter_).empty());
  EXPECT_EQ(state().lastPoint, (PixelPoint{-6001, 100}));

  for (float radius : {-10.0F, 40000.0F}) {
    display_.drawCircle(250, 100, radius);
    EXPECT_TRUE(litPixels(adapter_).empty()) << "radius " << radius;
  }
}

TEST_F(CircleDrawing, CentreOffTheScreenDrawsOnlyWhatFallsOnItWithoutError) {
  EXPECT_EQ(errorRaisedBy([&] { display_.drawCircle(-100, -100, 20.0F); }), -1);
  EXPECT_TRUE(litPixels(adapter_).empty());
  display_.drawCircle(-5, 100, 10.0F);
  for (const auto& [x, y] : litPixels(adapter_)) {
    EXPECT_GE(x, 0);
    EXPECT_LE(x, 5);
    EXPECT_GE(y, 96);
    EXPECT_LE(y, 104);
  }
}

}  // namespace
}  // namespace zanfly::testing
