// The console's rules that every host's loader follows: the user's escape from a running
// command, a host program's bare line feeds as new lines, and the output drawn at the console's
// pace.
#include "host/command_process/child_program_loader.hpp"

namespace zanfly {
namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;

}  // namespace

void HostLineEnds::translate(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  out.clear();
  for (const std::uint8_t byte : bytes) {
    if (byte == kLineFeed && !after_carriage_return_) {
      out.push_back(kCarriageReturn);
    }
    out.push_back(byte);
    after_carriage_return_ = byte == kCarriageReturn;
  }
}

bool PendingOutput::showNext(ConsoleOutput& console, bool& hurrying) {
  if (start_ >= pending_.size()) {
    return false;
  }
  if (hurrying) {
    console.writeAtOnce(std::span(pending_).subspan(start_));
    start_ = pending_.size();
    return true;
  }
  try {
    start_ += console.writeSome(std::span(pending_).subspan(start_));
  } catch (const MachineStopped&) {
    hurrying = true;  // the run is being stopped: the loop ends the child
  }
  return true;
}

bool isCommandEscapeKey(PcKey key) {
  return key.character == 3 || (key.character == 0 && key.scan == 0);
}

}  // namespace zanfly
