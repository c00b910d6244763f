// The program's own logic: one fixed list of 35 steps with three backward jumps (to `restart`,
// `alarmPass` and `finalWait`), its two variables and its texts. Every effect goes through the
// service interface; the sequence itself only does arithmetic, comparisons and jumps.
#pragma once

#include "machine/float_unit.hpp"
#include "runtime/byte_string.hpp"
#include "runtime/service_interface.hpp"

namespace zanfly {

// The sequence's two variables, as the start-up leaves them.
struct PrankVariables {
  float radius = 0.0F;  // radius of the next circle; the tone frequency follows from it
  ByteString keyText;   // result of the latest key poll
};

// Runs the sequence from step 1. It leaves only through endProgram (ProgramEnded) or a run-time
// error (RunTimeError), both unwinding to the process start; it never returns normally.
[[noreturn]] void runPrankSequence(ServiceInterface& services, FloatUnit& floatUnit);

}  // namespace zanfly
