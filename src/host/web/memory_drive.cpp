// The in-memory C: drive: its files, their sizes and dates, written into the page's file system.
#include "host/web/memory_drive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <array>
#include <ctime>
#include <stdexcept>

namespace zanfly {
namespace {

struct DriveFile {
  std::string_view path;  // below the root, "/" between components; a trailing "/" is a folder
  std::uint32_t size_bytes = 0;
  int year = 1991, month = 1, day = 1, hour = 0, minute = 0;
  std::string_view text;  // the file's bytes when it has readable contents (size is then theirs)
};

constexpr std::string_view kAutoexec =
    "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\UTIL\r\nSET TEMP=C:\\TEMP\r\n";
constexpr std::string_view kConfig = "FILES=20\r\nBUFFERS=15\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n";
constexpr std::string_view kReadme =
    "Games from the shareware disks live in C:\\GAMES.\r\nLetters and the budget are in "
    "C:\\WORK.\r\n";

// Children before the folder that holds them, so that each folder's date, set last, stays.
constexpr std::array<DriveFile, 23> kFiles{{
    {"COMMAND.COM", 47'845, 1991, 4, 9, 5, 0, {}},
    {"AUTOEXEC.BAT", 0, 1992, 3, 14, 9, 12, kAutoexec},
    {"CONFIG.SYS", 0, 1992, 3, 14, 9, 10, kConfig},
    {"README.TXT", 0, 1992, 5, 2, 18, 41, kReadme},
    {"DOS/ANSI.SYS", 9'029, 1991, 4, 9, 5, 0, {}},
    {"DOS/EDIT.COM", 413, 1991, 4, 9, 5, 0, {}},
    {"DOS/FORMAT.COM", 32'911, 1991, 4, 9, 5, 0, {}},
    {"DOS/MEM.EXE", 32'502, 1991, 4, 9, 5, 0, {}},
    {"DOS/XCOPY.EXE", 15'820, 1991, 4, 9, 5, 0, {}},
    {"DOS/", 0, 1992, 3, 14, 9, 2, {}},
    {"UTIL/UNZIP.EXE", 23'044, 1991, 7, 22, 14, 30, {}},
    {"UTIL/LIST.COM", 8'710, 1990, 11, 3, 20, 15, {}},
    {"UTIL/", 0, 1992, 3, 14, 9, 5, {}},
    {"GAMES/CHESS.EXE", 87'296, 1990, 6, 18, 12, 0, {}},
    {"GAMES/CARDS.EXE", 41'210, 1991, 2, 27, 16, 45, {}},
    {"GAMES/MAZE.COM", 6'144, 1989, 9, 1, 10, 20, {}},
    {"GAMES/SCORES.DAT", 512, 1992, 6, 1, 22, 3, {}},
    {"GAMES/", 0, 1992, 6, 1, 22, 3, {}},
    {"WORK/LETTER.TXT", 2'306, 1992, 5, 30, 11, 17, {}},
    {"WORK/BUDGET.DAT", 14'080, 1992, 6, 2, 8, 55, {}},
    {"WORK/NOTES.TXT", 977, 1992, 6, 3, 19, 26, {}},
    {"WORK/", 0, 1992, 6, 3, 19, 26, {}},
    {"TEMP/", 0, 1992, 6, 3, 19, 30, {}},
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

[[noreturn]] void refused(const std::string& path) {
  throw std::runtime_error("the in-memory drive cannot hold " + path);
}

void writeFile(const std::string& path, const DriveFile& file) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    refused(path);
  }
  bool written = true;
  if (!file.text.empty()) {
    written =
        ::write(fd, file.text.data(), file.text.size()) == static_cast<ssize_t>(file.text.size());
  } else {
    written = ::ftruncate(fd, static_cast<off_t>(file.size_bytes)) == 0;
  }
  ::close(fd);
  if (!written) {
    refused(path);
  }
}

void setDate(const std::string& path, const DriveFile& file) {
  const std::time_t when = localTime(file);
  const utimbuf times{when, when};
  if (::utime(path.c_str(), &times) != 0) {
    refused(path);
  }
}

}  // namespace

DriveTable makeMemoryDrive() {
  const std::string root(kMemoryDriveRoot);
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0) {
    if (::mkdir(root.c_str(), 0755) != 0) {
      refused(root);
    }
    for (const DriveFile& file : kFiles) {
      const bool folder = file.path.ends_with('/');
      const std::string path =
          root + "/" + std::string(folder ? file.path.substr(0, file.path.size() - 1) : file.path);
      if (folder) {
        if (::stat(path.c_str(), &info) != 0 && ::mkdir(path.c_str(), 0755) != 0) {
          refused(path);
        }
      } else {
        // A file's folder comes later in the table; it is made here, its date set there.
        const std::string parent = path.substr(0, path.rfind('/'));
        if (::stat(parent.c_str(), &info) != 0 && ::mkdir(parent.c_str(), 0755) != 0) {
          refused(parent);
        }
        writeFile(path, file);
      }
      setDate(path, file);
    }
    setDate(root, DriveFile{"", 0, 1992, 6, 3, 19, 30, {}});
  }
  DriveTable table;
  table.mapDrive('C', root);
  table.setCurrentDirectory('C', {"WORK"});
  return table;
}

}  // namespace zanfly
