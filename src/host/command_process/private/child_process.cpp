// Starting a command's process in a session of its own, reaping it without blocking, and the
// steps that end it. Touches processes and signals only.
#include "host/command_process/private/child_process.hpp"

#include "host/command_process/exit_signals.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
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

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// The pids listed in the open file `fd` (a task's "children": numbers separated by spaces).
void addPidsListedIn(int fd, std::set<pid_t>& children) {
  char buffer[512];
  pid_t pid = 0;
  bool in_number = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c >= '0' && c <= '9') {
        pid = pid * 10 + (c - '0');
        in_number = true;
      } else if (in_number) {
        children.insert(pid);
        pid = 0;
        in_number = false;
      }
    }
  }
  if (in_number) {
    children.insert(pid);
  }
}

// One entry of the kernel's getdents64 listing.
struct DirectoryEntry64 {
  std::uint64_t inode;
  std::int64_t next_offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// The children of this process now (of every thread: an orphan comes to whichever is alive).
// Read with plain calls and buffers on the stack: a command's console looks here between the
// pieces of output it draws, so the look must cost no allocation (opendir takes 32 KB, a stream
// its buffer, each time).
bool addChildrenOfTasks(std::set<pid_t>& children) {
  const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tasks < 0) {
    return false;
  }
  bool listed = false;
  alignas(DirectoryEntry64) char listing[2048];
  for (;;) {
    const long got = ::syscall(SYS_getdents64, tasks, listing, sizeof listing);
    if (got <= 0) {
      break;
    }
    for (long at = 0; at < got;) {
      const auto* const entry = reinterpret_cast<const DirectoryEntry64*>(listing + at);
      at += entry->length;
      if (entry->name[0] < '0' || entry->name[0] > '9') {
        continue;
      }
      const int task = ::openat(tasks, entry->name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (task < 0) {
        continue;
      }
      const int fd = ::openat(task, "children", O_RDONLY | O_CLOEXEC);
      ::close(task);
      if (fd < 0) {
        continue;
      }
      listed = true;
      addPidsListedIn(fd, children);
      ::close(fd);
    }
  }
  ::close(tasks);
  return listed;
}

std::set<pid_t> childrenNow() {
  std::set<pid_t> children;
  if (addChildrenOfTasks(children)) {
    return children;
  }
  std::error_code error;
  // A kernel without the children files: every process whose parent is this one.
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const auto after_name = text.rfind(')');
    if (after_name == std::string::npos) {
      continue;
    }
    std::istringstream fields(text.substr(after_name + 2));
    std::string state;
    std::string parent;
    fields >> state >> parent;
    if (parent == self) {
      children.insert(static_cast<pid_t>(std::stol(name)));
    }
  }
  return children;
}

// In the child between fork and exec: async-signal-safe calls only. Never returns.
[[noreturn]] void becomeCommand(const char* path, char* const* argv, char* const* envp,
                                const ChildDescriptors& descriptors, pid_t parent, int report_fd) {
  const auto fail = [report_fd]() {
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report_fd, &error, sizeof error);
    ::_exit(127);
  };
  // Ended with this process: the command has no life of its own after zanfly's (a SIGKILL or
  // the OOM killer leaves it no other way to end it). Started after the parent had gone
  // already, it ends at once.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
    ::_exit(127);
  }
  if (::setsid() < 0) {
    fail();
  }
  // Default signal handling and nothing blocked, whatever the front end set up for itself.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) {
      ::sigaction(s, &default_action, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // The sources moved out of the way of the targets first, then put in place.
  constexpr int kAbove = 64;
  const int input = ::fcntl(descriptors.input, F_DUPFD_CLOEXEC, kAbove);
  const int output = ::fcntl(descriptors.output, F_DUPFD_CLOEXEC, kAbove);
  const int extra =
      descriptors.extra >= 0 ? ::fcntl(descriptors.extra, F_DUPFD_CLOEXEC, kAbove) : -1;
  if (input < 0 || output < 0 || (descriptors.extra >= 0 && extra < 0) || ::dup2(input, 0) < 0 ||
      ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0 ||
      (extra >= 0 && ::dup2(extra, descriptors.extra_target) < 0)) {
    fail();
  }
  // Nothing else of ours (a library's descriptor opened without close-on-exec) reaches it; the
  // report pipe closes at the exec by itself.
  const int first_closed = extra >= 0 ? descriptors.extra_target + 1 : 3;
  for (int fd = first_closed; fd < kAbove; ++fd) {
    if (fd != report_fd) {
      ::close(fd);
    }
  }
  ::close(input);
  ::close(output);
  if (extra >= 0) {
    ::close(extra);
  }
  if (report_fd + 1 < kAbove) {
    ::syscall(SYS_close_range, kAbove, ~0U, 0);
  } else {
    ::syscall(SYS_close_range, kAbove, static_cast<unsigned>(report_fd - 1), 0);
    ::syscall(SYS_close_range, static_cast<unsigned>(report_fd + 1), ~0U, 0);
  }
  ::execve(path, argv, envp);
  fail();
  ::_exit(127);
}

// Not dumpable while a command runs: its /proc entries (its descriptors under /proc/PID/fd, the
// terminal among them) are out of reach of the command, which runs as the same user.
class NotDumpable {
 public:
  static void hold() {
    if (users_.fetch_add(1) == 0) {
      ::prctl(PR_SET_DUMPABLE, 0);
    }
  }
  static void release() {
    if (users_.fetch_sub(1) == 1) {
      ::prctl(PR_SET_DUMPABLE, 1);
    }
  }

 private:
  static inline std::atomic<int> users_{0};
};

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

  std::vector<std::string> argv_texts = arguments;
  std::vector<std::string> envp_texts = environment;
  const std::vector<char*> argv = pointersTo(argv_texts);
  const std::vector<char*> envp = pointersTo(envp_texts);
  if (g_ending.load()) {
    error = EINTR;  // the process is ending: as if the start had been interrupted
    return std::nullopt;
  }
  // The exec's failure comes back on this pipe; its end in the child closes at a good exec.
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = errno;
    return std::nullopt;
  }
  std::set<pid_t> before = childrenNow();
  const pid_t parent = ::getpid();
  NotDumpable::hold();
  const pid_t pid = ::fork();
  if (pid == 0) {
    becomeCommand(path.c_str(), argv.data(), envp.data(), descriptors, parent, report[1]);
  }
  ::close(report[1]);
  if (pid < 0) {
    error = errno;
    ::close(report[0]);
    NotDumpable::release();
    return std::nullopt;
  }
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got > 0) {
    // The exec failed: the child has ended (or is ending) by itself.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    NotDumpable::release();
    error = exec_error != 0 ? exec_error : ENOEXEC;
    return std::nullopt;
  }
  g_running_group.store(pid);
  if (g_ending.load()) {
    ::kill(-pid, SIGKILL);  // the exit hook ran before the group was noted
  }
  ChildProcess child(pid);
  child.before_ = std::move(before);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(other.reaped_),
      gone_(other.gone_),
      step_(other.step_),
      step_taken_(other.step_taken_),
      step_wait_(other.step_wait_),
      before_(std::move(other.before_)),
      leftovers_(std::move(other.leftovers_)) {}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) {
    return;
  }
  if (groupAlive()) {
    signalAll(SIGKILL);
  }
  // After SIGKILL the child is gone at once; this wait cannot last.
  while (!reaped_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, 0);
    reaped_ = done == pid_ || (done < 0 && errno != EINTR);
  }
  reap();
  reapLeftovers();
  g_running_group.store(0);
  NotDumpable::release();
}

void ChildProcess::reap() {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(-pid_, &status, WNOHANG);
    if (done > 0) {
      reaped_ = reaped_ || done == pid_;
      leftovers_.erase(done);  // reaped: its id is no longer ours to signal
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

void ChildProcess::reapLeftovers() {
  for (auto it = leftovers_.begin(); it != leftovers_.end();) {
    int status = 0;
    const pid_t done = ::waitpid(*it, &status, WNOHANG);
    it = done == *it || (done < 0 && errno == ECHILD) ? leftovers_.erase(it) : std::next(it);
  }
}

void ChildProcess::findLeftovers() {
  // Only what the command left can come: while it runs and nothing has been done to end it,
  // what its processes start stays their own children.
  if (!reaped_ && step_ == kNone) {
    return;
  }
  for (const pid_t child : childrenNow()) {
    if (child != pid_ && !before_.contains(child)) {
      leftovers_.insert(child);
    }
  }
  reapLeftovers();
}

void ChildProcess::signalAll(int signal_number) {
  if (!gone_) {
    ::kill(-pid_, signal_number);
  }
  // Each leftover is a child of ours not yet reaped: its id, and the group it leads, cannot
  // have been given to another process.
  for (const pid_t leftover : leftovers_) {
    if (::getpgid(leftover) == leftover) {
      ::kill(-leftover, signal_number);
    }
    ::kill(leftover, signal_number);
  }
}

bool ChildProcess::ended() {
  reap();
  return reaped_;
}

bool ChildProcess::groupAlive() {
  reap();
  findLeftovers();
  if (gone_) {
    return !leftovers_.empty();
  }
  if (::kill(-pid_, 0) == 0 || errno == EPERM) {
    return true;
  }
  // Its last process has been reaped: the group cannot come back, and its id is free for the
  // system to give to another process, whose group no signal of ours may reach.
  gone_ = true;
  pid_t running = pid_;
  g_running_group.compare_exchange_strong(running, 0);
  return !leftovers_.empty();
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
    signalAll(kSignalOfStep[step]);
  }
}

}  // namespace zanfly
