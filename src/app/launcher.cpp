// Putting the machine and the host together for one run.
#include "app/launcher.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/front_ends.hpp"
#include "host/audio/audio_sink.hpp"
#include "host/audio/wav_writer.hpp"
#include "host/frame_recorder.hpp"
#include "host/real_clock.hpp"
#include "host/scripted_keys.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/speaker_timeline.hpp"
#include "process/process_start.hpp"

namespace zanfly {
namespace {

// How long a --fast run waits for a key after its script is used up.
constexpr MachineTime kKeyScriptGraceCounts = 60 * kTimerInputHz;
// The run loop waits for something to show or read: the adapter's first change after each
// snapshot, input, a key from the script and the program's end wake it at once. Front ends that
// need to act at a time of their own (a frame owed, a blink) wait less in pumpInput(); the rest
// are looked at this often.
constexpr std::chrono::milliseconds kIdleWait{100};
// The program draws in bursts (a circle, then the warning, within a millisecond): where a change
// wakes the loop at once, it is shown this long after, so that one frame shows the whole burst.
constexpr std::chrono::milliseconds kBurstWait{3};

DisplayKind chooseDisplay(const Options& options) {
  if (options.display) {
    return *options.display;
  }
  if (isatty(STDOUT_FILENO) != 0) {
    return DisplayKind::Terminal;
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0')) {
    return DisplayKind::Window;
  }
  throw OptionError(
      "standard output is not a terminal and there is no graphical display: "
      "use --display headless (with --record DIR to keep what it shows)");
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
// makes is told when that thread next waits, at the end of its burst of drawing (a circle and
// the warning: one wake-up and one frame); a change from another thread (a command's console),
// or any under virtual time, at once.
class ChangeWaker {
 public:
  ChangeWaker(CgaAdapter& adapter, RealClock* real_clock, std::atomic<FrontEnd*>& woken)
      : adapter_(adapter), real_clock_(real_clock), woken_(woken) {
    adapter_.setChangeListener([this] {
      if (real_clock_ != nullptr && std::this_thread::get_id() == machine_thread_.load()) {
        pending_ = true;
      } else {
        wake();
      }
    });
    if (real_clock_ != nullptr) {
      real_clock_->setBeforeWait([this] {
        if (pending_.exchange(false)) {
          wake();
        }
      });
    }
  }
  // With the machine thread ended.
  ~ChangeWaker() {
    adapter_.setChangeListener({});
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

 private:
  void wake() {
    if (FrontEnd* listening = woken_.load()) {
      listening->wake();
    }
  }

  CgaAdapter& adapter_;
  RealClock* real_clock_;
  std::atomic<FrontEnd*>& woken_;
  std::atomic<std::thread::id> machine_thread_{};
  std::atomic<bool> pending_{false};
};

// Runs the machine on a thread of its own while `front_end` runs on this one: input pumped,
// the adapter presented when it changed, at most once per refresh. `real_clock`: the machine's
// clock when it is real time.
RunResult runWithFrontEnd(FrontEnd& front_end, ProcessMachine& machine, RealClock* real_clock,
                          std::atomic<FrontEnd*>& woken) {
  front_end.attach(machine.keyboard, machine.clock);
  woken = &front_end;
  ChangeWaker waker(machine.adapter, real_clock, woken);
  RunResult result;
  std::atomic<bool> done{false};
  std::jthread machine_thread([&] {
    waker.onMachineThread();
    result = runMachine(machine);
    done = true;
    front_end.wake();
  });
  try {
    std::uint64_t shown = ~std::uint64_t{0};
    while (!done) {
      front_end.pumpInput(kIdleWait);
      bool changed = machine.adapter.changeCounter() != shown;
      if (changed && shown != ~std::uint64_t{0} && waker.wakesAtOnce()) {
        front_end.pumpInput(kBurstWait);  // no change wakes it until the next snapshot
      }
      changed = machine.adapter.changeCounter() != shown;
      if (changed || front_end.wantsRedraw()) {
        const AdapterSnapshot snapshot = machine.adapter.snapshot();
        shown = snapshot.change_count;
        front_end.present(snapshot);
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

}  // namespace

int runLauncher(const Options& options, std::span<const std::string> host_environment) {
  const DisplayKind display = chooseDisplay(options);
  checkFrontEnd(display);

  std::unique_ptr<MachineClock> clock;
  RealClock* real_clock = nullptr;
  if (options.fast) {
    clock = std::make_unique<VirtualClock>();
  } else {
    auto real = std::make_unique<RealClock>();
    real_clock = real.get();
    clock = std::move(real);
  }
  CgaAdapter adapter(options.adapter, options.startup_mode);
  std::atomic<FrontEnd*> woken{nullptr};  // the front end to wake when a key arrives
  KeyboardBuffer keyboard([&clock, &woken] {
    clock->notify();
    if (FrontEnd* front_end = woken.load()) {
      front_end->wake();
    }
  });
  SpeakerTimeline speaker([&clock] { return clock->now(); });

  std::unique_ptr<WavWriter> wav;
  if (options.record_dir) {
    std::filesystem::create_directories(*options.record_dir);
    wav = std::make_unique<WavWriter>(speaker, *options.record_dir / "audio.wav");
  }
  std::unique_ptr<FrameRecorder> recorder;
  if (options.record_dir) {
    recorder = std::make_unique<FrameRecorder>(*options.record_dir, adapter);
    recorder->start(clock->scheduler());
  }
  scheduleKeys(clock->scheduler(), keyboard, options.keys);
  if (options.fast) {
    const MachineTime last_key = options.keys.empty() ? 0 : options.keys.back().at;
    clock->scheduler().scheduleAt(last_key + kKeyScriptGraceCounts, [&clock](MachineTime) {
      clock->requestStop(
          "the key script is used up and the program is still waiting for a key "
          "(60 s of machine time after the last key)");
    });
  }

  DosSetup dos = makeDosSetup(options, host_environment, adapter, keyboard, *clock);
  dos.loader->setEndInputWhenIdle(options.fast);
  if (recorder) {
    // Machine time stands still while a command runs: the screen each one leaves is recorded.
    dos.loader->setOnChildEnded([&recorder, &clock] { recorder->refresh(clock->now()); });
  }
  ProcessMachine machine{*clock, adapter, keyboard, speaker, dos.environment, dos.loader.get()};

  // In a terminal the audio device opens before the front end takes the screen, so that what
  // the audio libraries print cannot land on it; a window opens first, so that it shows at once.
  // A terminal's notices wait for the end, when the normal screen is back: one line for all.
  std::unique_ptr<AudioSink> device;
  std::string held_notice;
  const auto openSound = [&] {
    if (options.sound && !options.fast) {
      device = openSpeakerSink(
          speaker, [&clock] { return clock->now(); },
          [&held_notice, display](std::string_view notice) {
            if (display == DisplayKind::Terminal) {
              held_notice = notice.substr(notice.starts_with("zanfly: ") ? 8 : 0);
            } else {
              std::fprintf(stderr, "%.*s\n", static_cast<int>(notice.size()), notice.data());
            }
          });
    }
  };
  std::unique_ptr<FrontEnd> front_end;
  if (display == DisplayKind::Window) {
    front_end = makeFrontEnd(display, options);
    openSound();
  } else {
    openSound();
    front_end = makeFrontEnd(display, options);
  }

  const RunResult result =
      front_end ? runWithFrontEnd(*front_end, machine, real_clock, woken) : runMachine(machine);
  if (front_end) {
    const std::string left_out = front_end->endNotice();
    const std::string line =
        held_notice + (!held_notice.empty() && !left_out.empty() ? "; " : "") + left_out;
    if (!line.empty()) {
      std::fprintf(stderr, "zanfly: %s\n", line.c_str());
    }
  }
  // Nothing scheduled (a scripted key still to come) may run once the parts below are gone.
  clock->shutDown();

  const MachineTime end = clock->now();
  if (recorder) {
    recorder->finish(end);
  }
  if (wav) {
    wav->finish(end);
  }
  if (device) {
    device->finish(end);
  }
  if (result.failure) {
    std::rethrow_exception(result.failure);
  }
  if (result.stopped) {
    std::fprintf(stderr, "zanfly: %s\n", result.stopped->what());
    return result.stopped->exitStatus();
  }
  return result.outcome.exitStatus;
}

}  // namespace zanfly
