// Starting a command's process in a session of its own, reaping it without blocking, and the
// steps that end it. Touches processes and signals only.
#include "host/command_process/private/child_process.hpp"

#include "host/command_process/exit_signals.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace zanfly {
namespace {

// The process group of the command running now (0 for none): the one place a signal handler
// or an exit handler can find it.
std::atomic<pid_t> g_running_group{0};
// Set once the process is on its way out (an exit hook has run): no command starts any more.
std::atomic<bool> g_ending{false};

void endRunningChildGroupAtExit() {
  endRunningChildGroup();
}

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

void endRunningChildGroup() {
  g_ending.store(true);
  const pid_t group = g_running_group.load();
  if (group > 0) {
    ::kill(-group, SIGKILL);
  }
}

std::optional<ChildProcess> ChildProcess::spawn(const std::string& path,
                                                const std::vector<std::string>& arguments,
                                                const std::vector<std::string>& environment,
                                                const ChildDescriptors& descriptors, int& error) {
  // A library that ends the process with exit() (Xlib when the display connection is lost),
  // or a signal that ends it, must not leave a command running.
  // What the child leaves behind when it ends becomes this process's child rather than
  // init's, so that it is reaped here and the group is seen empty as soon as it is.
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(endRunningChildGroupAtExit);
    addExitHook(endRunningChildGroup);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  });

  SpawnActions actions;
  posix_spawn_file_actions_adddup2(&actions.actions, descriptors.input, 0);
  posix_spawn_file_actions_adddup2(&actions.actions, descriptors.output, 1);
  posix_spawn_file_actions_adddup2(&actions.actions, descriptors.output, 2);
  int first_closed = 3;
  if (descriptors.extra >= 0) {
    posix_spawn_file_actions_adddup2(&actions.actions, descriptors.extra, descriptors.extra_target);
    first_closed = descriptors.extra_target + 1;
  }
  // Nothing else of ours (a library's descriptor opened without close-on-exec) reaches it.
  posix_spawn_file_actions_addclosefrom_np(&actions.actions, first_closed);

  // Its own session (and so its own process group, no controlling terminal), default signal
  // handling and nothing blocked, whatever the front end set up for itself.
  SpawnAttributes attributes;
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes.attributes, &all);
  posix_spawnattr_setsigmask(&attributes.attributes, &none);
  posix_spawnattr_setflags(&attributes.attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv_texts = arguments;
  std::vector<std::string> envp_texts = environment;
  const std::vector<char*> argv = pointersTo(argv_texts);
  const std::vector<char*> envp = pointersTo(envp_texts);
  if (g_ending.load()) {
    error = EINTR;  // the process is ending: as if the start had been interrupted
    return std::nullopt;
  }
  pid_t pid = -1;
  error = ::posix_spawn(&pid, path.c_str(), &actions.actions, &attributes.attributes, argv.data(),
                        envp.data());
  if (error != 0) {
    return std::nullopt;
  }
  g_running_group.store(pid);
  if (g_ending.load()) {
    ::kill(-pid, SIGKILL);  // the exit hook ran before the group was noted
  }
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(other.reaped_),
      gone_(other.gone_),
      step_(other.step_),
      step_taken_(other.step_taken_),
      step_wait_(other.step_wait_) {}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) {
    return;
  }
  if (groupAlive()) {
    ::kill(-pid_, SIGKILL);
  }
  // After SIGKILL the child is gone at once; this wait cannot last.
  while (!reaped_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, 0);
    reaped_ = done == pid_ || (done < 0 && errno != EINTR);
  }
  reap();
  g_running_group.store(0);
}

void ChildProcess::reap() {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(-pid_, &status, WNOHANG);
    if (done > 0) {
      reaped_ = reaped_ || done == pid_;
      continue;
    }
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done < 0 && errno == ECHILD) {
      reaped_ = true;  // none of the group is a child of ours any more
    }
    return;
  }
}

bool ChildProcess::ended() {
  reap();
  return reaped_;
}

bool ChildProcess::groupAlive() {
  if (gone_) {
    return false;
  }
  reap();
  if (::kill(-pid_, 0) == 0 || errno == EPERM) {
    return true;
  }
  // Its last process has been reaped: the group cannot come back, and its id is free for the
  // system to give to another process, whose group no signal of ours may reach.
  gone_ = true;
  pid_t running = pid_;
  g_running_group.compare_exchange_strong(running, 0);
  return false;
}

bool ChildProcess::givenUp(Clock::time_point now) const {
  return killed() && now - step_taken_ >= kEndingStepWait;
}

void ChildProcess::escape(Clock::time_point now) {
  takeStep(std::min<int>(step_ + 1, kKill), now);
}

void ChildProcess::stop(Clock::time_point now) {
  if (step_ < kTerminate) {
    takeStep(kTerminate, now);
    step_wait_ = kStopKillWait;
  }
}

void ChildProcess::tick(Clock::time_point now) {
  if (step_ == kNone || step_ >= kKill || now - step_taken_ < step_wait_) {
    return;
  }
  if (!groupAlive()) {
    return;
  }
  takeStep(step_ + 1, now);
}

void ChildProcess::takeStep(int step, Clock::time_point now) {
  static constexpr int kSignalOfStep[] = {0, SIGINT, SIGTERM, SIGKILL};
  if (step <= step_ && step != kKill) {
    return;
  }
  step_ = step;
  step_taken_ = now;
  step_wait_ = kEndingStepWait;
  if (groupAlive()) {
    ::kill(-pid_, kSignalOfStep[step]);
  }
}

}  // namespace zanfly
