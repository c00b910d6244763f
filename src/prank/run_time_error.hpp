// The one way a service fails: raiseError with a run-time error number. It never returns; it
// unwinds to the process start, which reports the error and ends the program. Nothing in the
// program's sequence catches it.
#pragma once

#include <cstdint>

namespace zanfly {

// Run-time error numbers that the services raise.
inline constexpr std::uint8_t kErrorIllegalCall = 5;  // a refused argument or situation
inline constexpr std::uint8_t kErrorOverflow = 6;
inline constexpr std::uint8_t kErrorOutOfMemory = 7;
inline constexpr std::uint8_t kErrorDivisionByZero = 11;
inline constexpr std::uint8_t kErrorOutOfStringSpace = 14;

// The exception that carries a raised error to the process start. The process start adds the
// report location of the call in progress and any pending floating-point fault.
struct RunTimeError {
  std::uint8_t number = 0;  // 0 from checkPending: the pending fault supplies the number
};

[[noreturn]] inline void raiseError(std::uint8_t number) {
  throw RunTimeError{number};
}

}  // namespace zanfly
