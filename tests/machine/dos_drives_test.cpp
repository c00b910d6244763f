// The DOS drive table: path resolution against per-drive current directories, host directories
// seen as DOS directories, and the binary record that carries the table to the interpreter.
#include "machine/dos_drives.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zanfly {
namespace {

using Names = std::vector<std::string>;

// C: at /c with current directory WORK\MAIN, D: at /d with X, C: current.
DriveTable twoDrives() {
  DriveTable table;
  EXPECT_TRUE(table.mapDrive('C', "/c"));
  EXPECT_TRUE(table.mapDrive('d', "/d/"));
  EXPECT_TRUE(table.setCurrentDirectory('C', {"work", "main"}));
  EXPECT_TRUE(table.setCurrentDirectory('D', {"x"}));
  return table;
}

TEST(DriveTable, DefaultMapsHostRootAsCurrentDriveC) {
  DriveTable table;
  EXPECT_EQ(table.currentDrive(), 'C');
  ASSERT_TRUE(table.isMapped('c'));
  EXPECT_EQ(table.mapping('C')->host_root, "/");
  EXPECT_EQ(table.mapping('C')->current_dir, "");
  EXPECT_EQ(table.mappedDrives(), std::vector<char>{'C'});
}

struct ResolveCase {
  const char* dos_path;
  bool ok;
  const char* host_path;  // when ok
};

TEST(DriveTable, ResolvesPathsAgainstEachDrivesCurrentDirectoryWithoutLeavingItsRoot) {
  const ResolveCase cases[] = {
      {"", true, "/c/work/main"},
      {".", true, "/c/work/main"},
      {"c:\\", true, "/c"},
      {"C:", true, "/c/work/main"},
      {"\\", true, "/c"},
      {"..", true, "/c/work"},
      {"..\\..", true, "/c"},
      {"..\\..\\..\\..", true, "/c"},
      {"\\foo", true, "/c/foo"},
      {"/foo/bar", true, "/c/foo/bar"},
      {"foo\\.\\bar\\", true, "/c/work/main/foo/bar"},
      {"c:\\a\\..\\..\\b", true, "/c/b"},
      {"c:\\a\\\\b", true, "/c/a/b"},
      {"d:bar", true, "/d/x/bar"},
      {"D:\\", true, "/d"},
      {"d:..\\..\\etc", true, "/d/etc"},
      {"e:\\", false, ""},
      {"1:\\", false, ""},
  };
  const DriveTable table = twoDrives();
  for (const ResolveCase& c : cases) {
    std::optional<DosPath> resolved = table.resolve(c.dos_path);
    ASSERT_EQ(resolved.has_value(), c.ok) << c.dos_path;
    if (c.ok) {
      EXPECT_EQ(table.hostPath(*resolved), c.host_path) << c.dos_path;
    }
  }
  EXPECT_FALSE(table.resolve(std::string_view("c:\\a\0b", 6)));
}

TEST(DriveTable, ResolvedPartsTellStoredHostNamesFromTypedNames) {
  const DriveTable table = twoDrives();
  std::optional<DosPath> resolved = table.resolve("..\\Sub");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->drive, 'C');
  EXPECT_EQ(resolved->parts, (std::vector<DosPathPart>{{"work", true}, {"Sub", false}}));
}

TEST(DriveTable, ChangingAnotherDrivesDirectoryKeepsTheCurrentDrive) {
  DriveTable table = twoDrives();
  EXPECT_TRUE(table.setCurrentDirectory('D', {"y", "z"}));
  EXPECT_EQ(table.currentDrive(), 'C');
  EXPECT_EQ(table.mapping('D')->current_dir, "y\\z");
  EXPECT_EQ(table.currentDirectory('D'), (Names{"y", "z"}));
  EXPECT_EQ(table.currentDirectory('C'), (Names{"work", "main"}));
}

TEST(DriveTable, RefusesWhatCannotBeStoredOrIsNotMapped) {
  DriveTable table = twoDrives();
  EXPECT_FALSE(table.setCurrentDirectory('C', {"a\\b"}));
  EXPECT_FALSE(table.setCurrentDirectory('C', {".."}));
  EXPECT_FALSE(table.setCurrentDirectory('C', {""}));
  EXPECT_FALSE(table.setCurrentDirectory('Q', {"a"}));
  EXPECT_EQ(table.mapping('C')->current_dir, "work\\main");
  EXPECT_FALSE(table.setCurrentDrive('Q'));
  EXPECT_FALSE(table.mapDrive('C', "relative/dir"));
  EXPECT_FALSE(table.mapDrive('[', "/x"));
  EXPECT_TRUE(table.setCurrentDrive('d'));
  EXPECT_EQ(table.currentDrive(), 'D');
}

TEST(DriveTable, MappingNormalisesTheRootAndStartsAtIt) {
  DriveTable table = twoDrives();
  EXPECT_TRUE(table.mapDrive('C', "//tmp/./fix/../fixture//"));
  EXPECT_EQ(table.mapping('C')->host_root, "/tmp/fixture");
  EXPECT_EQ(table.mapping('C')->current_dir, "");
}

struct HostDirCase {
  const char* root;
  const char* host_dir;
  Names expected;
};

TEST(DriveTable, HostDirectoryBecomesDosDirectoryOrTheRootWhenOutside) {
  const HostDirCase cases[] = {
      {"/", "/home/user/work", {"home", "user", "work"}},
      {"/", "/", {}},
      {"/tmp/fixture", "/tmp/fixture", {}},
      {"/tmp/fixture", "/tmp/fixture/sub/deeper", {"sub", "deeper"}},
      {"/tmp/fixture", "/tmp/fixture2/sub", {}},
      {"/tmp/fixture", "/tmp", {}},
      {"/tmp/fixture", "/tmp/fixture/../other", {}},
      {"/", "/odd\\name/x", {}},
      {"/", "relative", {}},
  };
  for (const HostDirCase& c : cases) {
    DriveTable table;
    ASSERT_TRUE(table.mapDrive('C', c.root));
    EXPECT_EQ(table.dosDirectoryOf('C', c.host_dir), c.expected) << c.root << " " << c.host_dir;
  }
}

TEST(DriveTableRecord, HasTheDocumentedLayout) {
  DriveTable table = twoDrives();
  using namespace std::string_literals;
  const std::string expected = "ZDOS1\0C\0C\0/c\0work\\main\0D\0/d\0x\0\0"s;
  EXPECT_EQ(serializeDriveTable(table), expected);
}

TEST(DriveTableRecord, RoundTripsEveryDriveAndTheCurrentDrive) {
  DriveTable table = twoDrives();
  ASSERT_TRUE(table.mapDrive('Z', "/z dir/with spaces"));
  ASSERT_TRUE(table.setCurrentDrive('Z'));
  std::optional<DriveTable> back = parseDriveTable(serializeDriveTable(table));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->currentDrive(), 'Z');
  EXPECT_EQ(back->mappedDrives(), (std::vector<char>{'C', 'D', 'Z'}));
  EXPECT_EQ(back->mapping('Z')->host_root, "/z dir/with spaces");
  EXPECT_EQ(back->currentDirectory('C'), (Names{"work", "main"}));
  EXPECT_EQ(back->currentDirectory('D'), (Names{"x"}));
}

TEST(DriveTableRecord, ListsOnlyMappedDrivesSoAnUnlistedCIsUnmapped) {
  using namespace std::string_literals;
  std::optional<DriveTable> table = parseDriveTable("ZDOS1\0D\0D\0/d\0\0\0"s);
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->isMapped('C'));
  EXPECT_EQ(table->currentDrive(), 'D');
}

TEST(DriveTableRecord, RejectsMalformedRecords) {
  using namespace std::string_literals;
  const std::string bad[] = {
      ""s,
      "ZDOS2\0C\0C\0/\0\0\0"s,
      "ZDOS1\0C\0C\0/\0\0"s,            // list not ended
      "ZDOS1\0C\0C\0/\0\0\0extra"s,     // bytes after the end
      "ZDOS1\0D\0C\0/\0\0\0"s,          // current drive not mapped
      "ZDOS1\0C\0\0"s,                  // no drive at all
      "ZDOS1\0CC\0C\0/\0\0\0"s,         // current drive not one letter
      "ZDOS1\0C\0c\0/\0\0\0"s,          // letters are capitals
      "ZDOS1\0C\0C\0/\0\0C\0/\0\0\0"s,  // drive listed twice
      "ZDOS1\0C\0C\0rel\0\0\0"s,        // root not absolute
      "ZDOS1\0C\0C\0/\0a\\..\0\0"s,     // current directory not storable
      "ZDOS1\0C\0C\0/\0a\\\\b\0\0"s,    // empty component
      "ZDOS1\0C\0C\0/"s,                // cut short
  };
  for (const std::string& bytes : bad) {
    EXPECT_FALSE(parseDriveTable(bytes)) << bytes;
  }
}

}  // namespace
}  // namespace zanfly
