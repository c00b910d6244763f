// Keys typed at whole seconds of machine time, for the core's tests: each named key (the names
// of pcKeyFromName) is pushed into the keyboard buffer by a scheduled event, as a key source
// would push it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "machine/keyboard_buffer.hpp"
#include "machine/machine_time.hpp"
#include "machine/pc_keys.hpp"
#include "machine/scheduler.hpp"

namespace zanfly::testing {

struct TypedKey {
  int at_s = 0;
  const char* name = "";
};

inline void typeKeys(Scheduler& scheduler, KeyboardBuffer& buffer,
                     const std::vector<TypedKey>& keys) {
  for (const TypedKey& typed : keys) {
    const std::optional<PcKey> key = pcKeyFromName(typed.name);
    if (!key) {
      throw std::invalid_argument(std::string("no key named ") + typed.name);
    }
    scheduler.scheduleAt(static_cast<MachineTime>(typed.at_s) * kTimerInputHz,
                         [&buffer, key = *key](MachineTime) { buffer.push(key); });
  }
}

}  // namespace zanfly::testing
