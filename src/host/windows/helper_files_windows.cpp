// The places of the files zanfly.exe ships beside itself: the folder of its own program file,
// which the zip unpacks as one (zanfly.exe, README.txt, LICENSE.txt).
#include <vector>

#include "host/command_process/helper_files.hpp"
#include "host/windows/private/wide_text.hpp"

namespace zanfly {
namespace {

std::filesystem::path programDir() {
  const auto places = helperFilePlaces("");
  return places.front().parent_path();
}

}  // namespace

std::vector<std::filesystem::path> helperFilePlaces(std::string_view name) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) {
      return {std::filesystem::path(wideFromUtf8(name))};
    }
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  return {std::filesystem::path(self).parent_path() / wideFromUtf8(name)};
}

std::vector<std::filesystem::path> webPagePlaces() {
  return {programDir() / "zanfly.html"};
}

std::filesystem::path licenceFile() {
  const std::filesystem::path licence = programDir() / "LICENSE.txt";
  std::error_code error;
  return std::filesystem::is_regular_file(licence, error) ? licence : std::filesystem::path();
}

}  // namespace zanfly
