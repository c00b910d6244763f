// The places of the files zanfly ships beside itself.
#include "host/command_process/helper_files.hpp"

#include <system_error>

#ifndef ZANFLY_HELPER_RELATIVE_DIR
#error "ZANFLY_HELPER_RELATIVE_DIR names the installed helper directory from zanfly's own"
#endif
#if !defined(ZANFLY_DATA_RELATIVE_DIR) || !defined(ZANFLY_DOC_RELATIVE_DIR) || \
    !defined(ZANFLY_BUILT_WEB_PAGE) || !defined(ZANFLY_SOURCE_LICENSE)
#error "the build names the installed data and documents and the build tree's page and licence"
#endif

namespace zanfly {
namespace {

// The directory of the running program; empty when its path cannot be read.
std::filesystem::path programDir() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

bool isFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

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

namespace zanfly {

std::vector<std::filesystem::path> webPagePlaces() {
  std::vector<std::filesystem::path> places;
  if (const auto dir = programDir(); !dir.empty()) {
    places.push_back((dir / ZANFLY_DATA_RELATIVE_DIR / "zanfly.html").lexically_normal());
  }
  places.emplace_back(ZANFLY_BUILT_WEB_PAGE);
  return places;
}

std::filesystem::path licenceFile() {
  if (const auto dir = programDir(); !dir.empty()) {
    const auto installed = (dir / ZANFLY_DOC_RELATIVE_DIR / "copyright").lexically_normal();
    if (isFile(installed)) {
      return installed;
    }
  }
  const std::filesystem::path source(ZANFLY_SOURCE_LICENSE);
  return isFile(source) ? source : std::filesystem::path();
}

}  // namespace zanfly
