// The interpreter's view of host directories: listing one with DOS names, and walking a
// resolved DOS path down from its drive's root, entry by entry, never out of the drive. Every
// step is checked on the host's canonical paths (symbolic links and ".." resolved by the host),
// so a link that leads out of the drive's root is listed but never entered or followed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command/dos_names.hpp"
#include "machine/dos_drives.hpp"

namespace zanfly {

struct HostEntry {
  std::string host_name;
  ShortName short_name;
  // A directory inside the drive. Links that lead out of it or nowhere are shown as what they
  // are themselves (their own size and date), and are never directories.
  bool is_directory = false;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_s = 0;  // seconds since 1970, host time
};

// A directory reached inside a drive.
struct DriveDirectory {
  std::string canonical_path;           // host path, symbolic links resolved
  std::string canonical_root;           // the drive's root, symbolic links resolved
  std::vector<std::string> host_names;  // below the drive's root, as the drive table stores them
  std::vector<std::string> short_path;  // the same components as DOS names
  std::int64_t modified_s = 0;
};

// The canonical form of host path `path`, or empty when it does not exist.
std::optional<std::string> canonicalHostPath(const std::string& path);

// Whether canonical host path `path` is `root` or lies below it.
bool isInsideRoot(const std::string& path, const std::string& root);

// The entries of the directory at canonical path `dir` (without "." and ".."), sorted by their
// DOS names; `root` is the drive's canonical root. Empty when the directory cannot be read.
std::optional<std::vector<HostEntry>> listHostDirectory(const std::string& dir,
                                                        const std::string& root);

// The entry of `entries` that `part` names: a host name exactly; a typed name by its DOS name
// (any case) or else exactly by its host name. Null when none.
const HostEntry* findEntry(const std::vector<HostEntry>& entries, const DosPathPart& part);

// Walks `path` down from its drive's root; every component must be a directory inside the
// drive. Empty when one is missing, is not such a directory, or cannot be stored in the table.
std::optional<DriveDirectory> walkToDirectory(const DriveTable& table, const DosPath& path);

}  // namespace zanfly
