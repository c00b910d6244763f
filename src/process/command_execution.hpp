// Running a command line through the command interpreter that the environment's COMSPEC entry
// names: the search for the entry, the command tail, handing the machine to the interpreter and
// taking it back, and the tables that turn a failed start into a run-time error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/display_services.hpp"
#include "machine/float_unit.hpp"
#include "machine/program_loader.hpp"
#include "process/command_tail.hpp"  // buildCommandTail
#include "runtime/byte_string.hpp"
#include "sound/tone_output.hpp"

namespace zanfly {

// The interpreter path of the first entry whose first seven bytes are "COMSPEC" and whose
// eighth is "=", a space or the entry's end; spaces after it are skipped. Empty when none.
std::optional<std::string> findInterpreterPath(std::span<const std::string> environment);

// The run-time error for a failed start, from the platform's error code: DOS before version 3
// gives the start's own code (19 and above count as 19); later versions the extended code
// (above 33 → 75, 32 and 33 → 70, the rest through the table).
std::uint8_t runTimeErrorOfPlatformCode(std::uint16_t code, std::uint8_t dosVersion);
// The run-time error for a critical device error code 0 to 15.
std::uint8_t runTimeErrorOfDeviceError(std::uint8_t code);

class CommandExecution {
 public:
  // `loader` may be null: then no program can be started (as when the file cannot be found).
  CommandExecution(std::span<const std::string> environment, DisplayServices& display,
                   ToneOutput& tones, FloatUnit& floatUnit, ProgramLoader* loader)
      : environment_(environment),
        display_(display),
        tones_(tones),
        floatUnit_(floatUnit),
        loader_(loader) {}

  // Runs `command` through the interpreter and returns when it has ended. Raises error 5 when
  // the environment names no interpreter, and the tables' error when it cannot be started or
  // a device error was recorded, always after the machine has been taken back.
  void runCommand(ByteString command);

 private:
  std::span<const std::string> environment_;
  DisplayServices& display_;
  ToneOutput& tones_;
  FloatUnit& floatUnit_;
  ProgramLoader* loader_;
};

}  // namespace zanfly
