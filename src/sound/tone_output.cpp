// Tone output: the queue, the computed tone clock and the waits. The caller and the tone
// clock's event share the state under one mutex (the tone clock held off); no lock is held
// while waiting, and the event is cancelled only with the mutex released (cancel waits for a
// running action, which takes the mutex).
#include "sound/tone_output.hpp"

#include <algorithm>
#include <new>
#include <variant>

#include "runtime/run_time_error.hpp"
#include "sound/private/tone_queue.hpp"
#include "sound/tone_entry.hpp"

namespace zanfly {

namespace {
// The first clock tick boundary strictly after `t`: the system's tick count changes there.
MachineTime nextClockTick(MachineTime t) {
  return (clockTickAt(t) + 1) * kClockTickCounts;
}
// The first tone period boundary strictly after `t`.
MachineTime nextTonePeriod(MachineTime t) {
  return (t / kTonePeriodCounts + 1) * kTonePeriodCounts;
}
}  // namespace

ToneOutput::ToneOutput(MachineClock& clock, SpeakerTimeline& speaker, SpeakerForecast* forecast)
    : clock_(clock), speaker_(speaker), forecast_(forecast) {}

ToneOutput::~ToneOutput() {
  Scheduler::EventId event = 0;
  {
    std::lock_guard lock(mutex_);
    event = event_;
    event_ = 0;
  }
  clock_.scheduler().cancel(event);
}

Scheduler::EventId ToneOutput::switchOff(MachineTime at) {
  earlier_ticks_ += clockTickAt(at - clock_start_);
  speaker_.silence(at);
  if (forecast_ != nullptr) {
    forecast_->stopped(at);
  }
  state_ = OutputState::kOff;
  const Scheduler::EventId event = event_;
  event_ = 0;
  return event;
}

bool ToneOutput::advanceTo(MachineTime at) {
  bool changed = false;
  // A tone that ends where the next begins: each entry starts on the grid at the end of the
  // one before, and the output goes idle at the end of the last.
  while (state_ == OutputState::kPlaying && tone_end_ <= at) {
    changed = true;
    if (queue_->empty()) {
      speaker_.silence(tone_end_);
      state_ = OutputState::kIdle;
      // The ticks passed while idle count from the one after the tone's last period.
      switch_off_ = nextClockTick(tone_end_) + (kIdleTicks - 1) * kClockTickCounts;
    } else {
      const ToneEntry next = queue_->pop();
      speaker_.soundDivisor(tone_end_, std::max(next.divisor, kLowestSpeakerDivisor));
      tone_end_ += MachineTime{next.length} * kTonePeriodCounts;
    }
  }
  if (state_ == OutputState::kIdle && switch_off_ <= at) {
    switchOff(switch_off_);  // this event's own: it simply is not moved again
    return true;
  }
  if (state_ != OutputState::kOff) {
    clock_.scheduler().reschedule(event_,
                                  state_ == OutputState::kPlaying ? tone_end_ : switch_off_);
  }
  return changed;
}

void ToneOutput::startToneClock() {
  const MachineTime boundary = nextClockTick(clock_.now());
  clock_.waitUntil(boundary);
  std::lock_guard lock(mutex_);
  started_ = true;
  clock_start_ = boundary;
  state_ = OutputState::kIdle;
  switch_off_ = boundary + kIdleTicks * kClockTickCounts;
  speaker_.silence(boundary);
  event_ = clock_.scheduler().scheduleAt(switch_off_, [this](MachineTime due) {
    bool changed = false;
    {
      std::lock_guard event_lock(mutex_);
      changed = event_ != 0 && advanceTo(due);
    }
    if (changed) {
      clock_.notify();  // a waiting caller looks again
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
  std::unique_lock lock(mutex_);
  if (!queue_) {
    try {
      queue_ = std::make_unique<ToneQueue>();
    } catch (const std::bad_alloc&) {
      queue_.reset();
    }
  }
  if (!queue_) {
    lock.unlock();
    raiseError(kErrorOutOfMemory);
  }
  // The output is looked at again after each start, under the same hold of the tone clock as
  // the steps that follow: on real time an idle output can switch itself off at any moment,
  // and a tone queued on a stopped tone clock would never sound.
  while (!started_ || state_ == OutputState::kOff) {
    lock.unlock();
    startToneClock();
    lock.lock();
  }
  if (state_ != OutputState::kPlaying) {
    queue_->clear();
    // The new tone starts at the next tone period.
    tone_end_ = nextTonePeriod(clock_.now());
    clock_.scheduler().reschedule(event_, tone_end_);
  }
  while (queue_->full()) {
    lock.unlock();
    clock_.waitFor(
        [this] {
          std::lock_guard ready_lock(mutex_);
          return !queue_->full();
        },
        kForever);
    lock.lock();
  }
  // The new entry sounds where the sounding tone or the last waiting one ends.
  const MachineTime start = queue_->empty() ? tone_end_ : queue_end_;
  queue_end_ = start + MachineTime{entry.length} * kTonePeriodCounts;
  if (forecast_ != nullptr) {
    forecast_->toneQueued(start, queue_end_, std::max(entry.divisor, kLowestSpeakerDivisor));
  }
  queue_->push(entry);
  state_ = OutputState::kPlaying;
}

void ToneOutput::stopTones() {
  {
    std::lock_guard lock(mutex_);
    if (started_ && state_ == OutputState::kOff) {
      return;
    }
  }
  const MachineTime boundary = nextClockTick(clock_.now());
  clock_.waitUntil(boundary);
  Scheduler::EventId event = 0;
  {
    std::lock_guard lock(mutex_);
    started_ = true;
    if (state_ != OutputState::kOff) {
      event = switchOff(boundary);
    }
  }
  clock_.scheduler().cancel(event);
}

void ToneOutput::waitForQueuedTones() {
  clock_.waitFor(
      [this] {
        std::lock_guard lock(mutex_);
        return state_ != OutputState::kPlaying;
      },
      kForever);
}

void ToneOutput::drainTones() {
  waitForQueuedTones();
  stopTones();
}

ToneOutput::OutputState ToneOutput::outputState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::size_t ToneOutput::waitingTones() const {
  std::lock_guard lock(mutex_);
  return queue_ ? queue_->size() : 0;
}

std::uint64_t ToneOutput::ticksPassedOn() const {
  std::lock_guard lock(mutex_);
  if (state_ == OutputState::kOff) {
    return earlier_ticks_;
  }
  MachineTime end = clock_.now();
  if (state_ == OutputState::kIdle) {
    end = std::min(end, switch_off_);
  }
  return earlier_ticks_ + clockTickAt(end - clock_start_);
}

}  // namespace zanfly
