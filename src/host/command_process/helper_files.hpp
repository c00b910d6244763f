// Where zanfly finds the files it ships beside itself (the bundled interpreter, the video
// module): in the build tree next to the running program, and once installed in its own
// directory for helper programs (libexec/zanfly, reached relative to bin/). Likewise its data:
// the web page and the licence, installed under share/ and in the build tree where the build
// and the source put them.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace zanfly {

// The places to look for the helper file `name`, in order; the last is where an installed
// zanfly keeps it. Only `name` itself when the running program's own path cannot be read.
std::vector<std::filesystem::path> helperFilePlaces(std::string_view name);

// The places of the web page, in order: installed (share/zanfly/zanfly.html, relative to the
// running program), then where the web build puts it beside the source tree.
std::vector<std::filesystem::path> webPagePlaces();

// The licence of the copy that runs: the installed copyright file (share/doc/zanfly/copyright,
// relative to the running program), else the source tree's LICENSE; empty when neither is there.
std::filesystem::path licenceFile();

}  // namespace zanfly
