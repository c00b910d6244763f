// Host directories seen through a drive: listing with DOS names and walking down from the root.
#include "command/host_dir.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace zanfly {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string childPath(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::optional<std::vector<std::string>> readEntryNames(const std::string& dir) {
  std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
  if (!handle) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(handle.get())) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Fills in what the entry shows: its own metadata, or its target's when it is a link that
// stays inside the drive.
void describeEntry(HostEntry& entry, const std::string& dir, const std::string& root) {
  std::string path = childPath(dir, entry.host_name);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return;
  }
  if (S_ISLNK(info.st_mode)) {
    std::optional<std::string> target = canonicalHostPath(path);
    struct stat target_info {};
    if (target && isInsideRoot(*target, root) && ::stat(target->c_str(), &target_info) == 0) {
      info = target_info;
    }
  }
  entry.is_directory = S_ISDIR(info.st_mode);
  entry.size_bytes = entry.is_directory ? 0 : static_cast<std::uint64_t>(info.st_size);
  entry.modified_s = static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

std::int64_t modifiedTime(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtim.tv_sec) : 0;
}

}  // namespace

std::optional<std::string> canonicalHostPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

bool isInsideRoot(const std::string& path, const std::string& root) {
  if (root == "/") {
    return !path.empty() && path.front() == '/';
  }
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::optional<std::vector<HostEntry>> listHostDirectory(const std::string& dir,
                                                        const std::string& root) {
  std::optional<std::vector<std::string>> names = readEntryNames(dir);
  if (!names) {
    return std::nullopt;
  }
  std::vector<ShortName> short_names = assignShortNames(*names);
  std::vector<HostEntry> entries(names->size());
  for (std::size_t i = 0; i < names->size(); ++i) {
    entries[i].host_name = (*names)[i];
    entries[i].short_name = short_names[i];
    describeEntry(entries[i], dir, root);
  }
  std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) {
    return a.short_name.base != b.short_name.base ? a.short_name.base < b.short_name.base
                                                  : a.short_name.ext < b.short_name.ext;
  });
  return entries;
}

const HostEntry* findEntry(const std::vector<HostEntry>& entries, const DosPathPart& part) {
  if (!part.is_host_name) {
    std::string wanted = normaliseTypedName(part.name);
    for (const HostEntry& entry : entries) {
      if (entry.short_name.text() == wanted) {
        return &entry;
      }
    }
  }
  for (const HostEntry& entry : entries) {
    if (entry.host_name == part.name) {
      return &entry;
    }
  }
  return nullptr;
}

std::optional<DriveDirectory> walkToDirectory(const DriveTable& table, const DosPath& path) {
  const DriveMapping* drive = table.mapping(path.drive);
  if (drive == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> root = canonicalHostPath(drive->host_root);
  if (!root) {
    return std::nullopt;
  }
  DriveDirectory here;
  here.canonical_path = *root;
  here.canonical_root = *root;
  for (const DosPathPart& part : path.parts) {
    std::optional<std::vector<HostEntry>> entries = listHostDirectory(here.canonical_path, *root);
    const HostEntry* entry = entries ? findEntry(*entries, part) : nullptr;
    if (entry == nullptr || !entry->is_directory) {
      return std::nullopt;
    }
    std::optional<std::string> next =
        canonicalHostPath(childPath(here.canonical_path, entry->host_name));
    if (!next || !isInsideRoot(*next, *root)) {
      return std::nullopt;
    }
    here.canonical_path = *next;
    here.host_names.push_back(entry->host_name);
    here.short_path.push_back(entry->short_name.text());
  }
  DriveTable probe = table;
  if (!probe.setCurrentDirectory(path.drive, here.host_names)) {
    return std::nullopt;
  }
  here.modified_s = modifiedTime(here.canonical_path);
  return here;
}

}  // namespace zanfly
