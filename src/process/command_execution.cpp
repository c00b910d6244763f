// runCommand and its tables.
#include "process/command_execution.hpp"

#include <algorithm>
#include <array>

#include "machine/dos_errors.hpp"
#include "machine/error_numbers.hpp"
#include "runtime/run_time_error.hpp"

namespace zanfly {
namespace {

constexpr std::string_view kComspec = "COMSPEC";

// Run-time errors by platform error code 0 to kDosLastTabledCode.
constexpr std::array<std::uint8_t, kDosLastTabledCode + 1> kPlatformErrors = {
    kErrorInternal,           // 0
    kErrorPathFileAccess,     // kDosInvalidFunction
    kErrorFileNotFound,       // kDosFileNotFound
    kErrorPathNotFound,       // kDosPathNotFound
    kErrorTooManyFiles,       // kDosTooManyOpenFiles
    kErrorPathFileAccess,     // kDosAccessDenied
    kErrorInternal,           // kDosInvalidHandle
    kErrorMemoryDamaged,      // kDosMemoryBlocksDamaged
    kErrorOutOfMemory,        // kDosNotEnoughMemory
    kErrorMemoryDamaged,      // kDosInvalidMemoryBlock
    kErrorMemoryDamaged,      // kDosInvalidEnvironment
    kErrorInternal,           // kDosInvalidFormat
    kErrorInternal,           // 12
    kErrorInternal,           // 13
    kErrorDeviceUnavailable,  // 14
    kErrorDeviceUnavailable,  // kDosInvalidDrive
    kErrorPathFileAccess,     // kDosRemovingCurrentDirectory
    kErrorRenameAcrossDisks,  // kDosNotSameDevice
    kErrorFileNotFound,       // kDosNoMoreFiles
    kErrorPermissionDenied,   // kDosWriteProtected
    kErrorDeviceUnavailable,  // kDosUnitNotRecognised
    kErrorDiskNotReady,       // kDosDriveNotReady
    kErrorInternal,           // 22
    kErrorDiskMedia,          // kDosDataError
    kErrorInternal,           // 24
    kErrorDiskMedia,          // kDosSeekError
    kErrorDiskMedia,          // kDosMediaTypeNotRecognised
    kErrorDiskMedia,          // kDosSectorNotFound
    kErrorOutOfPaper,         // kDosPrinterOutOfPaper
    kErrorDiskMedia,          // kDosWriteFault
    kErrorDiskMedia,          // kDosReadFault
    kErrorDeviceIo,           // kDosGeneralFailure
    kErrorPermissionDenied,   // 32
    kErrorPermissionDenied,   // 33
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

std::uint8_t runTimeErrorOfPlatformCode(std::uint16_t code, std::uint8_t dosVersion) {
  if (dosVersion < 3) {
    return kPlatformErrors[std::min(code, kDosWriteProtected)];
  }
  if (code > kDosLastTabledCode) {
    return kErrorPathFileAccess;
  }
  return kPlatformErrors[code];
}

std::uint8_t runTimeErrorOfDeviceError(std::uint8_t code) {
  // By the device error's code, 0 (write-protected) to 15.
  static constexpr std::array<std::uint8_t, 16> kDeviceErrors = {
      kErrorPermissionDenied, kErrorDeviceUnavailable, kErrorDiskNotReady, kErrorInternal,
      kErrorDiskMedia,        kErrorInternal,          kErrorDiskMedia,    kErrorDiskMedia,
      kErrorDiskMedia,        kErrorOutOfPaper,        kErrorDiskMedia,    kErrorDiskMedia,
      kErrorDeviceIo,         kErrorInternal,          kErrorInternal,     kErrorInternal};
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
    outcome.platformError = kDosFileNotFound;  // no loader: as if the file were not there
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
