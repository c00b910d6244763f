// The process's environment, from Windows' own wide block. Windows keeps the case a name was
// given in ("ComSpec", "Path") and looks names up in any case; DOS's environment holds them in
// capitals, as its SET command makes them, and programs look them up so ("COMSPEC").
#include "host/command_process/host_environment.hpp"

#include <algorithm>
#include <cwchar>

#include "host/windows/private/wide_text.hpp"

namespace zanfly {

std::vector<std::string> hostEnvironment() {
  std::vector<std::string> environment;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) {
    return environment;
  }
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    // Windows' per-drive current directories ("=C:=C:\...") are no variables of DOS's.
    if (*entry != L'=') {
      std::string variable = utf8FromWide(entry);
      const std::size_t name_end = std::min(variable.find('='), variable.size());
      for (std::size_t i = 0; i < name_end; ++i) {
        if (variable[i] >= 'a' && variable[i] <= 'z') {
          variable[i] = static_cast<char>(variable[i] - 'a' + 'A');
        }
      }
      environment.push_back(std::move(variable));
    }
  }
  ::FreeEnvironmentStringsW(block);
  return environment;
}

}  // namespace zanfly
