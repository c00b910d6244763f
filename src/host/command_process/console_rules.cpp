// The console's rules that every host's loader follows: the user's escape from a running
// command, and a host program's bare line feeds as new lines.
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

bool isCommandEscapeKey(PcKey key) {
  return key.character == 3 || (key.character == 0 && key.scan == 0);
}

}  // namespace zanfly
