// The DOS drive table: mapping, lexical path resolution and the binary hand-over record.
#include "machine/dos_drives.hpp"

#include <cstddef>

namespace zanfly {
namespace {

constexpr std::string_view kMagic{"ZDOS1\0", 6};

std::optional<std::size_t> driveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') {
    letter = static_cast<char>(letter - 'a' + 'A');
  }
  if (letter < 'A' || letter > 'Z') {
    return std::nullopt;
  }
  return static_cast<std::size_t>(letter - 'A');
}

bool isStorableComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view{"\\/\0", 3}) == std::string_view::npos;
}

// Splits `text` at every character in `separators`, dropping empty pieces.
std::vector<std::string_view> splitPath(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    if (end > start) {
      pieces.push_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return pieces;
}

std::string joinComponents(const std::vector<std::string>& names, char separator) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) {
      joined += separator;
    }
    joined += name;
  }
  return joined;
}

// Reads one NUL-ended field of the hand-over record at `pos`, moving `pos` past the NUL.
std::optional<std::string_view> takeField(std::string_view bytes, std::size_t& pos) {
  std::size_t end = bytes.find('\0', pos);
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view field = bytes.substr(pos, end - pos);
  pos = end + 1;
  return field;
}

}  // namespace

std::string normaliseHostPath(std::string_view host_path) {
  if (host_path.empty() || host_path.front() != '/') {
    return {};
  }
  std::vector<std::string> kept;
  for (std::string_view piece : splitPath(host_path, "/")) {
    if (piece == ".") {
      continue;
    }
    if (piece == "..") {
      if (!kept.empty()) {
        kept.pop_back();
      }
      continue;
    }
    kept.emplace_back(piece);
  }
  std::string path(1, '/');
  path += joinComponents(kept, '/');
  return path;
}

DriveTable::DriveTable() {
  drives_[kDefaultDrive - 'A'] = DriveMapping{"/", ""};
}

bool DriveTable::mapDrive(char letter, std::string_view host_root) {
  std::optional<std::size_t> index = driveIndex(letter);
  if (!index || host_root.find('\0') != std::string_view::npos) {
    return false;
  }
  std::string root = normaliseHostPath(host_root);
  if (root.empty()) {
    return false;
  }
  drives_[*index] = DriveMapping{std::move(root), ""};
  return true;
}

bool DriveTable::isMapped(char letter) const {
  return mapping(letter) != nullptr;
}

const DriveMapping* DriveTable::mapping(char letter) const {
  std::optional<std::size_t> index = driveIndex(letter);
  if (!index || !drives_[*index]) {
    return nullptr;
  }
  return &*drives_[*index];
}

std::vector<char> DriveTable::mappedDrives() const {
  std::vector<char> letters;
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    if (drives_[i]) {
      letters.push_back(static_cast<char>('A' + i));
    }
  }
  return letters;
}

bool DriveTable::setCurrentDrive(char letter) {
  std::optional<std::size_t> index = driveIndex(letter);
  if (!index || !drives_[*index]) {
    return false;
  }
  current_drive_ = static_cast<char>('A' + *index);
  return true;
}

bool DriveTable::setCurrentDirectory(char letter, const std::vector<std::string>& host_names) {
  std::optional<std::size_t> index = driveIndex(letter);
  if (!index || !drives_[*index]) {
    return false;
  }
  for (const std::string& name : host_names) {
    if (!isStorableComponent(name)) {
      return false;
    }
  }
  drives_[*index]->current_dir = joinComponents(host_names, '\\');
  return true;
}

std::vector<std::string> DriveTable::currentDirectory(char letter) const {
  std::vector<std::string> names;
  if (const DriveMapping* drive = mapping(letter)) {
    for (std::string_view piece : splitPath(drive->current_dir, "\\")) {
      names.emplace_back(piece);
    }
  }
  return names;
}

std::optional<DosPath> DriveTable::resolve(std::string_view dos_path) const {
  if (dos_path.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  DosPath path;
  path.drive = current_drive_;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    std::optional<std::size_t> index = driveIndex(dos_path[0]);
    if (!index) {
      return std::nullopt;
    }
    path.drive = static_cast<char>('A' + *index);
    dos_path.remove_prefix(2);
  }
  if (!isMapped(path.drive)) {
    return std::nullopt;
  }
  if (dos_path.empty() || (dos_path.front() != '\\' && dos_path.front() != '/')) {
    for (std::string& name : currentDirectory(path.drive)) {
      path.parts.push_back(DosPathPart{std::move(name), true});
    }
  }
  for (std::string_view piece : splitPath(dos_path, "\\/")) {
    if (piece == ".") {
      continue;
    }
    if (piece == "..") {
      if (!path.parts.empty()) {
        path.parts.pop_back();
      }
      continue;
    }
    path.parts.push_back(DosPathPart{std::string(piece), false});
  }
  return path;
}

std::string DriveTable::hostPath(const DosPath& path) const {
  const DriveMapping* drive = mapping(path.drive);
  if (drive == nullptr) {
    return {};
  }
  std::string host = drive->host_root;
  for (const DosPathPart& part : path.parts) {
    if (host.back() != '/') {
      host += '/';
    }
    host += part.name;
  }
  return host;
}

std::vector<std::string> DriveTable::dosDirectoryOf(char letter, std::string_view host_dir) const {
  const DriveMapping* drive = mapping(letter);
  std::string dir = normaliseHostPath(host_dir);
  if (drive == nullptr || dir.empty()) {
    return {};
  }
  const std::string& root = drive->host_root;
  std::string_view below;
  if (root == "/") {
    below = std::string_view(dir).substr(1);
  } else if (dir == root) {
    return {};
  } else if (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0 &&
             dir[root.size()] == '/') {
    below = std::string_view(dir).substr(root.size() + 1);
  } else {
    return {};
  }
  std::vector<std::string> names;
  for (std::string_view piece : splitPath(below, "/")) {
    if (!isStorableComponent(piece)) {
      return {};
    }
    names.emplace_back(piece);
  }
  return names;
}

std::string serializeDriveTable(const DriveTable& table) {
  std::string bytes(kMagic);
  bytes += table.currentDrive();
  bytes += '\0';
  for (char letter : table.mappedDrives()) {
    const DriveMapping& drive = *table.mapping(letter);
    bytes += letter;
    bytes += '\0';
    bytes += drive.host_root;
    bytes += '\0';
    bytes += drive.current_dir;
    bytes += '\0';
  }
  bytes += '\0';
  return bytes;
}

std::optional<DriveTable> parseDriveTable(std::string_view bytes) {
  if (bytes.substr(0, kMagic.size()) != kMagic) {
    return std::nullopt;
  }
  std::size_t pos = kMagic.size();
  std::optional<std::string_view> current = takeField(bytes, pos);
  if (!current || current->size() != 1) {
    return std::nullopt;
  }
  // The record lists every mapped drive: the default C: mapping holds only if it is listed.
  DriveTable table;
  table.drives_.fill(std::nullopt);
  std::array<bool, 26> seen{};
  while (true) {
    std::optional<std::string_view> letter = takeField(bytes, pos);
    if (!letter) {
      return std::nullopt;
    }
    if (letter->empty()) {
      break;
    }
    std::optional<std::string_view> root = takeField(bytes, pos);
    std::optional<std::string_view> dir = root ? takeField(bytes, pos) : std::nullopt;
    std::optional<std::size_t> index =
        letter->size() == 1 ? driveIndex((*letter)[0]) : std::nullopt;
    if (!dir || !index || (*letter)[0] != static_cast<char>('A' + *index) || seen[*index]) {
      return std::nullopt;
    }
    seen[*index] = true;
    std::vector<std::string> names;
    for (std::string_view piece : splitPath(*dir, "\\")) {
      names.emplace_back(piece);
    }
    if (!table.mapDrive((*letter)[0], *root) || joinComponents(names, '\\') != *dir ||
        !table.setCurrentDirectory((*letter)[0], names)) {
      return std::nullopt;
    }
  }
  if (pos != bytes.size() || !table.setCurrentDrive((*current)[0]) ||
      (*current)[0] != table.currentDrive()) {
    return std::nullopt;
  }
  return table;
}

}  // namespace zanfly
