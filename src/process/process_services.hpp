// The frame around the program: initProgram, the pending-fault check, the run-time error report
// and the program's end. The process's own record (ProcessState) lives here, with the
// coprocessor whose faults it records.
#pragma once

#include <cstdint>

#include "display/display_services.hpp"
#include "machine/float_unit.hpp"
#include "process/process_state.hpp"
#include "runtime/byte_string.hpp"
#include "runtime/run_time_error.hpp"
#include "runtime/service_interface.hpp"
#include "sound/tone_output.hpp"

namespace zanfly {

// Errors numbered from here up record no location.
inline constexpr std::uint16_t kFirstErrorWithoutLocation = 241;

class ProcessServices {
 public:
  ProcessServices(DisplayServices& display, ToneOutput& tones);
  ProcessServices(const ProcessServices&) = delete;
  ProcessServices& operator=(const ProcessServices&) = delete;

  ProcessState& state() { return state_; }
  FloatUnit& floatUnit() { return floatUnit_; }

  // Clears the process state and the drawing colours, silences the tone output (waiting for a
  // clock tick) and loads the floating-point settings.
  void initProgram();
  // Returns when no fault is pending; otherwise raises it (run-time error 0: the fault gives
  // the number).
  void checkPending();
  // The second half of raiseError, run at the process start once the error has unwound there:
  // takes the pending fault (which outranks the raised number), records number and location,
  // writes the report and ends the program.
  void reportError(const RunTimeError& error, ReportLocation at);
  // Lets the queued tones sound, then restores the start-up display.
  void endProgram();

 private:
  // Fault recording: the first fault since the last take stays.
  void recordFault(std::uint16_t number);

  DisplayServices& display_;
  ToneOutput& tones_;
  ProcessState state_;
  FloatUnit floatUnit_;
};

}  // namespace zanfly
