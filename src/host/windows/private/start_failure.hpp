// Why CreateProcessW could not start a program, in the host's errno terms, which the shared
// table (host/start_errors.hpp) turns into DOS's extended error code and the hints into words.
#pragma once

#include "host/windows/private/wide_text.hpp"

namespace zanfly {

int errnoOfWindowsError(DWORD error);

}  // namespace zanfly
