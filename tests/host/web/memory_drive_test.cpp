// The in-memory drive's tree through the directory functions that serve it in the page.
#include "host/web/memory_drive.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace zanfly {
namespace {

std::vector<std::string> names(const char* path) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(path);
  if (dir == nullptr) {
    return found;
  }
  while (const dirent* entry = ::readdir(dir)) {
    found.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return found;
}

std::string real(const char* path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path, nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string("(none)");
}

TEST(MemoryDrive, FoldersListTheirOwnEntriesOnly) {
  EXPECT_EQ(names("/"), (std::vector<std::string>{".", "..", "C"}));
  EXPECT_EQ(names("/C/UTIL"), (std::vector<std::string>{".", "..", "LIST.COM", "UNZIP.EXE"}));
  EXPECT_EQ(names("/C/TEMP"), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(names("/C").size(), 2U + 9U);
}

TEST(MemoryDrive, OpeningAFileOrNothingAsAFolderFails) {
  errno = 0;
  EXPECT_EQ(::opendir("/C/CONFIG.SYS"), nullptr);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(::opendir("/C/NOWHERE"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(MemoryDrive, StatGivesKindSizeAndTheLocalDate) {
  struct stat info {};
  ASSERT_EQ(::stat("/C/GAMES/CHESS.EXE", &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_size, 87'296);
  const std::time_t when = info.st_mtim.tv_sec;
  std::tm local{};
  ASSERT_NE(::localtime_r(&when, &local), nullptr);
  EXPECT_EQ(local.tm_year + 1900, 1990);
  EXPECT_EQ(local.tm_mon + 1, 6);
  EXPECT_EQ(local.tm_mday, 18);
  EXPECT_EQ(local.tm_hour, 12);
  ASSERT_EQ(::lstat("/C/GAMES", &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(::stat("/C/GAMES/TETRIS.EXE", &info), -1);
}

TEST(MemoryDrive, RealPathTidiesAndFindsOnlyWhatIsThere) {
  EXPECT_EQ(real("/C//DOS/./../WORK/"), "/C/WORK");
  EXPECT_EQ(real("/../C"), "/C");
  EXPECT_EQ(real("/"), "/");
  EXPECT_EQ(real("/C/work"), "(none)");
  EXPECT_EQ(real("C/WORK"), "(none)");
}

TEST(MemoryDrive, TableMapsCAndStartsInWork) {
  const DriveTable table = makeMemoryDrive();
  ASSERT_NE(table.mapping('C'), nullptr);
  EXPECT_EQ(table.mapping('C')->host_root, "/C");
  EXPECT_EQ(table.currentDirectory('C'), std::vector<std::string>{"WORK"});
}

}  // namespace
}  // namespace zanfly
