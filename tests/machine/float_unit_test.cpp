// The coprocessor's rounding rule as the services use it directly: an exact half goes to the
// even neighbour whatever the host's rounding mode, and no floating-point flag is raised.
#include "machine/float_unit.hpp"

#include <gtest/gtest.h>

#include <cfenv>

namespace zanfly {
namespace {

#ifdef FE_INEXACT
constexpr int kFlagsOtherThanInexact = FE_ALL_EXCEPT & ~FE_INEXACT;
#else
constexpr int kFlagsOtherThanInexact = FE_ALL_EXCEPT;  // a host without exception flags
#endif

struct RoundCase {
  double value;
  double rounded;
};

TEST(FloatUnit, RoundHalfToEvenTakesTheNearestWholeNumberAndTheEvenOneOfTwo) {
  const RoundCase cases[] = {
      {0.0, 0.0},
      {0.5, 0.0},
      {1.5, 2.0},
      {2.5, 2.0},
      {2.4999, 2.0},
      {2.5001, 3.0},
      {-0.5, -0.0},
      {-1.5, -2.0},
      {-2.5, -2.0},
      {-2.6, -3.0},
      {32767.5, 32768.0},
      {-32768.5, -32768.0},
      {4294967295.5, 4294967296.0},
      {1e300, 1e300},
  };
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    if (std::fesetround(mode) != 0) {
      ASSERT_NE(mode, FE_TONEAREST);  // WebAssembly rounds to nearest only
      continue;
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    for (const RoundCase& c : cases) {
      EXPECT_EQ(roundHalfToEven(c.value), c.rounded) << c.value << " in rounding mode " << mode;
    }
    EXPECT_EQ(std::fetestexcept(kFlagsOtherThanInexact), 0) << "rounding mode " << mode;
  }
  std::fesetround(FE_TONEAREST);
}

}  // namespace
}  // namespace zanfly
