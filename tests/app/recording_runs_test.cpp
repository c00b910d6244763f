// Recordings as the user makes them with the zanfly command: a folder holds one run, a bad
// folder is a bad option, a run stopped by a signal or by a file-size limit keeps valid files
// up to the stop, and a live run's keys.txt replays it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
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
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/key_script/scripted_keys.hpp"
#include "host/recording/png_writer.hpp"
#include "support/files.hpp"
#include "support/shell_run.hpp"
#include "support/test_folder.hpp"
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

// A live run and the --fast replay of its keys.txt write the same recording: the same frame
// files (names and bytes), the same audio.wav and the same keys.txt, byte for byte. Machine time
// of a live run moves only where the program waits, so how fast the host was shows nowhere.
void expectTheSameRecording(const fs::path& live, const fs::path& replay) {
  const auto live_files = zanfly::testing::readTree(live);
  const auto replay_files = zanfly::testing::readTree(replay);
  std::vector<std::string> differing;
  for (const auto& [name, bytes] : live_files) {
    const auto found = replay_files.find(name);
    if (found == replay_files.end() || found->second != bytes) {
      differing.push_back(name);
    }
  }
  for (const auto& [name, bytes] : replay_files) {
    if (!live_files.contains(name)) {
      differing.push_back(name + " (replay only)");
    }
  }
  EXPECT_GT(live_files.size(), 10U);
  EXPECT_TRUE(live_files.contains("audio.wav"));
  EXPECT_TRUE(differing.empty()) << differing.size() << " of " << live_files.size()
                                 << " live files differ, the first " << differing.front();
}

class RecordingRuns : public ::testing::Test {
 protected:
  // The live recording in `live`, replayed from its keys.txt with --fast, is the same.
  void expectItsReplayToBeTheSame(const fs::path& live) const {
    const fs::path replay = dir_ / "replay";
    const ShellRun replay_run =
        runZanfly("--display headless --fast --keys @" + (live / "keys.txt").string() +
                  " --record " + replay.string());
    ASSERT_EQ(replay_run.status, 0) << replay_run.output;
    expectTheSameRecording(live, replay);
    fs::remove_all(replay);
  }

  zanfly::testing::TestFolder folder_{"recording-runs"};
  const fs::path dir_ = folder_.path();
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
  EXPECT_EQ(readFile(record / "keys.txt"), "") << "keys.txt is there from the start";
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
  EXPECT_EQ(readFile(record / "keys.txt"), "") << "no key came before the stop";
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

// Every way a video's run can end short: the video's name holds a whole video or nothing, and
// no temporary file of it is left in the folder.
struct CutVideoCase {
  const char* what;
  int signal_number;   // sent once the video has begun; 0: none
  rlim_t limit_bytes;  // a file-size limit; 0: none
  int status;          // -1: ended by the signal
};

const CutVideoCase kCutVideoCases[] = {
    {"SIGQUIT", SIGQUIT, 0, -1},
    {"SIGUSR1", SIGUSR1, 0, -1},
    {"a file-size limit (a full disk)", 0, 200'000, 1},
};

TEST_F(RecordingRuns, AVideoCutShortLeavesNothingUnderItsNameNorBesideIt) {
  for (const CutVideoCase& c : kCutVideoCases) {
    const fs::path folder = dir_ / "video";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    const Child child = startZanfly({"--display", "headless", "--fast", "--keys", "3600:a,3601:b",
                                     "--video", (folder / "run.mp4").string()},
                                    [&c] {
                                      if (c.limit_bytes != 0) {
                                        const rlimit limit{c.limit_bytes, c.limit_bytes};
                                        ::setrlimit(RLIMIT_FSIZE, &limit);
                                      }
                                    });
    if (c.signal_number != 0) {
      pollfd created{watch, POLLIN, 0};
      ASSERT_EQ(::poll(&created, 1, 30'000), 1) << c.what << ": the video never began";
      ::kill(child.pid, c.signal_number);
    }
    ::close(watch);
    const ShellRun run = finishChild(child);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.output;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << c.what << ": left " << left.front();
  }
}

// A video's name that holds something already: refused without --force, and with it replaced
// (a link at the name replaced itself, never the file it points to).
TEST_F(RecordingRuns, AVideoNeverOverwritesUnlessForcedNorWritesThroughALink) {
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "film.mp4") << "someone's film";
  std::ofstream(dir_ / "mine.mp4") << "my own film";
  fs::create_symlink(outside / "film.mp4", dir_ / "linked.mp4");
  for (const char* name : {"mine.mp4", "linked.mp4"}) {
    const ShellRun refused =
        runZanfly("--display headless --fast --keys 1:a,2:b --video " + (dir_ / name).string());
    EXPECT_EQ(refused.status, 2) << name << ": " << refused.output;
    EXPECT_NE(refused.output.find("--force"), std::string::npos) << refused.output;
  }
  EXPECT_EQ(readFile(dir_ / "mine.mp4"), "my own film");
  const ShellRun forced = runZanfly("--display headless --fast --keys 1:a,2:b --force --video " +
                                    (dir_ / "linked.mp4").string());
  EXPECT_EQ(forced.status, 0) << forced.output;
  EXPECT_EQ(readFile(outside / "film.mp4"), "someone's film");
  EXPECT_EQ(fs::symlink_status(dir_ / "linked.mp4").type(), fs::file_type::regular);
  EXPECT_EQ(readFile(dir_ / "linked.mp4").substr(4, 4), "ftyp");
}

TEST_F(RecordingRuns, ALiveRunWithScriptedKeysAndItsFastReplayWriteTheSameFiles) {
  const fs::path live = dir_ / "live";
  const ShellRun live_run =
      runZanfly("--display headless --no-sound --keys 0.7:a,1.2:Enter --record " + live.string());
  ASSERT_EQ(live_run.status, 0) << live_run.output;
  // Each key at exactly its scripted machine time, one a line.
  const std::string keys = readFile(live / "keys.txt");
  const auto logged = zanfly::parseKeyScriptFile(keys);
  const auto scripted = zanfly::parseKeyScript("0.7:a,1.2:Enter");
  ASSERT_EQ(logged.size(), 2U) << keys;
  EXPECT_EQ(logged[0].at, scripted[0].at) << keys;
  EXPECT_EQ(logged[1].at, scripted[1].at) << keys;
  EXPECT_EQ(std::count(keys.begin(), keys.end(), '\n'), 2) << keys;

  expectItsReplayToBeTheSame(live);
}

// A terminal that answers zanfly's start-up probes late (its device attributes 0.6 s after the
// question) holds up only what the terminal shows: a run with scripted keys records the same
// files as its --fast replay.
TEST_F(RecordingRuns, ATerminalThatAnswersItsProbesLateChangesNothingTheRunRecords) {
  const fs::path live = dir_ / "live";
  int master = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::putenv(const_cast<char*>(kFixedComspec.c_str()));
    ::execl(kZanfly.c_str(), "zanfly", "--no-sound", "--display", "terminal", "--keys",
            "0.6:a,1:Enter", "--record", live.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  using Clock = std::chrono::steady_clock;
  std::string shown;
  std::optional<Clock::time_point> answer_at;
  bool answered = false;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 10) > 0) {
      char bytes[4096];
      const ssize_t n = ::read(master, bytes, sizeof bytes);
      if (n <= 0) {
        break;  // the program has ended and closed the terminal
      }
      shown.append(bytes, static_cast<std::size_t>(n));
    }
    if (!answer_at && shown.find("\x1b[c") != std::string::npos) {
      answer_at = Clock::now() + std::chrono::milliseconds(600);
    }
    if (answer_at && !answered && Clock::now() >= *answer_at) {
      constexpr std::string_view kAttributes = "\x1b[?62;4c";
      ASSERT_EQ(::write(master, kAttributes.data(), kAttributes.size()),
                static_cast<ssize_t>(kAttributes.size()));
      answered = true;
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(master);
  EXPECT_TRUE(answered) << "no device attributes asked for";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown.substr(0, 400);
  expectItsReplayToBeTheSame(live);
}

// Keys typed in a terminal (a private tmux server's pane) at moments of the host's choosing go
// into keys.txt, and the --fast replay of them writes the same files as the live run. Two runs
// whose keys come at other times. Waits for the screen as a person would, with a deadline.
class TerminalPlay : public RecordingRuns,
                     public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TerminalPlay, KeysTypedInATerminalGoIntoKeysTxtAndReplayTheRunByteForByte) {
  if (zanfly::testing::runShell("command -v tmux").output.empty()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  // Named values, not a structured binding: clang before 16 lets no lambda capture one.
  const int frames_before_key = GetParam().first;
  const int pause_ms = GetParam().second;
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
                                             fs::directory_iterator{}) >= frames_before_key;
                      });
  if (warned) {
    zanfly::testing::runShell(server + "send-keys -t run x");
    EXPECT_TRUE(screenShows("K I D D I N G")) << "no reveal";
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));  // a person reading
    zanfly::testing::runShell(server + "send-keys -t run y");
    EXPECT_TRUE(waitFor([&] { return fs::exists(dir_ / "status"); })) << "no end";
  }
  zanfly::testing::killTmuxServer(server);
  ASSERT_TRUE(warned) << "no warning on the terminal";
  EXPECT_EQ(readFile(dir_ / "status"), "0\n");
  const std::string keys = readFile(live / "keys.txt");
  const auto logged = zanfly::parseKeyScriptFile(keys);
  ASSERT_EQ(logged.size(), 2U) << keys;
  EXPECT_EQ(zanfly::keyScriptName(logged[0].key), "x") << keys;
  EXPECT_EQ(zanfly::keyScriptName(logged[1].key), "y") << keys;
  EXPECT_EQ(std::count(keys.begin(), keys.end(), '\n'), 2) << keys;

  expectItsReplayToBeTheSame(live);
}

INSTANTIATE_TEST_SUITE_P(KeyTimes, TerminalPlay,
                         ::testing::Values(std::pair{12, 0}, std::pair{30, 400}));

}  // namespace
