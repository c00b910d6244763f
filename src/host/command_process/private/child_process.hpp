// A command's process on the host: started directly (never through a shell) in a session and
// process group of its own, so that it has no controlling terminal (nothing it starts can open
// the user's /dev/tty, and no key typed in the user's terminal signals it) and so that a signal
// to the group reaches everything it started. What leaves the group (a process that makes a
// session of its own) comes to this process, a child subreaper, once its parent has gone, and
// is ended with the group by the same steps. The child is killed when the thread that started
// it ends, so that this process killed by SIGKILL leaves no command running; and while a
// command runs this process is not dumpable, so that the command cannot reach its descriptors
// (the terminal among them) through /proc. Reaped without ever blocking, and ended in steps:
// the DOS user's Ctrl-C / Ctrl-Break escalates SIGINT, SIGTERM, SIGKILL, one step per press or
// every two seconds; a stop of the run sends SIGTERM and SIGKILL 1.5 seconds later. Once its
// last process has been reaped the group is signalled no more: the system may give its id to
// another process at once.
//
// While a group runs it is also noted in one process-wide place, so that a process dying by a
// signal (or by exit() from a library) can take it along (endRunningChildGroup()).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zanfly {

// How long a step of ending a command by the escape is given before the next one is taken.
inline constexpr std::chrono::milliseconds kEndingStepWait{2000};
// How long SIGTERM is given in a stop before SIGKILL follows: short of two seconds, so that a
// stopped command has surely gone two seconds after the stop.
inline constexpr std::chrono::milliseconds kStopKillWait{1500};

// The descriptors a child gets: its standard input, its standard output and error, and one
// more at `extra_target` (all others are closed in the child).
struct ChildDescriptors {
  int input = -1;
  int output = -1;
  int extra = -1;
  int extra_target = -1;
};

// Async-signal-safe, any thread: SIGKILL to the process group of the command running now, if
// any, and no command starts from now on. For the last moments of a process that is being
// ended by a signal or by exit().
void endRunningChildGroup();

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `path` with `arguments` (argv[0] included) and `environment`. Returns the child, or
  // the errno of the failed start.
  static std::optional<ChildProcess> spawn(const std::string& path,
                                           const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& environment,
                                           const ChildDescriptors& descriptors, int& error);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A group still running is killed (SIGKILL) and its leader reaped.
  ~ChildProcess();

  // Never blocks: reaps the child, and what it left behind, once ended. True once the child
  // has ended.
  bool ended();
  // Never blocks. Whether anything of the command still runs: its group (the child or what it
  // started), or a process it left that came to this process as its subreaper (one that made a
  // session or group of its own), with that process's own group.
  bool groupAlive();

  // The user's escape (Ctrl-C or Ctrl-Break): the next step, SIGINT, then SIGTERM, then SIGKILL.
  void escape(Clock::time_point now);
  // A stop of the run: SIGTERM to the group unless it had that or more already.
  void stop(Clock::time_point now);
  // The child has ended but left processes behind: they go as in a stop.
  void endLeftovers(Clock::time_point now) { stop(now); }
  // Takes the next step when the last one was taken its wait ago (kEndingStepWait, or
  // kStopKillWait after a stop's SIGTERM) and the group is still there.
  void tick(Clock::time_point now);
  // SIGKILL has been sent: nothing of the group can go on.
  bool killed() const { return step_ >= kKill; }
  // SIGKILL was sent kEndingStepWait ago and something of the group is still there (a process
  // the system cannot end, one that left the group's reach): waiting for it is given up.
  bool givenUp(Clock::time_point now) const;

 private:
  enum Step { kNone = 0, kInterrupt = 1, kTerminate = 2, kKill = 3 };

  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  void reap();
  void reapLeftovers();
  void findLeftovers();
  void signalAll(int signal_number);
  void takeStep(int step, Clock::time_point now);

  pid_t pid_ = -1;  // also the group's id
  bool reaped_ = false;
  bool gone_ = false;  // the group was seen empty: it is signalled no more
  int step_ = kNone;
  Clock::time_point step_taken_{};
  std::chrono::milliseconds step_wait_ = kEndingStepWait;
  std::set<pid_t> before_;     // this process's children before the command started
  std::set<pid_t> leftovers_;  // children of ours the command left, not yet reaped
};

}  // namespace zanfly
