// The process start: what runs before the program's first step and after its last. It builds
// the services on the emulated machine, enters the program's sequence, and turns the two ways
// out (the end, a run-time error) into the report and the exit status.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/machine_clock.hpp"
#include "machine/program_loader.hpp"
#include "machine/speaker_forecast.hpp"
#include "machine/speaker_timeline.hpp"
#include "process/process_state.hpp"

namespace zanfly {

// The emulated PC and DOS under the process.
struct ProcessMachine {
  MachineClock& clock;
  CgaAdapter& adapter;
  KeyboardBuffer& keyboard;
  SpeakerTimeline& speaker;
  std::span<const std::string> environment;  // DOS's environment, entries "NAME=value"
  ProgramLoader* loader = nullptr;           // null: no program can be started
  SpeakerForecast* forecast = nullptr;       // null: nothing renders ahead of machine time
};

// What a run leaves behind, for the launcher and for tests.
struct ProcessOutcome {
  std::uint8_t exitStatus = 0;
  ProcessState state;  // as it stood at the exit
};

// Runs the process to its exit. A stop from outside (MachineStopped) passes through.
ProcessOutcome runProcess(ProcessMachine& machine);

}  // namespace zanfly
