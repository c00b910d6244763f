// The in-memory C: drive: its files, their sizes and dates.
#include "host/web/memory_drive.hpp"

#include <algorithm>
#include <array>

namespace zanfly {
namespace {

struct DriveFile {
  std::string_view path;  // below the root, "/" between components; a trailing "/" is a folder
  std::uint32_t size_bytes = 0;
  int year = 1991, month = 1, day = 1, hour = 0, minute = 0;
};

// The sizes of the three text files are those of the texts they would hold:
//   AUTOEXEC.BAT  "@ECHO OFF", "PROMPT $P$G", "PATH C:\DOS;C:\UTIL", "SET TEMP=C:\TEMP"
//   CONFIG.SYS    "FILES=20", "BUFFERS=15", "DEVICE=C:\DOS\ANSI.SYS"
//   README.TXT    two lines on where the games and the letters are
constexpr std::array<DriveFile, 24> kFiles{{
    {"/", 0, 1992, 6, 3, 19, 30},
    {"COMMAND.COM", 47'845, 1991, 4, 9, 5, 0},
    {"AUTOEXEC.BAT", 63, 1992, 3, 14, 9, 12},
    {"CONFIG.SYS", 46, 1992, 3, 14, 9, 10},
    {"README.TXT", 90, 1992, 5, 2, 18, 41},
    {"DOS/", 0, 1992, 3, 14, 9, 2},
    {"DOS/ANSI.SYS", 9'029, 1991, 4, 9, 5, 0},
    {"DOS/EDIT.COM", 413, 1991, 4, 9, 5, 0},
    {"DOS/FORMAT.COM", 32'911, 1991, 4, 9, 5, 0},
    {"DOS/MEM.EXE", 32'502, 1991, 4, 9, 5, 0},
    {"DOS/XCOPY.EXE", 15'820, 1991, 4, 9, 5, 0},
    {"UTIL/", 0, 1992, 3, 14, 9, 5},
    {"UTIL/UNZIP.EXE", 23'044, 1991, 7, 22, 14, 30},
    {"UTIL/LIST.COM", 8'710, 1990, 11, 3, 20, 15},
    {"GAMES/", 0, 1992, 6, 1, 22, 3},
    {"GAMES/CHESS.EXE", 87'296, 1990, 6, 18, 12, 0},
    {"GAMES/CARDS.EXE", 41'210, 1991, 2, 27, 16, 45},
    {"GAMES/MAZE.COM", 6'144, 1989, 9, 1, 10, 20},
    {"GAMES/SCORES.DAT", 512, 1992, 6, 1, 22, 3},
    {"WORK/", 0, 1992, 6, 3, 19, 26},
    {"WORK/LETTER.TXT", 2'306, 1992, 5, 30, 11, 17},
    {"WORK/BUDGET.DAT", 14'080, 1992, 6, 2, 8, 55},
    {"WORK/NOTES.TXT", 977, 1992, 6, 3, 19, 26},
    {"TEMP/", 0, 1992, 6, 3, 19, 30},
}};

// The file's date as the page's local time shows it, whatever the page's time zone.
std::time_t localTime(const DriveFile& file) {
  std::tm local{};
  local.tm_year = file.year - 1900;
  local.tm_mon = file.month - 1;
  local.tm_mday = file.day;
  local.tm_hour = file.hour;
  local.tm_min = file.minute;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::vector<MemoryNode> makeNodes() {
  std::vector<MemoryNode> nodes;
  const std::string root(kMemoryDriveRoot);
  for (const DriveFile& file : kFiles) {
    const bool folder = file.path.ends_with('/');
    std::string below(folder ? file.path.substr(0, file.path.size() - 1) : file.path);
    nodes.push_back(MemoryNode{below.empty() ? root : root + "/" + below, folder, file.size_bytes,
                               localTime(file)});
  }
  std::stable_sort(nodes.begin() + 1, nodes.end(),
                   [](const MemoryNode& a, const MemoryNode& b) { return a.path < b.path; });
  return nodes;
}

}  // namespace

const std::vector<MemoryNode>& memoryDriveNodes() {
  static const std::vector<MemoryNode> nodes = makeNodes();
  return nodes;
}

DriveTable makeMemoryDrive() {
  DriveTable table;
  table.mapDrive('C', kMemoryDriveRoot);
  table.setCurrentDirectory('C', {"WORK"});
  return table;
}

}  // namespace zanfly
