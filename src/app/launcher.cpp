// Putting the machine and the host together for one run.
#include "app/launcher.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/frame_pacer.hpp"
#include "app/front_ends.hpp"
#include "app/run_hints.hpp"
#include "host/audio/audio_sink.hpp"
#include "host/clock/real_clock.hpp"
#include "host/command_process/exit_signals.hpp"
#include "host/key_script/scripted_keys.hpp"
#include "host/messages/user_messages.hpp"
#include "host/recording/recording.hpp"
#include "host/window/window_front_end.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/speaker_timeline.hpp"
#include "process/process_start.hpp"

namespace zanfly {
namespace {

// How long a --fast run waits for a key after its script is used up.
constexpr MachineTime kKeyScriptGraceCounts = 60 * kTimerInputHz;
// The run loop waits for something to show or read: the adapter's first change after each
// snapshot, input, a key from the script, a resized terminal and the program's end wake it at
// once. Front ends that need to act at a time of their own (a frame owed, a blink, a progress
// line) wait less in pumpInput(); the rest are looked at this often, a safety net that costs a
// waiting run one wake-up a second.
constexpr std::chrono::milliseconds kIdleWait{1000};
// The program draws in bursts (a circle, then the warning, within a millisecond): where a change
// wakes the loop at once, it is shown this long after, so that one frame shows the whole burst.
constexpr std::chrono::milliseconds kBurstWait{3};
// A run loop that missed one of the adapter's settled states while it let the frames it shows
// wake it (the pictures came faster than their sound is heard) lets every change wake it for
// this long.
constexpr std::chrono::seconds kAskAfterMiss{5};
// A frame due this little before the machine's next burst is expected to end (the bursts come at
// the pace of the last two settled states taken) is shown at the end of that burst, by the
// wake-up that takes the next settled state, rather than by a wake-up of its own.
constexpr MachineTime kJoinBurstCounts = countsFromMilliseconds(6);

// How far ahead of the host's present a run that nobody watches may go: three of the alarm's
// passes (a clock tick each) to a wake-up.
constexpr MachineTime kUnwatchedLeadCounts = countsFromMilliseconds(150);

DisplayKind chooseDisplay(const Options& options) {
  if (options.display) {
    return *options.display;
  }
  if (isatty(STDOUT_FILENO) != 0) {
    return DisplayKind::Terminal;
  }
  if (graphicalDisplayAvailable()) {
    return DisplayKind::Window;
  }
  throw OptionError(
      "standard output is not a terminal and there is no graphical display: "
      "use --display headless (with --record DIR to keep what it shows)");
}

// Under virtual time nothing waits for a person: the program races through its polls, and a
// key typed then has no machine time of its own that a replay could give it again. So a --fast
// run that shows itself needs a key script to drive it; without one it is refused.
void checkFastRun(DisplayKind display, const Options& options) {
  if (options.fast && display != DisplayKind::Headless && options.keys.empty()) {
    throw OptionError(
        "--fast needs --keys with the terminal or the window: under virtual time the program "
        "does not wait for your keys (leave out --fast to play the run, --record to keep it)");
  }
}

struct RunResult {
  ProcessOutcome outcome;
  std::optional<MachineStopped> stopped;
  std::exception_ptr failure;
};

RunResult runMachine(ProcessMachine& machine) {
  RunResult result;
  try {
    result.outcome = runProcess(machine);
  } catch (const MachineStopped& stopped) {
    result.stopped = stopped;
  } catch (...) {
    result.failure = std::current_exception();
  }
  return result;
}

// Tells the front end of the adapter's changes. Under real time a change the machine thread
// makes is told when that thread next waits or blocks, at the end of its burst of drawing (a
// circle and the warning: one wake-up and one frame; a command's output, before its console
// waits for more or for its turn); a change from another thread, or any under virtual time, at
// once. Under real time it also keeps the adapter's last settled state (its change count at the
// end of the last burst, and that burst's machine time), so that a run loop that wakes anyway,
// to show a frame whose time has come, takes the next one then, without a wake-up of its own:
// the end of a burst wakes the loop only while it asks for it (wakeOnChange).
class ChangeWaker {
 public:
  struct Settled {
    std::uint64_t change_count = ~std::uint64_t{0};  // none yet
    MachineTime at = 0;
    std::uint64_t bursts = 0;   // bursts ended so far
    MachineTime before_at = 0;  // the machine time of the burst before, the state it left
  };

  ChangeWaker(CgaAdapter& adapter, MachineClock& clock, RealClock* real_clock,
              std::atomic<FrontEnd*>& woken)
      : adapter_(adapter), clock_(clock), real_clock_(real_clock), woken_(woken) {
    listener_ = adapter_.addChangeListener([this] {
      if (real_clock_ != nullptr && std::this_thread::get_id() == machine_thread_.load()) {
        return;  // told at the end of the burst
      }
      foreign_ = true;
      wake();
    });
    if (real_clock_ != nullptr) {
      real_clock_->setBeforeWait([this] { burstEnded(); });
    }
  }
  // With the machine thread ended.
  ~ChangeWaker() {
    adapter_.removeChangeListener(listener_);
    if (real_clock_ != nullptr) {
      real_clock_->setBeforeWait({});
    }
  }
  ChangeWaker(const ChangeWaker&) = delete;
  ChangeWaker& operator=(const ChangeWaker&) = delete;

  // On the machine thread, first thing.
  void onMachineThread() { machine_thread_ = std::this_thread::get_id(); }
  // Whether a change wakes the front end at once, in the middle of a burst.
  bool wakesAtOnce() const { return real_clock_ == nullptr; }
  // Whether the end of a burst wakes the front end (it does until told otherwise).
  void wakeOnChange(bool wakes) { wake_on_change_.store(wakes); }
  Settled settled() const {
    std::lock_guard lock(mutex_);
    return settled_;
  }
  // Whether a thread other than the machine's changed the adapter since the last call.
  bool takeForeignChange() { return foreign_.exchange(false); }
  // Before the machine thread starts: called on it at the end of each burst that changed the
  // adapter, with the state it settled in; true when it showed that state itself, and the front
  // end is not woken for it.
  void setShowAtBurstEnd(std::function<bool(const Settled&)> show) { show_ = std::move(show); }

 private:
  // On the machine thread, before it sleeps or blocks.
  void burstEnded() {
    const std::uint64_t count = adapter_.changeCounter();
    Settled settled;
    {
      std::lock_guard lock(mutex_);
      if (count == settled_.change_count) {
        return;
      }
      settled_ = Settled{count, clock_.now(), settled_.bursts + 1, settled_.at};
      settled = settled_;
    }
    if (show_ && show_(settled)) {
      return;
    }
    if (wake_on_change_.load()) {
      wake();
    }
  }
  void wake() {
    if (FrontEnd* listening = woken_.load()) {
      listening->wake();
    }
  }

  CgaAdapter& adapter_;
  MachineClock& clock_;
  CgaAdapter::ChangeListenerId listener_ = 0;
  RealClock* real_clock_;
  std::atomic<FrontEnd*>& woken_;
  std::atomic<std::thread::id> machine_thread_{};
  std::atomic<bool> foreign_{false};
  std::atomic<bool> wake_on_change_{true};
  std::function<bool(const Settled&)> show_;
  mutable std::mutex mutex_;
  Settled settled_;
};

// Runs the machine on a thread of its own while `front_end` runs on this one: input pumped,
// the adapter snapshotted when it changed, at most once per refresh, and presented when its
// machine time is heard on `sound` (at once where nothing is heard). `real_clock`: the
// machine's clock when it is real time. A front end that `shows` nothing (headless) is not
// woken by the adapter's changes and given no snapshot until the end.
RunResult runWithFrontEnd(FrontEnd& front_end, bool shows, ProcessMachine& machine,
                          RealClock* real_clock, std::atomic<FrontEnd*>& woken,
                          const AudioSink* sound) {
  front_end.attach(machine.keyboard, machine.clock);
  woken = &front_end;
  std::optional<ChangeWaker> waker;
  if (shows) {
    waker.emplace(machine.adapter, machine.clock, real_clock, woken);
  }
  // What the run loop shows and how far it got. The main thread's; where the front end presents
  // on the machine thread and nothing waits to be heard, that thread's too, at the ends of its
  // bursts: either holds `showing` meanwhile.
  std::mutex showing;
  std::uint64_t taken = ~std::uint64_t{0};
  FramePacer pacer;
  std::optional<AdapterSnapshot> current;  // the snapshot presented last
  // The adapter as it is now, in a snapshot given back to the pacer: only the tiles changed
  // since it was taken are copied.
  const auto take = [&] {
    AdapterSnapshot snapshot = pacer.spare();
    machine.adapter.update(snapshot);
    return snapshot;
  };
  // Presents `snapshot`; the one shown before goes back to the pacer.
  const auto show = [&](AdapterSnapshot snapshot) {
    if (current) {
      pacer.giveBack(std::move(*current));
    }
    current = std::move(snapshot);
    front_end.present(*current);
  };
  // Real time: the bursts ended when the last settled state was taken, and the machine times of
  // the last one taken and of the interval from the one before (taken more than a moment before
  // it: the pace of the passes, not of bursts a moment apart within one).
  std::uint64_t bursts_taken = 0;
  MachineTime burst_at = 0;
  MachineTime burst_interval = 0;
  const auto tookSettled = [&](const ChangeWaker::Settled& settled) {
    if (settled.at > burst_at + kJoinBurstCounts) {
      burst_interval = settled.at - burst_at;
    }
    burst_at = settled.at;
    bursts_taken = settled.bursts;
  };
  std::exception_ptr show_failure;  // a present that failed on the machine thread
  if (waker && real_clock != nullptr && front_end.presentsOnMachineThread()) {
    // While nothing is heard (no sound device, or one resting), a settled state is due at once:
    // the machine thread, awake anyway, shows it before it sleeps, and the main thread sleeps on
    // until input comes.
    waker->setShowAtBurstEnd([&](const ChangeWaker::Settled& settled) {
      if (sound != nullptr && sound->heardTime()) {
        return false;  // it waits to be heard: the main thread shows it then
      }
      std::unique_lock lock(showing, std::try_to_lock);
      if (!lock || show_failure || !pacer.empty()) {
        return false;  // the main thread is at work or holds frames: it is woken to show it
      }
      try {
        AdapterSnapshot snapshot = take();
        if (snapshot.change_count != settled.change_count) {
          pacer.giveBack(std::move(snapshot));  // another thread changed it meanwhile
          return false;
        }
        tookSettled(settled);
        taken = snapshot.change_count;
        show(std::move(snapshot));
      } catch (...) {
        show_failure = std::current_exception();
        front_end.wake();  // the main thread ends the run with it
      }
      return true;
    });
  }
  RunResult result;
  std::atomic<bool> done{false};
  std::jthread machine_thread([&] {
    if (waker) {
      waker->onMachineThread();
    }
    result = runMachine(machine);
    done = true;
    front_end.wake();
  });
  try {
    std::chrono::milliseconds wait = kIdleWait;
    // Real time: whether the loop last slept without asking for the end of a burst to wake it,
    // and until when it asks for every one (a settled state was missed while it did not).
    bool slept_unasked = false;
    auto ask_until = std::chrono::steady_clock::time_point{};
    while (!done) {
      front_end.pumpInput(wait);
      wait = kIdleWait;
      if (!waker) {
        continue;
      }
      std::lock_guard lock(showing);
      if (show_failure) {
        std::rethrow_exception(show_failure);
      }
      bool changed = machine.adapter.changeCounter() != taken;
      bool between_bursts = true;  // the adapter showed a burst's end, or a foreign change
      if (waker->wakesAtOnce()) {
        if (changed && taken != ~std::uint64_t{0}) {
          front_end.pumpInput(kBurstWait);  // no change wakes it until the next snapshot
        }
        changed = machine.adapter.changeCounter() != taken;
        if (changed) {
          AdapterSnapshot snapshot = take();
          taken = snapshot.change_count;
          pacer.push(machine.clock.now(), std::move(snapshot));
        }
      } else if (changed) {
        const ChangeWaker::Settled settled = waker->settled();
        if (waker->takeForeignChange()) {
          AdapterSnapshot snapshot = take();
          taken = snapshot.change_count;
          pacer.push(machine.clock.now(), std::move(snapshot));
        } else if (settled.change_count == machine.adapter.changeCounter()) {
          AdapterSnapshot snapshot = take();
          if (snapshot.change_count == settled.change_count) {
            // A settled state not seen (one that lasted more than a moment) while the loop did
            // not ask for the ends of bursts: it asks for a while.
            if (slept_unasked && settled.bursts > bursts_taken + 1 &&
                settled.at > settled.before_at + kJoinBurstCounts) {
              ask_until = std::chrono::steady_clock::now() + kAskAfterMiss;
            }
            tookSettled(settled);
            taken = snapshot.change_count;
            pacer.push(settled.at, std::move(snapshot));
          } else {
            pacer.giveBack(std::move(snapshot));
            between_bursts = false;
          }
        } else {
          between_bursts = false;  // in the middle of a burst: its end wakes the loop
        }
      }
      const std::optional<MachineTime> heard = sound != nullptr ? sound->heardTime() : std::nullopt;
      if (std::optional<AdapterSnapshot> due = pacer.takeDue(heard)) {
        show(std::move(*due));
      } else if (front_end.wantsRedraw()) {
        if (!current || (pacer.empty() && !heard)) {
          if (!current) {
            current.emplace();
          }
          machine.adapter.update(*current);
          taken = current->change_count;
        }
        front_end.present(*current);
      }
      const std::optional<MachineTime> until = pacer.untilNext(heard);
      if (until) {
        // Machine time is heard at the pace of the host's clock.
        wait = std::min(wait, std::chrono::milliseconds(millisecondsFromCounts(*until) + 1));
      }
      if (!waker->wakesAtOnce()) {
        // While a frame waits to be heard, the wake-up that shows it takes the adapter's next
        // settled state too; the end of a burst wakes the loop only when nothing waits, in the
        // middle of a burst, or for a while after a settled state was missed.
        bool ask = !until || !between_bursts || std::chrono::steady_clock::now() < ask_until;
        if (until && burst_interval > 0 && real_clock != nullptr) {
          const MachineTime present = real_clock->present();
          const MachineTime next_burst = burst_at + burst_interval;
          if (next_burst >= present + *until && next_burst <= present + *until + kJoinBurstCounts) {
            ask = true;
            wait = std::chrono::milliseconds(millisecondsFromCounts(next_burst - present) +
                                             millisecondsFromCounts(kJoinBurstCounts) + 1);
          }
        }
        waker->wakeOnChange(ask);
        slept_unasked = !ask;
        if (ask && waker->settled().change_count != taken &&
            waker->settled().change_count == machine.adapter.changeCounter()) {
          wait = std::chrono::milliseconds(0);  // a burst ended before the loop asked
        }
      }
    }
  } catch (...) {
    // The front end failed: the machine stops rather than run on unseen.
    machine.clock.requestStop("the front end failed");
    machine_thread.join();
    woken = nullptr;
    throw;
  }
  machine_thread.join();
  woken = nullptr;
  front_end.finish(machine.adapter.snapshot());
  return result;
}

// The machine's parts for one run, built in the order they need each other. Keys typed on the
// host enter the keyboard buffer where the machine thread ends a wait, at that machine time.
struct RunParts {
  explicit RunParts(const Options& options)
      : clock(options.fast ? std::unique_ptr<MachineClock>(std::make_unique<VirtualClock>())
                           : std::make_unique<RealClock>()),
        adapter(options.adapter, options.startup_mode),
        keyboard([this] {
          clock->notify();
          if (FrontEnd* front_end = woken.load()) {
            front_end->wake();
          }
        }),
        speaker([this] { return clock->now(); }) {
    clock->setAtWaitEnd([this] { keyboard.admitTyped(); });
  }

  std::unique_ptr<MachineClock> clock;
  RealClock* real_clock = dynamic_cast<RealClock*>(clock.get());  // null under virtual time
  CgaAdapter adapter;
  std::atomic<FrontEnd*> woken{nullptr};  // the front end to wake when a key arrives
  Scheduler::EventId grace_event = 0;     // the stop once the key script is used up
  KeyboardBuffer keyboard;
  SpeakerTimeline speaker;
};

// The recording the options ask for (frames, audio and keys in a folder, a video), started and
// listening to the keyboard; null when they ask for none. A folder or video name that cannot be
// used is a bad option.
std::unique_ptr<Recording> openRecording(const Options& options, RunParts& parts) {
  if (!options.record_dir && !options.video) {
    return nullptr;
  }
  RecordingOptions recording;
  recording.dir = options.record_dir;
  recording.replace = options.force;
  recording.video = options.video;
  recording.video_scale = options.video_scale;
  // Under real time a still screen wakes nothing; under virtual time a look costs no wake-up.
  recording.looks_at_changes = !options.fast;
  std::unique_ptr<Recording> opened;
  try {
    opened = std::make_unique<Recording>(recording, parts.adapter, parts.speaker, *parts.clock);
  } catch (const RecordingError& error) {
    throw OptionError(error.what());
  }
  parts.keyboard.setObserver([raw = opened.get()](PcKey key) { raw->keyTyped(key); });
  opened->start();
  return opened;
}

// The key script's keys, and under virtual time the stop that comes when the script is used up
// and the program still waits. A command's console takes machine time for its output (a long
// listing): while one runs, the stop moves on by the same grace.
void scheduleScript(const Options& options, RunParts& parts, const ChildProgramLoader& loader) {
  scheduleKeys(parts.clock->scheduler(), parts.keyboard, options.keys);
  if (options.fast) {
    const MachineTime last_key = options.keys.empty() ? 0 : options.keys.back().at;
    MachineClock& clock = *parts.clock;
    Scheduler::EventId& grace = parts.grace_event;
    grace = clock.scheduler().scheduleAt(
        last_key + kKeyScriptGraceCounts, [&clock, &loader, &grace](MachineTime due) {
          if (loader.running()) {
            clock.scheduler().reschedule(grace, due + kKeyScriptGraceCounts);
            return;
          }
          clock.requestStop(
              "the key script is used up and the program is still waiting for a key "
              "(60 s of machine time after the last key)");
        });
  }
}

struct Devices {
  std::unique_ptr<FrontEnd> front_end;
  std::unique_ptr<AudioSink> sound;
  std::string held_notice;  // a terminal's notice, said at the end when the screen is back
};

// The front end and the sound device. In a terminal the audio device opens before the front end
// takes the screen, so that what the audio libraries print cannot land on it; a window opens
// first, so that it shows at once. A terminal's notices wait for the end, when the normal screen
// is back.
Devices openDevices(DisplayKind display, const Options& options, RunParts& parts,
                    const Recording* recording) {
  Devices devices;
  const auto openSound = [&] {
    if (options.sound && !options.fast) {
      MachineClock& clock = *parts.clock;
      devices.sound = openSpeakerSink(
          parts.speaker, [&clock] { return clock.hostNow(); },
          [&devices, display](std::string_view notice) {
            if (display == DisplayKind::Terminal) {
              devices.held_notice = notice;
            } else {
              printMessage(notice);
            }
          },
          static_cast<float>(options.volume) / 100.0F);
    }
  };
  if (display == DisplayKind::Window) {
    devices.front_end = makeFrontEnd(display, options, recording);
    openSound();
  } else {
    openSound();
    devices.front_end = makeFrontEnd(display, options, recording);
  }
  return devices;
}

// After the machine has ended: everything written out up to the run's end, one line about the
// recording, and the status to exit with.
int finishRun(const RunResult& result, MachineTime end, Recording* recording, AudioSink* sound,
              const RunHints& hints) {
  std::string recorded;
  bool recording_failed = false;
  if (recording != nullptr) {
    recorded = recording->finish(end);
    recording_failed = recording->failed();
  }
  if (sound != nullptr) {
    sound->finish(end);
  }
  if (result.stopped && !recording_failed) {
    printMessage(result.stopped->what());
  }
  if (!recorded.empty()) {
    printMessage(recorded);
  }
  hints.print();
  if (result.failure) {
    std::rethrow_exception(result.failure);
  }
  if (recording_failed) {
    return 1;
  }
  return result.stopped ? result.stopped->exitStatus() : result.outcome.exitStatus;
}

}  // namespace

int runLauncher(const Options& options, std::span<const std::string> host_environment) {
  const DisplayKind display = chooseDisplay(options);
  checkFrontEnd(display);
  checkFastRun(display, options);
  RunHints hints;
  RunParts parts(options);
  if (parts.real_clock != nullptr && display == DisplayKind::Headless) {
    // Nobody watches a headless run or types into it (its keys come from the script, at their
    // own machine times, and a stop from outside ends the wait under way): the machine runs up
    // to a few passes ahead of the present, and one wake-up does their work.
    parts.real_clock->setLead(kUnwatchedLeadCounts);
  }
  // SIGTERM, SIGINT and SIGHUP stop the run in order (a running command ended, the terminal
  // given back, recordings finished); the process then exits with 128 + the signal's number.
  // The machine thread wakes the front end once it has stopped.
  MachineClock& stopped_clock = *parts.clock;
  const StopSignals stop_signals([&stopped_clock](int signal_number) {
    stopped_clock.requestStop("stopped by " + signalName(signal_number), 128 + signal_number);
  });
  const std::unique_ptr<Recording> recording = openRecording(options, parts);

  DosSetup dos =
      makeDosSetup(options, host_environment, parts.adapter, parts.keyboard, *parts.clock, hints);
  scheduleScript(options, parts, *dos.loader);
  dos.loader->setEndInputWhenIdle(options.fast);
  if (recording) {
    // The screen each command leaves is recorded, though the next step follows it at once.
    MachineClock& clock = *parts.clock;
    dos.loader->setOnChildEnded([&recording, &clock] { recording->refresh(clock.now()); });
  }
  ProcessMachine machine{*parts.clock,  parts.adapter,   parts.keyboard,
                         parts.speaker, dos.environment, dos.loader.get()};
  Devices devices = openDevices(display, options, parts, recording.get());

  RunResult result;
  try {
    result = runWithFrontEnd(*devices.front_end, display != DisplayKind::Headless, machine,
                             parts.real_clock, parts.woken, devices.sound.get());
  } catch (...) {
    // The front end failed: what was recorded up to here is still written out.
    result.failure = std::current_exception();
  }
  // What the terminal left out (its size, the sound device), said once it has given the screen
  // back: one line for all.
  const std::string left_out = devices.front_end->endNotice();
  const std::string line = devices.held_notice +
                           (!devices.held_notice.empty() && !left_out.empty() ? "; " : "") +
                           left_out;
  if (!line.empty()) {
    printMessage(line);
  }
  // Nothing scheduled (a scripted key still to come) may run once the parts below are gone.
  parts.clock->shutDown();
  return finishRun(result, parts.clock->now(), recording.get(), devices.sound.get(), hints);
}

}  // namespace zanfly
