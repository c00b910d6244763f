// runCommand and its tables.
#include "process/command_execution.hpp"

#include <algorithm>
#include <array>

#include "runtime/run_time_error.hpp"

namespace zanfly {
namespace {

constexpr std::string_view kComspec = "COMSPEC";
constexpr std::size_t kMaxCommandBytes = 124;
constexpr std::uint8_t kCarriageReturn = 13;

// Run-time errors by platform error code 0 to 33.
constexpr std::array<std::uint8_t, 34> kPlatformErrors = {
    51,   // 0
    75,   // 1 invalid function
    53,   // 2 file not found
    76,   // 3 path not found
    67,   // 4 too many open files
    75,   // 5 access denied
    51,   // 6 invalid handle
    242,  // 7 memory blocks damaged
    7,    // 8 not enough memory
    242,  // 9 invalid memory block
    242,  // 10 invalid environment
    51,   // 11 invalid format
    51,   // 12
    51,   // 13
    68,   // 14
    68,   // 15 invalid drive
    75,   // 16 removing the current directory
    74,   // 17 not the same device
    53,   // 18 no more files
    70,   // 19 write-protected
    68,   // 20 unit not recognised
    71,   // 21 drive not ready
    51,   // 22
    72,   // 23 data error
    51,   // 24
    72,   // 25 seek error
    72,   // 26 media type not recognised
    72,   // 27 sector not found
    27,   // 28 printer out of paper
    72,   // 29 write fault
    72,   // 30 read fault
    57,   // 31 general failure
    70,   // 32
    70,   // 33
};

}  // namespace

std::optional<std::string> findInterpreterPath(std::span<const std::string> environment) {
  for (const std::string& entry : environment) {
    if (entry.size() < kComspec.size() || std::string_view(entry).substr(0, 7) != kComspec) {
      continue;
    }
    if (entry.size() > kComspec.size() && entry[7] != '=' && entry[7] != ' ') {
      continue;
    }
    std::size_t start = std::min(entry.size(), kComspec.size() + 1);
    while (start < entry.size() && entry[start] == ' ') {
      ++start;
    }
    return entry.substr(start);
  }
  return std::nullopt;
}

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

std::uint8_t runTimeErrorOfPlatformCode(std::uint16_t code, std::uint8_t dosVersion) {
  if (dosVersion < 3) {
    return kPlatformErrors[std::min<std::uint16_t>(code, 19)];
  }
  if (code > 33) {
    return 75;
  }
  return kPlatformErrors[code];
}

std::uint8_t runTimeErrorOfDeviceError(std::uint8_t code) {
  static constexpr std::array<std::uint8_t, 16> kDeviceErrors = {70, 68, 71, 51, 72, 51, 72, 72,
                                                                 72, 27, 72, 72, 57, 51, 51, 51};
  return kDeviceErrors[code & 15];
}

void CommandExecution::runCommand(ByteString command) {
  const auto path = findInterpreterPath(environment_);
  if (!path) {
    raiseError(kErrorIllegalCall);
  }
  LoadRequest request{*path, buildCommandTail(command), environment_};
  command = ByteString{};  // the text is released once its tail is built
  tones_.stopTones();

  // Hand the machine back: the floating-point unit reset with its faults masked, the cursor
  // shown at the text cursor with the start-up shape. A fault the unit has signalled is
  // recorded first, as its handler would have done at once; the reset would clear it unseen.
  floatUnit_.poll();
  floatUnit_.loadSettings();
  display_.placeAdapterCursor(true);

  LoadOutcome outcome;
  if (loader_ != nullptr) {
    outcome = loader_->loadAndRun(request);
  } else {
    outcome.platformError = 2;  // no loader: as if the file were not there
  }
  std::uint8_t error = 0;
  if (!outcome.started) {
    error = outcome.deviceError
                ? runTimeErrorOfDeviceError(*outcome.deviceError)
                : runTimeErrorOfPlatformCode(outcome.platformError,
                                             loader_ != nullptr ? loader_->dosVersion() : 3);
  } else if (outcome.deviceError) {
    error = runTimeErrorOfDeviceError(*outcome.deviceError);
  }

  // Take the machine back: the settings loaded again, the cursor hidden at the text cursor,
  // which the interpreter's output does not move.
  floatUnit_.loadSettings();
  display_.placeAdapterCursor(false);
  if (error != 0) {
    raiseError(error);
  }
}

}  // namespace zanfly
