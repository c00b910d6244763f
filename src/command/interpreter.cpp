// The command interpreter's commands on a drive table, written as DOS writes them.
#include "command/interpreter.hpp"

#include <sys/statvfs.h>

#include <ctime>
#include <utility>
#include <vector>

#include "command/cp437.hpp"
#include "command/dir_listing.hpp"
#include "command/host_dir.hpp"

namespace zanfly {
namespace {

constexpr std::string_view kBlank = " \t";
// Characters that end a command's name: "cd\", "cd.." and "dir/w" are commands with arguments.
constexpr std::string_view kNameEnd = " \t\\/.;,=+";

std::string_view trim(std::string_view text) {
  std::size_t start = text.find_first_not_of(kBlank);
  if (start == std::string_view::npos) {
    return {};
  }
  std::size_t end = text.find_last_not_of(kBlank);
  return text.substr(start, end - start + 1);
}

bool isDriveOnly(std::string_view text) {
  if (text.size() != 2 || text[1] != ':') {
    return false;
  }
  const std::uint8_t drive = cp437Upper(static_cast<std::uint8_t>(text[0]));
  return drive >= 'A' && drive <= 'Z';
}

DosTimestamp localTimestamp(std::int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&time, &local) == nullptr) {
    return {};
  }
  return DosTimestamp{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min};
}

std::uint64_t freeBytes(const std::string& dir) {
  struct statvfs info {};
  if (::statvfs(dir.c_str(), &info) != 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

ListingEntry toListingEntry(const HostEntry& entry) {
  return ListingEntry{entry.short_name, entry.is_directory, entry.size_bytes,
                      localTimestamp(entry.modified_s)};
}

// Whether DOS name `name` matches pattern `pattern` (upper case; "?" any one character or the
// padding, "*" the rest of the name or extension; no extension in the pattern means any).
bool matchesPattern(const ShortName& name, std::string_view pattern) {
  std::size_t dot = pattern.rfind('.');
  std::string_view base = pattern.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? "*" : pattern.substr(dot + 1);
  auto match = [](std::string_view want, const std::string& have, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
      char w = i < want.size() ? want[i] : ' ';
      if (w == '*') {
        return true;
      }
      char h = i < have.size() ? have[i] : ' ';
      if (w != '?' && w != h) {
        return false;
      }
    }
    return want.size() <= width;
  };
  return match(base, name.base, 8) && match(ext, name.ext, 3);
}

// The path word of DIR's arguments. Switches ("/W", "/P") are accepted and have no effect.
std::string_view dirPathArgument(std::string_view arguments) {
  std::string_view path;
  while (!arguments.empty()) {
    std::size_t end = arguments.find_first_of(" \t/", arguments.front() == '/' ? 1 : 0);
    std::string_view word = arguments.substr(0, end);
    if (word.front() != '/' && path.empty()) {
      path = word;
    }
    arguments = trim(end == std::string_view::npos ? std::string_view{} : arguments.substr(end));
  }
  return path;
}

}  // namespace

CommandInterpreter::CommandInterpreter(DriveTable table) : table_(std::move(table)) {
  for (char letter : table_.mappedDrives()) {
    std::optional<DosPath> here = table_.resolve(std::string{letter, ':'});
    if (!here || !walkToDirectory(table_, *here)) {
      table_.setCurrentDirectory(letter, {});
    }
  }
}

std::string CommandInterpreter::takeOutput() {
  return std::exchange(output_, {});
}

void CommandInterpreter::printLine(std::string_view text) {
  output_ += text;
  output_ += "\r\n";
}

std::string CommandInterpreter::currentDirectoryText(char letter) const {
  std::optional<DosPath> here = table_.resolve(std::string{letter, ':'});
  std::optional<DriveDirectory> dir = here ? walkToDirectory(table_, *here) : std::nullopt;
  return dosPathText(letter, dir ? dir->short_path : std::vector<std::string>{});
}

std::string CommandInterpreter::prompt() const {
  return currentDirectoryText(table_.currentDrive()) + ">";
}

bool CommandInterpreter::runLine(std::string_view line) {
  line = line.substr(0, line.find_first_of("\r\n"));
  line = trim(line);
  if (line.empty()) {
    return true;
  }
  if (isDriveOnly(line)) {
    changeDrive(line[0]);
    return true;
  }
  std::size_t name_end = std::min(line.find_first_of(kNameEnd), line.size());
  std::string name = cp437Upper(line.substr(0, name_end));
  std::string_view arguments = trim(line.substr(name_end));
  if (name == "CD" || name == "CHDIR") {
    changeDirectory(arguments);
  } else if (name == "DIR") {
    listDirectory(arguments);
  } else if (name == "EXIT") {
    return false;
  } else {
    printLine("Bad command or file name");
  }
  return true;
}

void CommandInterpreter::changeDrive(char letter) {
  if (!table_.setCurrentDrive(letter)) {
    printLine("Invalid drive");
  }
}

void CommandInterpreter::changeDirectory(std::string_view argument) {
  if (argument.empty() || isDriveOnly(argument)) {
    const char letter = argument.empty()
                            ? table_.currentDrive()
                            : static_cast<char>(cp437Upper(static_cast<std::uint8_t>(argument[0])));
    if (!table_.isMapped(letter)) {
      printLine("Invalid drive");
      return;
    }
    printLine(currentDirectoryText(static_cast<char>(letter)));
    return;
  }
  std::optional<DosPath> target = table_.resolve(argument);
  if (!target) {
    printLine("Invalid drive");
    return;
  }
  std::optional<DriveDirectory> dir = walkToDirectory(table_, *target);
  if (!dir) {
    printLine("Invalid directory");
    return;
  }
  table_.setCurrentDirectory(target->drive, dir->host_names);
}

void CommandInterpreter::listDirectory(std::string_view arguments) {
  std::optional<DosPath> target = table_.resolve(dirPathArgument(arguments));
  if (!target) {
    printLine("Invalid drive");
    return;
  }
  std::optional<DriveDirectory> dir = walkToDirectory(table_, *target);
  std::optional<DosPathPart> wanted;
  if (!dir && !target->parts.empty()) {
    // Not a directory: the last component names entries of its parent (wildcards allowed).
    wanted = target->parts.back();
    target->parts.pop_back();
    dir = walkToDirectory(table_, *target);
  }
  if (!dir) {
    printLine("Path not found");
    return;
  }
  DirectoryListing listing;
  listing.drive = target->drive;
  listing.short_path = dir->short_path;
  listing.free_bytes = freeBytes(dir->canonical_path);
  if (!wanted && !target->parts.empty()) {
    DosPath parent = *target;
    parent.parts.pop_back();
    std::optional<DriveDirectory> up = walkToDirectory(table_, parent);
    listing.entries.push_back({ShortName{".", ""}, true, 0, localTimestamp(dir->modified_s)});
    listing.entries.push_back(
        {ShortName{"..", ""}, true, 0, localTimestamp(up ? up->modified_s : dir->modified_s)});
  }
  std::string pattern = wanted ? normaliseTypedName(wanted->name) : std::string{};
  std::optional<std::vector<HostEntry>> entries =
      listHostDirectory(dir->canonical_path, dir->canonical_root);
  for (const HostEntry& entry : entries ? *entries : std::vector<HostEntry>{}) {
    if (!wanted || matchesPattern(entry.short_name, pattern) || entry.host_name == wanted->name) {
      listing.entries.push_back(toListingEntry(entry));
    }
  }
  if (listing.entries.empty()) {
    for (const std::string& text : formatListingHeader(listing.drive, listing.short_path)) {
      printLine(text);
    }
    printLine("File not found");
    return;
  }
  for (const std::string& text : formatDirectoryListing(listing)) {
    printLine(text);
  }
}

}  // namespace zanfly
