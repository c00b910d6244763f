// Where zanfly finds the files it ships beside itself (the bundled interpreter, the video
// module): in the build tree next to the running program, and once installed in its own
// directory for helper programs (libexec/zanfly, reached relative to bin/).
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace zanfly {

// The places to look for the helper file `name`, in order; the last is where an installed
// zanfly keeps it. Only `name` itself when the running program's own path cannot be read.
std::vector<std::filesystem::path> helperFilePlaces(std::string_view name);

}  // namespace zanfly
