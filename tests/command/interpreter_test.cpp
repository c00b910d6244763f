// The interpreter's commands on a fixture tree mapped as C:: where CD goes, what it refuses
// and what it prints, and which lines are not commands at all.
#include "command/interpreter.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixture_tree.hpp"

namespace zanfly {
namespace {

struct CommandCase {
  const char* line;
  const char* output;       // what the line prints
  const char* current_dir;  // C:'s current directory afterwards, as the table stores it
};

class Interpreter : public ::testing::Test {
 protected:
  CommandInterpreter startAt(std::vector<std::string> dir) {
    DriveTable table;
    EXPECT_TRUE(table.mapDrive('C', tree.root()));
    EXPECT_TRUE(table.setCurrentDirectory('C', dir));
    return CommandInterpreter(table);
  }

  FixtureTree tree;
};

TEST_F(Interpreter, ChangeDirectoryCases) {
  const CommandCase cases[] = {
      {"cd c:\\", "", ""},
      {"cd\\", "", ""},
      {"cd..", "", ""},
      {"CD ..\\..\\..\\..", "", ""},
      {"chdir main", "", "work\\main"},
      {"Cd \\Work\\Main\\.", "", "work\\main"},
      {"cd c:", "C:\\WORK\r\n", "work"},
      {"cd", "C:\\WORK\r\n", "work"},
      {"cd \\projec~1", "", "Projects 2024"},
      {"cd \\Projects 2024", "", "Projects 2024"},
      {"cd \\inside", "", "inside"},
      {"cd \\inside\\main\\..\\..", "", ""},
      {"cd \\outside", "Invalid directory\r\n", "work"},
      {"cd \\outside\\tmp", "Invalid directory\r\n", "work"},
      {"cd \\readme.txt", "Invalid directory\r\n", "work"},
      {"cd nowhere", "Invalid directory\r\n", "work"},
      {"cd q:\\", "Invalid drive\r\n", "work"},
      {"cd q:", "Invalid drive\r\n", "work"},
  };
  for (const CommandCase& c : cases) {
    CommandInterpreter interpreter = startAt({"work"});
    EXPECT_TRUE(interpreter.runLine(c.line));
    EXPECT_EQ(interpreter.takeOutput(), c.output) << c.line;
    EXPECT_EQ(interpreter.table().mapping('C')->current_dir, c.current_dir) << c.line;
  }
}

TEST_F(Interpreter, CurrentDirectoryIsStoredByHostNameAndShownByDosName) {
  CommandInterpreter interpreter = startAt({});
  interpreter.runLine("cd projec~1");
  interpreter.runLine("cd");
  EXPECT_EQ(interpreter.takeOutput(), "C:\\PROJEC~1\r\n");
  EXPECT_EQ(interpreter.prompt(), "C:\\PROJEC~1>");
  EXPECT_EQ(interpreter.table().mapping('C')->current_dir, "Projects 2024");
}

TEST_F(Interpreter, VanishedCurrentDirectoryFallsBackToTheRoot) {
  CommandInterpreter interpreter = startAt({"gone", "away"});
  EXPECT_EQ(interpreter.table().mapping('C')->current_dir, "");
  EXPECT_EQ(interpreter.prompt(), "C:\\>");
}

TEST_F(Interpreter, OtherLinesAreBadCommandsAndExitEndsTheSession) {
  CommandInterpreter interpreter = startAt({});
  for (const char* line : {"cdx", "format c:", "c:\\command.com", "del *.*"}) {
    EXPECT_TRUE(interpreter.runLine(line));
    EXPECT_EQ(interpreter.takeOutput(), "Bad command or file name\r\n") << line;
  }
  EXPECT_TRUE(interpreter.runLine("   "));
  EXPECT_EQ(interpreter.takeOutput(), "");
  EXPECT_FALSE(interpreter.runLine("EXIT"));
}

TEST_F(Interpreter, DriveLetterAloneChangesTheCurrentDrive) {
  DriveTable table;
  ASSERT_TRUE(table.mapDrive('C', tree.root()));
  ASSERT_TRUE(table.mapDrive('D', tree.root() + "/work"));
  CommandInterpreter interpreter(table);
  interpreter.runLine("d:");
  EXPECT_EQ(interpreter.prompt(), "D:\\>");
  interpreter.runLine("e:");
  EXPECT_EQ(interpreter.takeOutput(), "Invalid drive\r\n");
  EXPECT_EQ(interpreter.table().currentDrive(), 'D');
}

TEST_F(Interpreter, DirOfANameListsOnlyMatchingEntries) {
  CommandInterpreter interpreter = startAt({});
  interpreter.runLine("dir *.txt");
  std::string output = interpreter.takeOutput();
  EXPECT_NE(output.find("README   TXT"), std::string::npos);
  EXPECT_NE(output.find("  3 File(s)  24 bytes"), std::string::npos) << output;
  EXPECT_EQ(output.find("WORK"), std::string::npos);
  interpreter.runLine("dir \\outside");
  output = interpreter.takeOutput();
  EXPECT_NE(output.find("OUTSIDE              1"), std::string::npos) << output;
  interpreter.runLine("dir nothing.at");
  EXPECT_TRUE(interpreter.takeOutput().ends_with("\r\nFile not found\r\n"));
  interpreter.runLine("dir \\no\\such");
  EXPECT_EQ(interpreter.takeOutput(), "Path not found\r\n");
}

}  // namespace
}  // namespace zanfly
