// Tone output: playTone queues square-wave tones that a tone clock plays back to back in the
// background on the grid of tone periods (kTonePeriodCounts, kTonePeriodsPerTick to a clock
// tick); stopTones and drainTones end the sound. The speaker's changes go into the speaker
// timeline. The tone clock is computed, not ticked: its one scheduled event is due only where
// something changes (a tone's end, the idle switch-off), at the exact machine time the change
// has on the grid. Waits go through the machine clock: under virtual time they move machine
// time, under real time they block while the tone clock's event runs on the clock's timer
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "machine/machine_clock.hpp"
#include "machine/speaker_forecast.hpp"
#include "machine/speaker_timeline.hpp"

namespace zanfly {

class ToneQueue;

class ToneOutput {
 public:
  enum class OutputState {
    kOff,      // normal clock rate, speaker disabled
    kIdle,     // tone clock running, speaker silent, no tone sounding
    kPlaying,  // a tone is sounding (or starts at the next tone period)
  };

  // Clock ticks an output that has run dry stays idle before it switches off.
  static constexpr MachineTime kIdleTicks = 2;

  // The clock, the timeline and the forecast (if any) must outlive the tone output.
  ToneOutput(MachineClock& clock, SpeakerTimeline& speaker, SpeakerForecast* forecast = nullptr);
  // Stops the tone clock; the speaker is left as it is.
  ~ToneOutput();
  ToneOutput(const ToneOutput&) = delete;
  ToneOutput& operator=(const ToneOutput&) = delete;

  // Machine thread. Queues a tone of `frequency` Hz for `duration` clock ticks and returns,
  // waiting only for a clock tick when the output is off and while 32 tones wait. Duration 0
  // stops the output. Raises error 5 for a refused argument, 7 when the queue has no storage.
  void playTone(std::int16_t frequency, double duration);
  // Machine thread. Unless the output is off: waits for the next clock tick, then silences the
  // speaker, forgets the queued tones and switches the output off.
  void stopTones();
  // Machine thread. Lets every queued tone sound, then stopTones.
  void drainTones();
  // Machine thread. The wait of drainTones alone: returns when no tone is sounding.
  void waitForQueuedTones();

  // Any thread; for observers.
  OutputState outputState() const;
  std::size_t waitingTones() const;
  // Clock ticks the tone clock has passed on to the system clock.
  std::uint64_t ticksPassedOn() const;

 private:
  void startToneClock();
  // With the mutex held. Everything due at or before `at`, then the event moved to the next
  // change. True when the change is one that a waiting caller waits for.
  bool advanceTo(MachineTime at);
  // With the mutex held: speaker disabled, normal clock rate, output off. Returns the tone
  // clock's event, for the caller to cancel once the mutex is released.
  Scheduler::EventId switchOff(MachineTime at);

  MachineClock& clock_;
  SpeakerTimeline& speaker_;
  SpeakerForecast* forecast_ = nullptr;
  mutable std::mutex mutex_;  // the tone clock held off
  // False until the first stopTones or playTone: start-up's stopTones then waits for a tick.
  bool started_ = false;
  OutputState state_ = OutputState::kOff;
  std::unique_ptr<ToneQueue> queue_;
  MachineTime clock_start_ = 0;      // the clock tick at which the tone clock last started
  MachineTime tone_end_ = 0;         // playing: the tone period at which the next entry is taken
  MachineTime queue_end_ = 0;        // playing with entries waiting: where the last one ends
  MachineTime switch_off_ = 0;       // idle: the clock tick at which the output switches off
  std::uint64_t earlier_ticks_ = 0;  // ticks passed on by the tone clock's earlier runs
  Scheduler::EventId event_ = 0;     // the tone clock's event while it runs
};

}  // namespace zanfly
