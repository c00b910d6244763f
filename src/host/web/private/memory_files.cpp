// The page's directory functions over the in-memory drive: opendir, readdir, closedir, stat,
// lstat and realpath as the C library declares them, each answering from memoryDriveNodes().
// The page's module is linked without the runtime's own file system (it would more than double
// the module's script), so these definitions are the only ones; they are linked into the page
// alone, never into the tests that use real directories. Paths are absolute, "/" between
// components, names compared exactly; there are no links. Anything else is not found (ENOENT).
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/web/memory_drive.hpp"

struct __dirstream {
  std::vector<dirent> entries;
  std::size_t next = 0;
};

namespace zanfly {
namespace {

// `path` with repeated "/", "." and ".." taken out; empty when it is not absolute.
std::string tidyPath(std::string_view path) {
  if (path.empty() || path.front() != '/') {
    return {};
  }
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t start = path.find_first_not_of('/');
    if (start == std::string_view::npos) {
      break;
    }
    path.remove_prefix(start);
    const std::size_t end = std::min(path.find('/'), path.size());
    const std::string_view part = path.substr(0, end);
    path.remove_prefix(end);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (part != ".") {
      parts.push_back(part);
    }
  }
  std::string tidy;
  for (std::string_view part : parts) {
    tidy += '/';
    tidy += part;
  }
  return tidy.empty() ? "/" : tidy;
}

const MemoryNode* findNode(const std::string& path) {
  for (const MemoryNode& node : memoryDriveNodes()) {
    if (node.path == path) {
      return &node;
    }
  }
  return nullptr;
}

bool isChildOf(const std::string& path, const std::string& folder) {
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
         path.find('/', prefix.size()) == std::string::npos;
}

dirent entryOf(std::string_view name, bool is_directory, ino_t number) {
  dirent entry{};
  entry.d_ino = number;
  entry.d_reclen = sizeof(dirent);
  entry.d_type = is_directory ? DT_DIR : DT_REG;
  std::memcpy(entry.d_name, name.data(), std::min(name.size(), sizeof(entry.d_name) - 1));
  return entry;
}

// The root "/" holds only the drive's folder.
int describe(const char* path, struct stat* info) {
  const std::string tidy = tidyPath(path == nullptr ? "" : path);
  const MemoryNode* node = findNode(tidy);
  if (node == nullptr && tidy != "/") {
    errno = ENOENT;
    return -1;
  }
  *info = {};
  const bool folder = node == nullptr || node->is_directory;
  info->st_mode = folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
  info->st_nlink = 1;
  info->st_size = node != nullptr ? static_cast<off_t>(node->size_bytes) : 0;
  info->st_mtim.tv_sec = node != nullptr ? node->modified_s : 0;
  return 0;
}

}  // namespace
}  // namespace zanfly

extern "C" {

DIR* opendir(const char* path) {
  using namespace zanfly;
  const std::string tidy = tidyPath(path == nullptr ? "" : path);
  const MemoryNode* node = findNode(tidy);
  if (tidy != "/" && (node == nullptr || !node->is_directory)) {
    errno = node == nullptr ? ENOENT : ENOTDIR;
    return nullptr;
  }
  auto dir = std::make_unique<__dirstream>();
  dir->entries.push_back(entryOf(".", true, 1));
  dir->entries.push_back(entryOf("..", true, 1));
  ino_t number = 2;
  for (const MemoryNode& child : memoryDriveNodes()) {
    if (isChildOf(child.path, tidy)) {
      dir->entries.push_back(entryOf(std::string_view(child.path).substr(child.path.rfind('/') + 1),
                                     child.is_directory, number));
    }
    ++number;
  }
  return dir.release();  // the caller's, until closedir
}

struct dirent* readdir(DIR* dir) {
  if (dir == nullptr || dir->next >= dir->entries.size()) {
    return nullptr;
  }
  return &dir->entries[dir->next++];
}

int closedir(DIR* dir) {
  const std::unique_ptr<__dirstream> owned(dir);
  return 0;
}

int stat(const char* __restrict path, struct stat* __restrict info) {
  return zanfly::describe(path, info);
}

int lstat(const char* __restrict path, struct stat* __restrict info) {
  return zanfly::describe(path, info);
}

char* realpath(const char* __restrict path, char* __restrict resolved) {
  using namespace zanfly;
  const std::string tidy = tidyPath(path == nullptr ? "" : path);
  if (tidy.empty() || (tidy != "/" && findNode(tidy) == nullptr)) {
    errno = ENOENT;
    return nullptr;
  }
  // Every prefix of a node's path is a folder of the tree, so the tidy path is the real one.
  char* out = resolved != nullptr ? resolved : static_cast<char*>(std::malloc(tidy.size() + 1));
  if (out == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  std::memcpy(out, tidy.c_str(), tidy.size() + 1);
  return out;
}
}
