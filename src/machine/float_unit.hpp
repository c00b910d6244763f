// The numeric coprocessor as the program sees it: the arithmetic of its steps under fixed
// settings (extended internal precision, round to nearest with ties to even), and the fault
// signal for invalid operation, division by zero and overflow. The host's own floating-point
// flags are tested whenever the signal is polled.
#pragma once

#include <cstdint>
#include <functional>

namespace zanfly {

// Numbers recorded for a fault, by kind.
inline constexpr std::uint16_t kFaultInvalidConversion = 6;
inline constexpr std::uint16_t kFaultInvalidDivision = 11;
inline constexpr std::uint16_t kFaultInvalidOther = 5;
inline constexpr std::uint16_t kFaultDivisionByZero = 11;
inline constexpr std::uint16_t kFaultOverflow = 6;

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
