// The places of the files zanfly.exe ships beside itself: the folder of its own program file.
#include <vector>

#include "host/command_process/helper_files.hpp"
#include "host/windows/private/wide_text.hpp"

namespace zanfly {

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

}  // namespace zanfly
