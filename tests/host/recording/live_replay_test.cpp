// The whole program recorded on the real clock, with a host that stalls (a slow start, looks
// held up as a slow disk holds up the recording's writes), writes the same files as the same
// run under virtual time: the host's delays never move machine time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/clock/real_clock.hpp"
#include "host/key_script/scripted_keys.hpp"
#include "host/recording/recording.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/speaker_timeline.hpp"
#include "process/process_start.hpp"
#include "support/files.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;

// How a host holds the machine thread up.
struct Stalls {
  std::chrono::milliseconds at_start{0};
  std::chrono::milliseconds every_third_refresh{0};
};

// The program with `script`'s keys, recorded in `dir` on `clock` (the launcher's way), with the
// host stalling as `stalls` says; the files it wrote.
std::map<std::string, std::string> recordRun(MachineClock& clock, bool looks_at_changes,
                                             const fs::path& dir, const std::string& script,
                                             Stalls stalls) {
  CgaAdapter adapter;
  KeyboardBuffer keyboard([&clock] { clock.notify(); });
  SpeakerTimeline speaker([&clock] { return clock.now(); });
  clock.setAtWaitEnd([&keyboard] { keyboard.admitTyped(); });
  RecordingOptions options;
  options.dir = dir;
  options.looks_at_changes = looks_at_changes;
  {
    Recording recording(options, adapter, speaker, clock);
    keyboard.setObserver([&recording](PcKey key) { recording.keyTyped(key); });
    recording.start();
    scheduleKeys(clock.scheduler(), keyboard, parseKeyScript(script));
    int refreshes = 0;
    const auto slow = clock.scheduler().watchEvery(
        kDisplayRefreshCounts / 2, kDisplayRefreshCounts, [&](MachineTime) {
          if (++refreshes % 3 == 0) {
            std::this_thread::sleep_for(stalls.every_third_refresh);
          }
        });
    std::this_thread::sleep_for(stalls.at_start);
    const std::vector<std::string> environment;  // no interpreter: the run reports and ends
    ProcessMachine machine{clock, adapter, keyboard, speaker, environment, nullptr};
    runProcess(machine);
    clock.scheduler().cancel(slow);
    clock.shutDown();
    recording.finish(clock.now());
  }
  clock.setAtWaitEnd({});
  return testing::readTree(dir);
}

class LiveReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zanfly-live-replay-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(LiveReplay, HostStallsChangeNeitherTheFramesNorTheAudioOfAScriptedRun) {
  const std::string script = "0.5:a,0.8:Enter";
  VirtualClock virtual_clock;
  const auto replayed = recordRun(virtual_clock, false, dir_ / "fast", script, {});
  RealClock real_clock;
  const auto live = recordRun(real_clock, true, dir_ / "live", script,
                              {.at_start = std::chrono::milliseconds(150),
                               .every_third_refresh = std::chrono::milliseconds(25)});
  ASSERT_GT(replayed.size(), 10U);
  ASSERT_TRUE(replayed.contains("audio.wav"));
  std::vector<std::string> differing;
  for (const auto& [name, bytes] : replayed) {
    if (!live.contains(name) || live.at(name) != bytes) {
      differing.push_back(name);
    }
  }
  EXPECT_EQ(live.size(), replayed.size());
  EXPECT_TRUE(differing.empty()) << differing.size() << " files differ, the first "
                                 << differing.front();
}

}  // namespace
}  // namespace zanfly
