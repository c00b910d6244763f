// What a --fast recording costs: for runs whose alarm lasts T seconds of machine time (60 and
// 3,600 unless given as arguments), the wall time, the peak memory and the bytes written per
// machine minute of the frames and the WAV (--record), and of each video kind (--video .mp4,
// .webm, .gif). Runs the zanfly command beside this program as a child for each case:
//   build/bench/zanfly_bench_recording_figures [T ...] [--only record|mp4|webm|gif]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Figures {
  double wall_seconds = 0;
  long peak_kb = 0;
  int status = -1;
};

// zanfly with `args`, its output thrown away; wall time and the child's peak resident memory.
Figures run(const std::vector<std::string>& args) {
  const std::string zanfly = std::string(ZANFLY_BINARY_DIR) + "/zanfly";
  std::vector<std::string> strings = {zanfly};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : strings) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(zanfly.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Figures figures;
  figures.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  figures.peak_kb = usage.ru_maxrss;
  figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return figures;
}

std::uintmax_t bytesIn(const fs::path& path) {
  std::error_code error;
  if (fs::is_regular_file(path, error)) {
    return fs::file_size(path, error);
  }
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(path, error)) {
    if (entry.is_regular_file(error)) {
      total += entry.file_size(error);
    }
  }
  return total;
}

void report(const char* what, long alarm_s, const Figures& figures, double machine_s,
            const std::vector<std::pair<const char*, fs::path>>& outputs) {
  std::printf("%-7s T=%5ld s  wall %7.2f s (%5.2f ms per machine s)  peak %6.1f MB  status %d",
              what, alarm_s, figures.wall_seconds, 1000.0 * figures.wall_seconds / machine_s,
              static_cast<double>(figures.peak_kb) / 1024.0, figures.status);
  for (const auto& [name, path] : outputs) {
    std::printf("  %s %.1f kB/machine min", name,
                static_cast<double>(bytesIn(path)) / 1000.0 / (machine_s / 60.0));
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> alarms;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      alarms.push_back(std::atol(argv[i]));
    }
  }
  if (alarms.empty()) {
    alarms = {60, 3600};
  }
  const fs::path scratch =
      fs::temp_directory_path() / ("zanfly-bench-" + std::to_string(::getpid()));
  for (const long alarm : alarms) {
    // The alarm for T seconds, the reveal for one, then the two commands and the end.
    const std::string keys = std::to_string(alarm) + ":a," + std::to_string(alarm + 1) + ":b";
    const std::vector<std::string> base = {"--display",  "headless", "--fast",
                                           "--no-sound", "--keys",   keys};
    const double machine_s = static_cast<double>(alarm + 1);
    if (only.empty() || only == "record") {
      fs::remove_all(scratch);
      std::vector<std::string> args = base;
      args.insert(args.end(), {"--record", (scratch / "rec").string()});
      report("record", alarm, run(args), machine_s,
             {{"frames", scratch / "rec" / "frames"}, {"wav", scratch / "rec" / "audio.wav"}});
    }
    for (const char* kind : {"mp4", "webm", "gif"}) {
      if (!only.empty() && only != kind) {
        continue;
      }
      fs::remove_all(scratch);
      fs::create_directories(scratch);
      const fs::path video = scratch / (std::string("run.") + kind);
      std::vector<std::string> args = base;
      args.insert(args.end(), {"--video", video.string()});
      report(kind, alarm, run(args), machine_s, {{kind, video}});
    }
  }
  fs::remove_all(scratch);
  return 0;
}
