// The run-time error numbers that the program's runtime reports, whether a service raised the
// error or the numeric coprocessor signalled a fault: one list for both, so that a fault reports
// the same number as the service error of the same kind.
#pragma once

#include <cstdint>

namespace zanfly {

inline constexpr std::uint8_t kErrorIllegalCall = 5;  // a refused argument or situation
inline constexpr std::uint8_t kErrorOverflow = 6;
inline constexpr std::uint8_t kErrorOutOfMemory = 7;
inline constexpr std::uint8_t kErrorDivisionByZero = 11;
inline constexpr std::uint8_t kErrorOutOfStringSpace = 14;

}  // namespace zanfly
