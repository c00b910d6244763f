// The run-time error numbers that the program's runtime reports, whether a service raised the
// error or the numeric coprocessor signalled a fault: one list for both, so that a fault reports
// the same number as the service error of the same kind.
#pragma once

#include <cstdint>

namespace zanfly {

inline constexpr std::uint8_t kErrorIllegalCall = 5;  // a refused argument or situation
inline constexpr std::uint8_t kErrorOverflow = 6;
inline constexpr std::uint8_t kErrorOutOfMemory = 7;
inline constexpr std::uint8_t kErrorDivisionByZero = 11;
inline constexpr std::uint8_t kErrorOutOfStringSpace = 14;
// The errors of a command that could not be started or of a device (command_execution.cpp).
inline constexpr std::uint8_t kErrorOutOfPaper = 27;
inline constexpr std::uint8_t kErrorInternal = 51;
inline constexpr std::uint8_t kErrorFileNotFound = 53;
inline constexpr std::uint8_t kErrorDeviceIo = 57;
inline constexpr std::uint8_t kErrorTooManyFiles = 67;
inline constexpr std::uint8_t kErrorDeviceUnavailable = 68;
inline constexpr std::uint8_t kErrorPermissionDenied = 70;
inline constexpr std::uint8_t kErrorDiskNotReady = 71;
inline constexpr std::uint8_t kErrorDiskMedia = 72;
inline constexpr std::uint8_t kErrorRenameAcrossDisks = 74;
inline constexpr std::uint8_t kErrorPathFileAccess = 75;
inline constexpr std::uint8_t kErrorPathNotFound = 76;
inline constexpr std::uint8_t kErrorMemoryDamaged = 242;  // the memory arena is not as it was

}  // namespace zanfly
