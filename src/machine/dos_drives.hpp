// The DOS drive table: which host directory each drive letter stands for, the current
// directory of every drive (DOS keeps one per drive, shared by all programs) and the current
// drive. Pure string and path logic: it never touches the host's file system, so whoever asks
// it to resolve a path still has to look at the host to see whether the path exists.
//
// A drive's current directory is held as the host names of its components, joined by "\"
// ("" for the root, "work\main" under the root), never as shortened 8.3 names, so that it
// names one host directory without doubt. A host name that holds "\" therefore cannot be part
// of a current directory (setCurrentDirectory refuses it).
//
// The table also travels between zanfly and its command interpreter as a small binary record:
// "ZDOS1" NUL, the current drive letter NUL, then for each mapped drive its letter NUL, host
// root NUL and current directory NUL, and one more NUL ending the list.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanfly {

// One component of a resolved DOS path. Components that came from a drive's stored current
// directory are host names; the ones the user typed are DOS names still to be matched against
// the host directory (an 8.3 name, or a host name as it stands).
struct DosPathPart {
  std::string name;
  bool is_host_name = false;

  friend bool operator==(const DosPathPart&, const DosPathPart&) = default;
};

// A DOS path after "." and ".." have been taken out: a drive and the components below its root.
struct DosPath {
  char drive = 'C';
  std::vector<DosPathPart> parts;

  friend bool operator==(const DosPath&, const DosPath&) = default;
};

struct DriveMapping {
  std::string host_root;    // absolute, normalised host directory ("/" or "/tmp/fixture")
  std::string current_dir;  // host names below the root joined by "\", "" for the root
};

class DriveTable {
 public:
  static constexpr char kDefaultDrive = 'C';

  // C: maps "/" and is the current drive, at its root.
  DriveTable();

  // Maps `letter` (either case) to the absolute host directory `host_root`, which is normalised
  // lexically (repeated "/", "." and ".." taken out, no trailing "/"). The drive's current
  // directory goes back to its root. False, and nothing changed, for a letter outside A..Z or a
  // root that is not absolute or holds a NUL.
  bool mapDrive(char letter, std::string_view host_root);

  bool isMapped(char letter) const;
  // The mapping of `letter` (either case), or null when the drive is not mapped.
  const DriveMapping* mapping(char letter) const;
  // The mapped drive letters, A first.
  std::vector<char> mappedDrives() const;

  char currentDrive() const { return current_drive_; }
  // False, and nothing changed, when `letter` is not a mapped drive.
  bool setCurrentDrive(char letter);

  // Sets the current directory of drive `letter` to the host components `host_names` below its
  // root. False, and nothing changed, when the drive is not mapped or a component is empty, ".",
  // "..", or holds "\", "/" or NUL.
  bool setCurrentDirectory(char letter, const std::vector<std::string>& host_names);
  // The components of `letter`'s current directory (empty for the root or an unmapped drive).
  std::vector<std::string> currentDirectory(char letter) const;

  // Resolves `dos_path` ("c:\", "..", "\foo", "d:bar", "c:\a\..\..\b", "" for the current
  // directory) against the table: a drive prefix picks the drive (else the current drive), a
  // leading "\" or "/" starts at its root (else at its current directory), "." is dropped and
  // ".." drops the previous component but never climbs above the root. Empty components are
  // skipped. Empty when the drive letter is not a mapped drive or the path holds a NUL.
  std::optional<DosPath> resolve(std::string_view dos_path) const;

  // The host path of `path`: the drive's root with the components appended by "/". Only
  // meaningful once every component is a host name. Empty for an unmapped drive.
  std::string hostPath(const DosPath& path) const;

  // The host directory `host_dir` (absolute, normalised the same way as the roots) as a
  // current directory of drive `letter`: the host names below the drive's root, or the root
  // itself when `host_dir` lies outside it, cannot be stored, or the drive is not mapped.
  std::vector<std::string> dosDirectoryOf(char letter, std::string_view host_dir) const;

 private:
  friend std::optional<DriveTable> parseDriveTable(std::string_view bytes);

  std::array<std::optional<DriveMapping>, 26> drives_;
  char current_drive_ = kDefaultDrive;
};

// `host_path` with repeated "/", "." and ".." taken out and no trailing "/"; ".." at the root
// stays at the root. Empty when `host_path` is not absolute.
std::string normaliseHostPath(std::string_view host_path);

// The table as the binary record described above.
std::string serializeDriveTable(const DriveTable& table);
// The table in `bytes`, or empty when `bytes` is not exactly one well-formed record (wrong
// magic, a missing terminator, a bad or repeated letter, a root that is not absolute, a
// current directory that cannot be stored, an unmapped current drive, bytes after the end).
std::optional<DriveTable> parseDriveTable(std::string_view bytes);

}  // namespace zanfly
