// The console's pace: bytes drawn as their turn comes.
#include "machine/console_output.hpp"

#include <algorithm>

namespace zanfly {

void ConsoleOutput::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    bytes = bytes.subspan(writeSome(bytes));
  }
}

std::size_t ConsoleOutput::writeSome(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return 0;
  }
  if (busy_until_ >= clock_.now() + kPaceStepCounts) {
    clock_.waitUntil(busy_until_);
  }
  std::size_t drawn = 0;
  do {
    // Work the console did not have starts now (a program that wrote nothing for a while).
    const MachineTime start = std::max(busy_until_, clock_.now());
    busy_until_ = start + teletype_.write(bytes.subspan(drawn, 1));
    ++drawn;
  } while (drawn < bytes.size() && busy_until_ < clock_.now() + kPaceStepCounts);
  return drawn;
}

void ConsoleOutput::finish() {
  if (busy_until_ > clock_.now()) {
    clock_.waitUntil(busy_until_);
  }
}

}  // namespace zanfly
