// Why a child program could not be started, in DOS's terms: the host's errno of the failed start
// turned into DOS's extended error code, which the process services turn into a run-time error.
#pragma once

#include <cstdint>

namespace zanfly {

// `directory_exists` tells whether the directory that should hold the program file exists, so
// that a missing file (kDosFileNotFound) and a missing directory on the path (kDosPathNotFound)
// can be told apart.
std::uint16_t dosErrorOfStartErrno(int error_number, bool directory_exists);

}  // namespace zanfly
