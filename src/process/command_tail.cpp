// Building and reading the command tail.
#include "process/command_tail.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace zanfly {
namespace {

constexpr std::size_t kMaxCommandBytes = 124;
constexpr std::uint8_t kCarriageReturn = 13;

}  // namespace

std::vector<std::uint8_t> buildCommandTail(const ByteString& command) {
  const std::size_t length = std::min(command.size(), kMaxCommandBytes);
  if (length == 0) {
    return {0, kCarriageReturn};
  }
  static constexpr std::array<std::uint8_t, 3> kSwitch = {'/', 'C', ' '};
  std::vector<std::uint8_t> tail(1 + kSwitch.size() + length + 1);
  tail[0] = static_cast<std::uint8_t>(kSwitch.size() + length);
  std::copy(kSwitch.begin(), kSwitch.end(), tail.begin() + 1);
  std::copy_n(command.begin(), length, tail.begin() + 1 + kSwitch.size());
  tail.back() = kCarriageReturn;
  return tail;
}

std::optional<std::string> commandTextOfTail(const std::vector<std::uint8_t>& tail) {
  if (tail.empty() || tail.size() < static_cast<std::size_t>(tail[0]) + 1) {
    return std::nullopt;
  }
  const std::string bytes(tail.begin() + 1, tail.begin() + 1 + tail[0]);
  if (bytes.size() < 2 || bytes[0] != '/' || (bytes[1] != 'C' && bytes[1] != 'c')) {
    return std::nullopt;
  }
  return bytes.size() > 2 && bytes[2] == ' ' ? bytes.substr(3) : bytes.substr(2);
}

}  // namespace zanfly
