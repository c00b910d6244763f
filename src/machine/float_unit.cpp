// The arithmetic under round-to-nearest, and the host flag test behind the fault signal.
#include "machine/float_unit.hpp"

#include <cfenv>
#include <cmath>

namespace zanfly {

void FloatUnit::loadSettings() {
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}

float FloatUnit::addToSingle(float value, long double addend) {
  const volatile long double sum = static_cast<long double>(value) + addend;
  return static_cast<float>(sum);
}

long double FloatUnit::addExtended(long double value, long double addend) {
  return value + addend;
}

std::int16_t FloatUnit::toInt16(long double value) {
  const long double rounded = std::nearbyint(value);  // ties to even under FE_TONEAREST
  if (!(rounded >= -32768.0L && rounded <= 32767.0L)) {
    // NaN, infinities and values outside the range: the coprocessor's "integer indefinite".
    std::feclearexcept(FE_INVALID);
    signal(kFaultInvalidConversion);
    return -32768;
  }
  return static_cast<std::int16_t>(rounded);
}

void FloatUnit::poll() {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised == 0) {
    return;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  if ((raised & FE_INVALID) != 0) {
    signal(kFaultInvalidOther);
  } else if ((raised & FE_DIVBYZERO) != 0) {
    signal(kFaultDivisionByZero);
  } else {
    signal(kFaultOverflow);
  }
}

}  // namespace zanfly
