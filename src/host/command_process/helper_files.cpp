// The places of the files zanfly ships beside itself.
#include "host/command_process/helper_files.hpp"

#include <system_error>

#ifndef ZANFLY_HELPER_RELATIVE_DIR
#error "ZANFLY_HELPER_RELATIVE_DIR names the installed helper directory from zanfly's own"
#endif

namespace zanfly {

std::vector<std::filesystem::path> helperFilePlaces(std::string_view name) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {std::filesystem::path(name)};
  }
  const std::filesystem::path dir = self.parent_path();
  return {dir / name, (dir / ZANFLY_HELPER_RELATIVE_DIR / name).lexically_normal()};
}

}  // namespace zanfly
