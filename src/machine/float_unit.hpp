// The numeric coprocessor as the program sees it: the arithmetic of its steps under fixed
// settings (extended internal precision, round to nearest with ties to even), and the fault
// signal for invalid operation, division by zero and overflow. The host's own floating-point
// flags are tested whenever the signal is polled. Also the rounding rule itself, for the services
// that round a value of their own without going through the unit.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

#include "machine/error_numbers.hpp"

namespace zanfly {

// The run-time error recorded for a fault, by kind: an integer conversion out of range reports
// as an overflow, an invalid division as a division by zero, any other invalid operation as an
// illegal call.
inline constexpr std::uint16_t kFaultInvalidConversion = kErrorOverflow;
inline constexpr std::uint16_t kFaultInvalidDivision = kErrorDivisionByZero;
inline constexpr std::uint16_t kFaultInvalidOther = kErrorIllegalCall;
inline constexpr std::uint16_t kFaultDivisionByZero = kErrorDivisionByZero;
inline constexpr std::uint16_t kFaultOverflow = kErrorOverflow;

// The whole number nearest to `value`, an exact half going to the even neighbour: the unit's
// rounding, written out so that it holds whatever the host's rounding mode. `value` must be a
// finite number; then only quiet operations are used and no floating-point flag is raised.
inline double roundHalfToEven(double value) {
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
    whole += 1.0;
  }
  return whole;
}

class FloatUnit {
 public:
  // `on_fault` receives the number of each fault signalled (the process records the first).
  explicit FloatUnit(std::function<void(std::uint16_t number)> on_fault)
      : on_fault_(std::move(on_fault)) {}
  FloatUnit(const FloatUnit&) = delete;
  FloatUnit& operator=(const FloatUnit&) = delete;
  virtual ~FloatUnit() = default;

  // Loads the settings: rounding to nearest, no host flag raised.
  void loadSettings();

  // The sum, formed in extended precision and rounded to single when stored.
  virtual float addToSingle(float value, long double addend);
  // The sum in extended precision.
  virtual long double addExtended(long double value, long double addend);
  // Nearest 16-bit signed integer, an exact half to the even neighbour. A value out of range is
  // an invalid operation in a conversion: the fault is signalled and the result is -32768.
  virtual std::int16_t toInt16(long double value);

  // Waits for the operations in progress (here: none can be) and signals the faults that the
  // host's floating-point flags show, invalid operation looked at first, then division by zero,
  // then overflow; the flags are cleared.
  void poll();

 protected:
  void signal(std::uint16_t number) { on_fault_(number); }

 private:
  std::function<void(std::uint16_t)> on_fault_;
};

}  // namespace zanfly
