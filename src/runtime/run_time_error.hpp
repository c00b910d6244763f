// The one way a service fails: raiseError with a run-time error number. It never returns; it
// unwinds to the process start, which reports the error and ends the program. Nothing in the
// program's sequence catches it.
#pragma once

#include <cstdint>

#include "machine/error_numbers.hpp"  // the numbers raised

namespace zanfly {

// The exception that carries a raised error to the process start. The process start adds the
// report location of the call in progress and any pending floating-point fault.
struct RunTimeError {
  std::uint8_t number = 0;  // 0 from checkPending: the pending fault supplies the number
};

[[noreturn]] inline void raiseError(std::uint8_t number) {
  throw RunTimeError{number};
}

}  // namespace zanfly
