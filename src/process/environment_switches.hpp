// The environment switches that steer the start-up's hardware detection.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "process/process_state.hpp"

namespace zanfly {

// The switch `name` in `environment` (entries "NAME=value"): present when an entry is exactly
// that name followed by "=" or a space; on when the next character is T or Y, off when it is F
// or N (either case); anything else counts as absent. The first entry with the name counts.
EnvironmentSwitch environmentSwitch(std::span<const std::string> environment,
                                    std::string_view name);

// Reads all four switches into `state`.
void readEnvironmentSwitches(std::span<const std::string> environment, ProcessState& state);

}  // namespace zanfly
