// The environment zanfly was started with, as the DOS environment's entries "NAME=value" (UTF-8
// where the host's own strings are wide).
#pragma once

#include <string>
#include <vector>

namespace zanfly {

std::vector<std::string> hostEnvironment();

}  // namespace zanfly
