// The console's pace: bytes drawn as their turn comes.
#include "machine/console_output.hpp"

#include <algorithm>

namespace zanfly {

void ConsoleOutput::write(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Work the console did not have starts now (a program that wrote nothing for a while).
    const MachineTime now = clock_.now();
    if (busy_until_ >= now + kPaceStepCounts) {
      clock_.waitUntil(busy_until_);
    }
    const MachineTime start = std::max(busy_until_, clock_.now());
    busy_until_ = start + teletype_.write(bytes.subspan(i, 1));
  }
}

void ConsoleOutput::finish() {
  if (busy_until_ > clock_.now()) {
    clock_.waitUntil(busy_until_);
  }
}

}  // namespace zanfly
