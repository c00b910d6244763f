// Recordings as the user makes them with the zanfly command: a folder holds one run, a bad
// folder is a bad option, a run stopped by a signal or by a file-size limit keeps valid files
// up to the stop, and a live run's keys.txt replays it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/recording/png_writer.hpp"
#include "support/files.hpp"
#include "support/shell_run.hpp"
#include "support/tmux_server.hpp"

namespace {

namespace fs = std::filesystem;

using zanfly::testing::ShellRun;

const std::string kZanfly = std::string(ZANFLY_BINARY_DIR) + "/zanfly";
// What a command prints comes from the host: an interpreter that cannot be started gives the
// same report everywhere.
const std::string kFixedComspec = "COMSPEC=/nonexistent";

ShellRun runZanfly(const std::string& args) {
  return zanfly::testing::runShell("env " + kFixedComspec + " " + kZanfly + " " + args +
                                   " </dev/null 2>&1");
}

using zanfly::testing::readFile;

std::uint32_t u32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// Seconds of samples in a WAV whose header agrees with its length; -1 when it does not.
double validWavSeconds(const fs::path& path) {
  const std::string bytes = readFile(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0 ||
      u32(bytes, 4) != bytes.size() - 8 || u32(bytes, 40) != bytes.size() - 44) {
    return -1;
  }
  return static_cast<double>(bytes.size() - 44) / 2 / 48'000;
}

// Every frame file decodes; returns how many there are.
std::size_t validFrames(const fs::path& dir) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir / "frames")) {
    EXPECT_GT(entry.file_size(), 0U) << entry.path();
    EXPECT_NO_THROW(zanfly::readPng(entry.path())) << entry.path();
    ++count;
  }
  return count;
}

// A picture of a recording and the machine time (ms) of the frame that first showed it.
struct Picture {
  std::uint64_t ms = 0;
  std::string rgb;
  bool operator==(const Picture& other) const { return rgb == other.rgb; }
};

// The pictures of a recording in order, each once where it follows itself.
std::vector<Picture> distinctPictures(const fs::path& dir) {
  std::map<std::uint64_t, fs::path> frames;
  for (const auto& entry : fs::directory_iterator(dir / "frames")) {
    frames[std::stoull(entry.path().stem().string())] = entry.path();
  }
  std::vector<Picture> pictures;
  for (const auto& [ms, path] : frames) {
    const zanfly::RgbImage picture = zanfly::readPng(path);
    std::string bytes(picture.rgb.begin(), picture.rgb.end());
    if (pictures.empty() || pictures.back().rgb != bytes) {
      pictures.push_back({ms, std::move(bytes)});
    }
  }
  return pictures;
}

struct Child {
  pid_t pid = -1;
  int output = -1;  // standard output and error
};

// zanfly with `args` in a child whose `prepare` runs before the exec.
Child startZanfly(const std::vector<std::string>& args, const std::function<void()>& prepare) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  std::vector<std::string> argv_strings = {kZanfly};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_strings) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::putenv(const_cast<char*>(kFixedComspec.c_str()));
    prepare();
    ::execv(kZanfly.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

// Waits for the child's end; its exit status (-1 if it did not exit) and what it printed.
ShellRun finishChild(const Child& child) {
  ShellRun run;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(child.output, buffer, sizeof buffer)) > 0) {
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(child.output);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A live run and its replay under virtual time show the same pictures in the same order.
// Each picture is one of the states the program passes through, and both runs pass through the
// same states in the same order; which of them a display refresh catches is another matter.
// Under virtual time the program draws without machine time passing between its waits, so the
// replay's refreshes catch only what stands when it waits. Under real time drawing takes host
// time, and while nothing paces the program (the tone queue filling at the start, or machine
// time that ran on while the launcher still set the machine up) a refresh can catch the circles
// at any step of their growth, and a machine thread held up by a loaded host catches up by
// drawing steps that no refresh of its sees. How many pictures of its own either run holds
// there depends on the host's speed; what holds under any load is that every other picture
// comes in the same order in both, that each picture of its own shows the start, before the
// first key, and that from the first key on the pictures are the same.
void expectTheSamePictures(const fs::path& live, const fs::path& replay) {
  const std::string keys = readFile(live / "keys.txt");
  const auto first_key_ms = static_cast<std::uint64_t>(std::stod(keys) * 1000);
  const auto live_pictures = distinctPictures(live);
  const auto replay_pictures = distinctPictures(replay);
  const auto shared = [](const std::vector<Picture>& from, const std::vector<Picture>& in) {
    std::vector<Picture> kept;
    std::copy_if(from.begin(), from.end(), std::back_inserter(kept), [&in](const Picture& p) {
      return std::find(in.begin(), in.end(), p) != in.end();
    });
    return kept;
  };
  const auto expectOwnOnlyAtTheStart = [&](const std::vector<Picture>& pictures,
                                           const std::vector<Picture>& other, const char* run) {
    for (const Picture& picture : pictures) {
      if (std::find(other.begin(), other.end(), picture) == other.end()) {
        EXPECT_LT(picture.ms, first_key_ms) << "the " << run << " run shows a picture of its own";
      }
    }
  };
  expectOwnOnlyAtTheStart(live_pictures, replay_pictures, "live");
  expectOwnOnlyAtTheStart(replay_pictures, live_pictures, "replayed");
  const auto live_shared = shared(live_pictures, replay_pictures);
  const auto replay_shared = shared(replay_pictures, live_pictures);
  EXPECT_GT(replay_shared.size(), 10U);
  EXPECT_TRUE(live_shared == replay_shared)
      << live_pictures.size() << " live pictures, " << replay_pictures.size() << " replayed";
  // The replay's pictures from the first key on (the reveal, the commands, the start-up screen
  // again) end the live run too; a live run held up by its host may show the last circles a
  // little after the key's time, but nothing between them.
  std::vector<Picture> from_the_key;
  std::copy_if(replay_pictures.begin(), replay_pictures.end(), std::back_inserter(from_the_key),
               [&](const Picture& p) { return p.ms >= first_key_ms; });
  ASSERT_GE(from_the_key.size(), 2U);
  ASSERT_GE(live_pictures.size(), from_the_key.size());
  EXPECT_TRUE(std::equal(from_the_key.rbegin(), from_the_key.rend(), live_pictures.rbegin()))
      << "the pictures from the first key on differ";
}

// A live run's pictures depend on the host keeping up with real time; a sanitizer build runs
// the program several times slower, so there a live run cannot promise what the comparison with
// its replay asks (the replay's own determinism is tested in every build).
bool liveRunsKeepUp() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#else
  return true;
#endif
}

class RecordingRuns : public ::testing::Test {
 protected:
  // The live recording in `live`, replayed from its keys.txt with --fast, shows its pictures.
  void expectItsReplayToShowTheSamePictures(const fs::path& live) const {
    const fs::path replay = dir_ / "replay";
    const ShellRun replay_run =
        runZanfly("--display headless --fast --keys @" + (live / "keys.txt").string() +
                  " --record " + replay.string());
    ASSERT_EQ(replay_run.status, 0) << replay_run.output;
    expectTheSamePictures(live, replay);
  }

  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zanfly-recording-runs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(RecordingRuns, AFolderHoldingARecordingIsRefusedUnlessForced) {
  const std::string record =
      "--display headless --fast --keys 1:a,2:b --record " + (dir_ / "rec").string();
  ASSERT_EQ(runZanfly(record).status, 0);
  std::ofstream(dir_ / "rec" / "mine.txt") << "kept";
  const ShellRun refused = runZanfly(record);
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_NE(refused.output.find("already holds a recording"), std::string::npos) << refused.output;
  EXPECT_EQ(std::count(refused.output.begin(), refused.output.end(), '\n'), 1) << refused.output;
  const ShellRun forced = runZanfly(record + " --force");
  EXPECT_EQ(forced.status, 0) << forced.output;
  EXPECT_EQ(readFile(dir_ / "rec" / "mine.txt"), "kept");
}

TEST_F(RecordingRuns, AFolderThatCannotBeMadeIsABadOption) {
  for (const std::string& bad : {std::string("/dev/null/rec"), (dir_ / "file" / "rec").string()}) {
    std::ofstream(dir_ / "file") << "not a folder";
    const ShellRun run = runZanfly("--display headless --fast --keys 1:a,2:b --record " + bad);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(bad), std::string::npos) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  }
}

TEST_F(RecordingRuns, ARunStoppedBySigtermKeepsValidFramesAndAudioUpToTheStop) {
  const fs::path record = dir_ / "rec";
  fs::create_directories(record / "frames");
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, (record / "frames").c_str(), IN_CLOSE_WRITE), 0);
  // An alarm of an hour of machine time: far longer than the test lets it run.
  const Child child = startZanfly(
      {"--display", "headless", "--fast", "--keys", "3600:a,3601:b", "--record", record.string()},
      [] {});
  int closed = 0;
  while (closed < 100) {
    pollfd ready{watch, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 30'000), 1) << "no frames written";
    alignas(inotify_event) char events[4096];
    const ssize_t n = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      ++closed;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  ::kill(child.pid, SIGTERM);
  const ShellRun run = finishChild(child);
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.output;
  EXPECT_NE(run.output.find("stopped by SIGTERM"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("recorded "), std::string::npos) << run.output;
  const std::size_t frames = validFrames(record);
  EXPECT_GE(frames, 100U);
  const double seconds = validWavSeconds(record / "audio.wav");
  // The frames came at 18 a second of machine time, so the audio runs at least as long.
  EXPECT_GE(seconds, static_cast<double>(frames) / 19.0) << "frames: " << frames;
  EXPECT_TRUE(fs::exists(record / "keys.txt"));
}

TEST_F(RecordingRuns, AFileSizeLimitEndsTheRunWithOneLineAndValidFiles) {
  const fs::path record = dir_ / "rec";
  constexpr rlim_t kLimitBytes = 300'000;  // about three seconds of audio
  const Child child = startZanfly(
      {"--display", "headless", "--fast", "--keys", "10:a,11:b", "--record", record.string()}, [] {
        const rlimit limit{kLimitBytes, kLimitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
      });
  const ShellRun run = finishChild(child);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  EXPECT_NE(run.output.find("audio.wav"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(std::strerror(EFBIG)), std::string::npos) << run.output;
  const double seconds = validWavSeconds(record / "audio.wav");
  EXPECT_GT(seconds, 2.0);
  EXPECT_LE(seconds, static_cast<double>(kLimitBytes) / 96'000);
  EXPECT_GT(validFrames(record), 20U);
}

TEST_F(RecordingRuns, ALiveRunsKeysReplayedWithFastGiveItsPictures) {
  if (!liveRunsKeepUp()) {
    GTEST_SKIP() << "a sanitizer build does not keep up with real time";
  }
  const fs::path live = dir_ / "live";
  const ShellRun live_run =
      runZanfly("--display headless --no-sound --keys 0.7:a,1.2:Enter --record " + live.string());
  ASSERT_EQ(live_run.status, 0) << live_run.output;
  const std::string keys = readFile(live / "keys.txt");
  EXPECT_TRUE(keys.starts_with("0.7")) << keys;
  EXPECT_NE(keys.find(":a,1.2"), std::string::npos) << keys;
  EXPECT_TRUE(keys.ends_with(":Enter\n")) << keys;

  expectItsReplayToShowTheSamePictures(live);
}

// The keys typed in a terminal (a private tmux server's pane) go into keys.txt, and replaying
// them gives the live run's pictures. Waits for the screen as a person would, with a deadline.
TEST_F(RecordingRuns, KeysTypedInATerminalGoIntoKeysTxtAndReplayTheRun) {
  if (!liveRunsKeepUp()) {
    GTEST_SKIP() << "a sanitizer build does not keep up with real time";
  }
  if (zanfly::testing::runShell("command -v tmux").output.empty()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const fs::path live = dir_ / "live";
  const std::string server = "tmux -L zanfly-recording-" + std::to_string(::getpid()) + " ";
  const fs::path script = dir_ / "run.sh";
  std::ofstream(script) << "env " << kFixedComspec << " " << kZanfly
                        << " --no-sound --display terminal --record '" << live.string() << "'\n"
                        << "echo $? > '" << (dir_ / "status").string() << "'\n"
                        << "exec sleep 600\n";
  zanfly::testing::runShell(server +
                            "-f /dev/null new-session -d -s run -x 100 -y 30 "
                            "'TERM=xterm-256color sh " +
                            script.string() + "'");
  const auto waitFor = [](const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  const auto screenShows = [&](const std::string& text) {
    return waitFor([&] {
      return zanfly::testing::runShell(server + "capture-pane -p -t run").output.find(text) !=
             std::string::npos;
    });
  };
  // The warning shows at once; the key comes once the circles have grown for a while.
  const bool warned = screenShows("GOTCHA!") && waitFor([&] {
                        std::error_code error;
                        return std::distance(fs::directory_iterator(live / "frames", error),
                                             fs::directory_iterator{}) >= 15;
                      });
  if (warned) {
    zanfly::testing::runShell(server + "send-keys -t run x");
    EXPECT_TRUE(screenShows("K I D D I N G")) << "no reveal";
    zanfly::testing::runShell(server + "send-keys -t run y");
    EXPECT_TRUE(waitFor([&] { return fs::exists(dir_ / "status"); })) << "no end";
  }
  zanfly::testing::killTmuxServer(server);
  ASSERT_TRUE(warned) << "no warning on the terminal";
  EXPECT_EQ(readFile(dir_ / "status"), "0\n");
  const std::string keys = readFile(live / "keys.txt");
  EXPECT_EQ(std::count(keys.begin(), keys.end(), ','), 1) << keys;
  EXPECT_NE(keys.find(":x,"), std::string::npos) << keys;
  EXPECT_TRUE(keys.ends_with(":y\n")) << keys;

  expectItsReplayToShowTheSamePictures(live);
}

}  // namespace
