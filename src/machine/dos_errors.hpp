// DOS's extended error codes, as a program start or a file call that fails returns them (the
// platform error of a LoadOutcome), and the codes of a device error (the critical-error
// handler's low byte). The run-time errors they become are in process/command_execution.cpp.
#pragma once

#include <cstdint>

namespace zanfly {

inline constexpr std::uint16_t kDosInvalidFunction = 1;
inline constexpr std::uint16_t kDosFileNotFound = 2;
inline constexpr std::uint16_t kDosPathNotFound = 3;
inline constexpr std::uint16_t kDosTooManyOpenFiles = 4;
inline constexpr std::uint16_t kDosAccessDenied = 5;
inline constexpr std::uint16_t kDosInvalidHandle = 6;
inline constexpr std::uint16_t kDosMemoryBlocksDamaged = 7;
inline constexpr std::uint16_t kDosNotEnoughMemory = 8;
inline constexpr std::uint16_t kDosInvalidMemoryBlock = 9;
inline constexpr std::uint16_t kDosInvalidEnvironment = 10;
inline constexpr std::uint16_t kDosInvalidFormat = 11;
inline constexpr std::uint16_t kDosInvalidDrive = 15;
inline constexpr std::uint16_t kDosRemovingCurrentDirectory = 16;
inline constexpr std::uint16_t kDosNotSameDevice = 17;
inline constexpr std::uint16_t kDosNoMoreFiles = 18;
inline constexpr std::uint16_t kDosWriteProtected = 19;
inline constexpr std::uint16_t kDosUnitNotRecognised = 20;
inline constexpr std::uint16_t kDosDriveNotReady = 21;
inline constexpr std::uint16_t kDosDataError = 23;
inline constexpr std::uint16_t kDosSeekError = 25;
inline constexpr std::uint16_t kDosMediaTypeNotRecognised = 26;
inline constexpr std::uint16_t kDosSectorNotFound = 27;
inline constexpr std::uint16_t kDosPrinterOutOfPaper = 28;
inline constexpr std::uint16_t kDosWriteFault = 29;
inline constexpr std::uint16_t kDosReadFault = 30;
inline constexpr std::uint16_t kDosGeneralFailure = 31;
// The last code the run-time error table names; codes above it are unknown to it.
inline constexpr std::uint16_t kDosLastTabledCode = 33;

}  // namespace zanfly
