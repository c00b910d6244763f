// The whole process on virtual time with the real program loader and the bundled interpreter
// as COMSPEC, on a fixture directory mapped as C: whose current directory starts at "sub": the
// program's "cd c:\" moves it to the root for the next child, whose "dir" lists the fixture's
// root on the 40-column screen from the program's text cursor on, in colour 3.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/command_process/child_program_loader.hpp"
#include "host/key_script/scripted_keys.hpp"
#include "process/command_execution.hpp"
#include "process/process_start.hpp"
#include "support/fixture_drive.hpp"
#include "support/screen_text.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;
using testing::FixtureDrive;
using testing::shownCell;
using testing::shownRow;
using testing::shownText;

// Passes each start on to the real loader and keeps the screen as it was just before the child
// started and just after it ended.
class ObservingLoader final : public ProgramLoader {
 public:
  struct Start {
    std::vector<std::uint8_t> tail;
    AdapterSnapshot before;
    AdapterSnapshot after;
    LoadOutcome outcome;
  };

  ObservingLoader(ProgramLoader& inner, const CgaAdapter& adapter)
      : inner_(inner), adapter_(adapter) {}

  LoadOutcome loadAndRun(const LoadRequest& request) override {
    Start start{request.tail, adapter_.snapshot(), {}, {}};
    start.outcome = inner_.loadAndRun(request);
    start.after = adapter_.snapshot();
    starts.push_back(start);
    return start.outcome;
  }

  std::vector<Start> starts;

 private:
  ProgramLoader& inner_;
  const CgaAdapter& adapter_;
};

TEST(BundledInterpreter, CdToTheRootHoldsForTheNextChildWhoseDirListsItFromTheTextCursor) {
  FixtureDrive fixture(fs::temp_directory_path() / ("zanfly-dos-" + std::to_string(::getpid())));
  DriveTable drives;
  ASSERT_TRUE(drives.mapDrive('C', fixture.root().string()));
  ASSERT_TRUE(drives.setCurrentDirectory('C', {"sub"}));

  VirtualClock clock;
  CgaAdapter adapter;
  KeyboardBuffer keyboard{[&clock] { clock.notify(); }};
  SpeakerTimeline speaker{[&clock] { return clock.now(); }};
  ChildProgramLoader child_loader(drives, adapter, keyboard, clock);
  ObservingLoader loader(child_loader, adapter);
  const std::vector<std::string> environment = {"COMSPEC=" ZANFLY_BINARY_DIR "/zanfly-command",
                                                "TZ=UTC0", "PATH=/usr/bin:/bin"};
  scheduleKeys(clock.scheduler(), keyboard, parseKeyScript("1:a,2:b"));
  clock.scheduler().scheduleAt(60 * kTimerInputHz,
                               [&clock](MachineTime) { clock.requestStop("limit"); });
  ProcessMachine machine{clock, adapter, keyboard, speaker, environment, &loader};

  const ProcessOutcome outcome = runProcess(machine);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.state.errorNumber, 0);
  ASSERT_EQ(loader.starts.size(), 2U);
  EXPECT_EQ(adapter.mode(), 3) << "the end restores the start-up mode";
  EXPECT_EQ(drives.currentDirectory('C'), std::vector<std::string>{});

  // "cd c:\" writes nothing.
  const ObservingLoader::Start& cd = loader.starts[0];
  EXPECT_EQ(cd.tail, buildCommandTail(ByteString::fromAscii("cd c:\\")));
  EXPECT_TRUE(cd.outcome.started);
  EXPECT_EQ(cd.before.mode, 4);
  EXPECT_EQ(cd.after.pixels, cd.before.pixels);

  // "dir" lists the root, not "sub", from the text cursor on, scrolling at the bottom.
  const ObservingLoader::Start& dir = loader.starts[1];
  EXPECT_EQ(dir.tail, buildCommandTail(ByteString::fromAscii("dir")));
  EXPECT_EQ(dir.before.mode, 4);
  const std::vector<std::string> listing = FixtureDrive::rootListing();
  const int lines = static_cast<int>(listing.size()) + 1;  // and the bytes free
  const int first_row = dir.before.cursor.row;
  const int column = dir.before.cursor.column;
  const int shift = std::max(0, first_row + lines - 24);
  const AdapterSnapshot& s = dir.after;
  EXPECT_EQ(shownText(s, first_row - shift, column, 31), listing[0]);
  for (std::size_t i = 1; i < listing.size(); ++i) {
    EXPECT_EQ(shownRow(s, first_row - shift + static_cast<int>(i)), listing[i]) << "line " << i;
  }
  const std::string free_line = shownRow(s, first_row - shift + lines - 1);
  EXPECT_TRUE(free_line.starts_with("  ") && free_line.ends_with(" bytes free")) << free_line;
  EXPECT_EQ(shownCell(s, first_row - shift + 4, 0).character, 'R');
  EXPECT_EQ(shownCell(s, first_row - shift + 4, 0).color, 3);
  EXPECT_EQ(s.cursor, (CellPosition{first_row - shift + lines, 0}));
}

}  // namespace
}  // namespace zanfly
