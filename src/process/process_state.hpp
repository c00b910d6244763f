// The process's own record: the pending floating-point fault, the error being reported, the
// exit status, and what the start-up found out about the machine.
#pragma once

#include <cstdint>
#include <optional>

namespace zanfly {

// An environment switch of the start-up's hardware detection: on, off, or absent (detection
// decides).
using EnvironmentSwitch = std::optional<bool>;

struct ProcessState {
  std::uint16_t pendingFault = 0;   // 0, or the number of the first fault since last taken
  std::uint16_t errorNumber = 0;    // the run-time error being reported
  std::uint32_t errorLocation = 0;  // report location of the failing call; 0 while none
  std::uint8_t exitStatus = 0;      // nothing in the system changes it
  std::uint8_t systemVersion = 0;   // major version of the operating system
  bool coprocessorPresent = true;

  // The hardware-detection switches "87", "CGASNOWCHK", "HERC" and "VGA".
  EnvironmentSwitch switch87;
  EnvironmentSwitch switchCgaSnowCheck;
  EnvironmentSwitch switchHercules;
  EnvironmentSwitch switchVga;
};

}  // namespace zanfly
