// Tone output: the queue, the tone clock and the waits. The caller and the tone clock share the
// core under one mutex (the tone clock held off); no lock is held while waiting.
#include "sound/tone_output.hpp"

#include <algorithm>
#include <mutex>
#include <new>
#include <variant>

#include "prank/run_time_error.hpp"
#include "sound/private/tone_queue.hpp"
#include "sound/tone_entry.hpp"

namespace zanfly {

namespace {
constexpr std::uint32_t kPeriodsPerTick = 32;
// Clock ticks an output that has run dry stays idle before it switches off.
constexpr std::uint32_t kIdleTicks = 2;

// The first clock tick boundary strictly after `t`: the system's tick count changes there.
MachineTime nextClockTick(MachineTime t) {
  return (clockTickAt(t) + 1) * kClockTickCounts;
}
}  // namespace

// Shared by the caller and the tone clock's event, which holds it alive by a shared pointer
// so that a tone period already under way on the timer thread never outlives it.
struct ToneOutputCore {
  ToneOutputCore(MachineClock& c, SpeakerTimeline& s) : clock(c), speaker(s) {}

  MachineClock& clock;
  SpeakerTimeline& speaker;
  mutable std::mutex mutex;  // the tone clock held off
  // False until the first stopTones or playTone: start-up's stopTones then waits for a tick.
  bool started = false;
  ToneOutput::OutputState state = ToneOutput::OutputState::kOff;
  std::unique_ptr<ToneQueue> queue;
  std::uint32_t remaining_periods = 0;
  std::uint32_t sub_tick_count = kPeriodsPerTick;
  std::uint32_t idle_countdown = kIdleTicks;
  std::uint64_t ticks_passed_on = 0;
  Scheduler::EventId tone_clock = 0;
  // Counts starts of the tone clock, so that a period of a stopped clock does nothing.
  std::uint64_t generation = 0;

  // With the mutex held: speaker disabled, normal clock rate, output off.
  void switchOff(MachineTime at) {
    speaker.silence(at);
    clock.scheduler().cancel(tone_clock);
    tone_clock = 0;
    ++generation;
    state = ToneOutput::OutputState::kOff;
  }

  // With the mutex held: one tone period, due at machine time `at`. True when it took a queue
  // entry or changed the output state, which is what the caller's waits wait for.
  bool tonePeriod(MachineTime at) {
    bool changed = false;
    const bool was_playing = state == ToneOutput::OutputState::kPlaying;
    if (was_playing && --remaining_periods == 0) {
      changed = true;
      if (queue->empty()) {
        speaker.silence(at);
        state = ToneOutput::OutputState::kIdle;
        idle_countdown = kIdleTicks;
      } else {
        const ToneEntry next = queue->pop();
        speaker.soundDivisor(at, std::max(next.divisor, kLowestSpeakerDivisor));
        remaining_periods = next.length;
      }
    }
    if (--sub_tick_count == 0) {
      sub_tick_count = kPeriodsPerTick;
      ++ticks_passed_on;
      if (!was_playing && --idle_countdown == 0) {
        switchOff(at);
        changed = true;
      }
    }
    return changed;
  }
};

ToneOutput::ToneOutput(MachineClock& clock, SpeakerTimeline& speaker)
    : core_(std::make_shared<ToneOutputCore>(clock, speaker)) {}

ToneOutput::~ToneOutput() {
  std::lock_guard lock(core_->mutex);
  core_->clock.scheduler().cancel(core_->tone_clock);
  core_->tone_clock = 0;
  ++core_->generation;
}

void ToneOutput::startToneClock() {
  ToneOutputCore& core = *core_;
  const MachineTime boundary = nextClockTick(core.clock.now());
  core.clock.waitUntil(boundary);
  std::lock_guard lock(core.mutex);
  core.started = true;
  const std::uint64_t generation = ++core.generation;
  core.sub_tick_count = kPeriodsPerTick;
  core.idle_countdown = kIdleTicks;
  core.state = OutputState::kIdle;
  core.speaker.silence(boundary);
  core.tone_clock = core.clock.scheduler().scheduleEvery(
      boundary + kTonePeriodCounts, kTonePeriodCounts,
      [weak = std::weak_ptr<ToneOutputCore>(core_), generation](MachineTime due) {
        const auto held = weak.lock();
        if (!held) {
          return;
        }
        bool changed = false;
        {
          std::lock_guard period_lock(held->mutex);
          changed = held->generation == generation && held->tonePeriod(due);
        }
        if (changed) {
          held->clock.notify();  // a waiting caller looks again
        }
      });
}

void ToneOutput::playTone(std::int16_t frequency, double duration) {
  const ToneRequest request = decideTone(frequency, duration);
  if (std::holds_alternative<ToneRefused>(request)) {
    raiseError(kErrorIllegalCall);
  }
  if (std::holds_alternative<ToneStop>(request)) {
    stopTones();
    return;
  }
  const ToneEntry entry = std::get<ToneEntry>(request);
  ToneOutputCore& core = *core_;
  std::unique_lock lock(core.mutex);
  if (!core.queue) {
    try {
      core.queue = std::make_unique<ToneQueue>();
    } catch (const std::bad_alloc&) {
      core.queue.reset();
    }
  }
  if (!core.queue) {
    lock.unlock();
    raiseError(kErrorOutOfMemory);
  }
  // The output is looked at again after each start, under the same hold of the tone clock as
  // the steps that follow: on real time an idle output can switch itself off at any tone
  // period, and a tone queued on a stopped tone clock would never sound.
  while (!core.started || core.state == OutputState::kOff) {
    lock.unlock();
    startToneClock();
    lock.lock();
  }
  if (core.state != OutputState::kPlaying) {
    core.queue->clear();
    core.remaining_periods = 1;  // the new tone starts at the next tone period
  }
  while (core.queue->full()) {
    lock.unlock();
    core.clock.waitFor(
        [&core] {
          std::lock_guard ready_lock(core.mutex);
          return !core.queue->full();
        },
        kForever);
    lock.lock();
  }
  core.queue->push(entry);
  core.state = OutputState::kPlaying;
}

void ToneOutput::stopTones() {
  ToneOutputCore& core = *core_;
  {
    std::lock_guard lock(core.mutex);
    if (core.started && core.state == OutputState::kOff) {
      return;
    }
  }
  const MachineTime boundary = nextClockTick(core.clock.now());
  core.clock.waitUntil(boundary);
  std::lock_guard lock(core.mutex);
  core.started = true;
  if (core.state != OutputState::kOff) {
    core.switchOff(boundary);
  }
}

void ToneOutput::waitForQueuedTones() {
  ToneOutputCore& core = *core_;
  core.clock.waitFor(
      [&core] {
        std::lock_guard lock(core.mutex);
        return core.state != OutputState::kPlaying;
      },
      kForever);
}

void ToneOutput::drainTones() {
  waitForQueuedTones();
  stopTones();
}

ToneOutput::OutputState ToneOutput::outputState() const {
  std::lock_guard lock(core_->mutex);
  return core_->state;
}

std::size_t ToneOutput::waitingTones() const {
  std::lock_guard lock(core_->mutex);
  return core_->queue ? core_->queue->size() : 0;
}

std::uint64_t ToneOutput::ticksPassedOn() const {
  std::lock_guard lock(core_->mutex);
  return core_->ticks_passed_on;
}

}  // namespace zanfly
