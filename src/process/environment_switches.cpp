// Parsing the hardware-detection switches.
#include "process/environment_switches.hpp"

namespace zanfly {

EnvironmentSwitch environmentSwitch(std::span<const std::string> environment,
                                    std::string_view name) {
  for (const std::string& entry : environment) {
    if (entry.size() <= name.size() || std::string_view(entry).substr(0, name.size()) != name) {
      continue;
    }
    const char separator = entry[name.size()];
    if (separator != '=' && separator != ' ') {
      continue;
    }
    if (entry.size() == name.size() + 1) {
      return std::nullopt;
    }
    switch (entry[name.size() + 1]) {
      case 'T':
      case 't':
      case 'Y':
      case 'y': return true;
      case 'F':
      case 'f':
      case 'N':
      case 'n': return false;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

void readEnvironmentSwitches(std::span<const std::string> environment, ProcessState& state) {
  state.switch87 = environmentSwitch(environment, "87");
  state.switchCgaSnowCheck = environmentSwitch(environment, "CGASNOWCHK");
  state.switchHercules = environmentSwitch(environment, "HERC");
  state.switchVga = environmentSwitch(environment, "VGA");
}

}  // namespace zanfly
