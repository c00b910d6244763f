// zanfly-command run as zanfly runs it: a child process with the drive table on descriptor 3,
// on a fixture tree mapped as C:. What one child does to a drive's current directory is what
// the next one sees.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dos_link/dos_link.hpp"
#include "fixture_tree.hpp"

namespace zanfly {
namespace {

struct ChildRun {
  std::string output;
  std::optional<DriveTable> table;  // as the child handed it back
  int status = -1;
};

// Runs the interpreter with `args` after the program's path, `table` on descriptor 3 (none:
// descriptor 3 left closed) and `input` on standard input.
ChildRun runInterpreter(const std::vector<std::string>& args,
                        const std::optional<DriveTable>& table, const std::string& input = "") {
  ChildRun run;
  std::optional<DosLinkPair> link = createDosLink();
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> in{-1, -1};
  EXPECT_TRUE(link);
  EXPECT_EQ(::pipe2(out.data(), O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(in.data(), O_CLOEXEC), 0);
  LinkFd out_read(out[0]), out_write(out[1]), in_read(in[0]), in_write(in[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 2);
  if (table) {
    posix_spawn_file_actions_adddup2(&actions, link->child_end.get(), kChildLinkFd);
  }
  const std::string program = ZANFLY_BINARY_DIR "/zanfly-command";
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::string tz = "TZ=UTC0";
  std::array<char*, 2> envp{tz.data(), nullptr};
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << program;
  link->child_end.reset();
  out_write.reset();
  in_read.reset();
  if (spawned != 0) {
    return run;
  }
  if (table) {
    EXPECT_TRUE(sendDriveTable(link->parent_end.get(), *table));
  }
  EXPECT_TRUE(writeAllToFd(in_write.get(), input));
  in_write.reset();
  run.output = readAllFromFd(out_read.get()).value_or("");
  run.table = receiveDriveTable(link->parent_end.get());
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> outputLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    if (end == std::string::npos) {
      break;
    }
    lines.push_back(output.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void expectFortyColumns(const std::string& output) {
  for (const std::string& line : outputLines(output)) {
    EXPECT_LE(line.size(), 40u) << line;
    EXPECT_EQ(line.find_first_of("\r\n\t\b\a"), std::string::npos) << line;
  }
}

class InterpreterProcess : public ::testing::Test {
 protected:
  InterpreterProcess() { EXPECT_TRUE(table.mapDrive('C', tree.root())); }

  FixtureTree tree;
  DriveTable table;
};

TEST_F(InterpreterProcess, ChangeToRootThenDirListsTheDrivesRoot) {
  ASSERT_TRUE(table.setCurrentDirectory('C', {"work", "main"}));
  ChildRun cd = runInterpreter({"/C", "cd c:\\"}, table);
  EXPECT_EQ(cd.status, 0);
  EXPECT_EQ(cd.output, "");
  ASSERT_TRUE(cd.table);
  EXPECT_EQ(cd.table->mapping('C')->current_dir, "");

  ChildRun dir = runInterpreter({"/C", "dir"}, cd.table);
  EXPECT_EQ(dir.status, 0);
  std::vector<std::string> lines = outputLines(dir.output);
  const std::vector<std::string> expected = {
      " Volume in drive C has no label",
      " Directory of C:\\",
      "",
      "CAF\x90     TXT         5 03-05-24   2:07p",
      "INSIDE       <DIR>     03-05-24   2:07p",
      "LONG_F~1 TEX      1000 03-05-24   2:07p",
      "OUTSIDE              1 03-05-24   2:07p",
      "PROJEC~1     <DIR>     03-05-24   2:07p",
      "README   TXT        12 03-05-24   2:07p",
      "WORK         <DIR>     03-05-24   2:07p",
      "__~1     TXT         7 03-05-24   2:07p",
      "  5 File(s)  1025 bytes",
  };
  ASSERT_EQ(lines.size(), expected.size() + 1) << dir.output;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[i], expected[i]);
  }
  EXPECT_TRUE(lines.back().starts_with("  ") && lines.back().ends_with(" bytes free"))
      << lines.back();
  expectFortyColumns(dir.output);
}

TEST_F(InterpreterProcess, DirectorySetByOneChildIsTheNextChildsCurrentDirectory) {
  ChildRun cd = runInterpreter({"/c", "CD", "work\\main"}, table);
  ASSERT_TRUE(cd.table);
  EXPECT_EQ(cd.table->mapping('C')->current_dir, "work\\main");

  ChildRun show = runInterpreter({"/C", "cd"}, cd.table);
  EXPECT_EQ(show.output, "C:\\WORK\\MAIN\r\n");

  ChildRun dir = runInterpreter({"/C", "dir .."}, cd.table);
  std::vector<std::string> lines = outputLines(dir.output);
  ASSERT_EQ(lines.size(), 9u) << dir.output;
  EXPECT_EQ(lines[1], " Directory of C:\\WORK");
  EXPECT_EQ(lines[3], ".            <DIR>     03-05-24   2:07p");
  EXPECT_EQ(lines[4], "..           <DIR>     03-05-24   2:07p");
  EXPECT_EQ(lines[5], "MAIN         <DIR>     03-05-24   2:07p");
  EXPECT_EQ(lines[6], "NOTES    MD          3 03-05-24   2:07p");
  EXPECT_EQ(lines[7], "  1 File(s)  3 bytes");
}

TEST_F(InterpreterProcess, ChangingAnotherDrivesDirectoryKeepsTheCurrentDrive) {
  ASSERT_TRUE(table.mapDrive('D', tree.root() + "/work"));
  ChildRun cd = runInterpreter({"/C", "cd d:\\main"}, table);
  EXPECT_EQ(cd.output, "");
  ASSERT_TRUE(cd.table);
  EXPECT_EQ(cd.table->currentDrive(), 'C');
  EXPECT_EQ(cd.table->mapping('D')->current_dir, "main");
  EXPECT_EQ(cd.table->mapping('C')->current_dir, "");
}

TEST_F(InterpreterProcess, UnknownCommandsAndEmptyTextWriteOnlyTheirMessage) {
  EXPECT_EQ(runInterpreter({"/C", "format c:"}, table).output, "Bad command or file name\r\n");
  EXPECT_EQ(runInterpreter({"/C", ""}, table).output, "");
  EXPECT_EQ(runInterpreter({"/C", "cd nowhere"}, table).output, "Invalid directory\r\n");
}

TEST_F(InterpreterProcess, WithoutATailItPromptsAndEchoesUntilExit) {
  ChildRun run = runInterpreter({}, table, "cd wprk\b\b\borK\r\ncd\rexit\ncd \\\n");
  EXPECT_EQ(run.output,
            "C:\\>cd wprk\b \b\b \b\b \borK\r\n\r\nC:\\WORK>cd\r\nC:\\WORK\r\n\r\n"
            "C:\\WORK>exit\r\n");
  ASSERT_TRUE(run.table);
  EXPECT_EQ(run.table->mapping('C')->current_dir, "work");
}

TEST_F(InterpreterProcess, EndOfInputEndsThePrompt) {
  EXPECT_EQ(runInterpreter({}, table, "").output, "C:\\>\r\n");
  EXPECT_EQ(runInterpreter({}, table, "cd").output, "C:\\>cd\r\nC:\\\r\n\r\nC:\\>\r\n");
}

TEST_F(InterpreterProcess, WithoutALinkItRunsOnItsOwnAndWritesNothingBack) {
  ChildRun run = runInterpreter({"/C", "cd"}, std::nullopt);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.table);
  ASSERT_FALSE(run.output.empty());
  EXPECT_TRUE(run.output.starts_with("C:\\")) << run.output;
  EXPECT_TRUE(run.output.ends_with("\r\n"));
}

}  // namespace
}  // namespace zanfly
