// Opening zanfly's web page (one HTML file, the whole edition for a browser) from the program:
// the installed page, handed to the desktop's opener, or its address told for the user to open.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace zanfly {

// The file:// address of the absolute path `path`, its bytes outside the unreserved characters
// and '/' percent-encoded.
std::string fileUrl(const std::filesystem::path& path);

// The first of `places` that is a file; empty when none is.
std::filesystem::path firstExisting(const std::vector<std::filesystem::path>& places);

// Opens `page` in the desktop's browser through xdg-open (started directly, never through a
// shell, its output discarded) where a graphical display is named and xdg-open is on PATH;
// waits a few seconds for the opener to say it failed. Where nothing opened it, writes one line
// with its file:// address to `out`. Returns true when the opener took the page.
bool openWebPage(const std::filesystem::path& page, std::FILE* out);

}  // namespace zanfly
