// The process start in its order: the environment switches, initDisplay, the sequence, and the
// exit. Steps without a Linux counterpart (interrupt handlers, the DOS version and memory
// checks with their refusals) have nothing to do here.
#include "process/process_start.hpp"

#include "display/display_services.hpp"
#include "prank/prank_sequence.hpp"
#include "process/command_execution.hpp"
#include "process/environment_switches.hpp"
#include "process/process_services.hpp"
#include "process/service_table.hpp"
#include "sound/tone_output.hpp"

namespace zanfly {

ProcessOutcome runProcess(ProcessMachine& machine) {
  DisplayServices display(machine.adapter);
  ToneOutput tones(machine.clock, machine.speaker, machine.forecast);
  ProcessServices process(display, tones);
  CommandExecution commands(machine.environment, display, tones, process.floatUnit(),
                            machine.loader);
  ServiceTable table(
      ServiceParts{display, tones, machine.keyboard, machine.clock, process, commands});

  ProcessState& state = process.state();
  readEnvironmentSwitches(machine.environment, state);
  state.systemVersion = machine.loader != nullptr ? machine.loader->dosVersion() : 3;
  // The host's floating point serves as the coprocessor either way; the switch only says so.
  state.coprocessorPresent = state.switch87.value_or(true);

  display.initDisplay();
  try {
    runPrankSequence(table, process.floatUnit());
  } catch (const ProgramEnded&) {
  } catch (const RunTimeError& error) {
    process.reportError(error, table.callInProgress());
  }
  return ProcessOutcome{state.exitStatus, state};
}

}  // namespace zanfly
