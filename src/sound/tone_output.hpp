// Tone output: playTone queues square-wave tones that a tone clock plays back to back in the
// background, once per tone period (2,048 timer counts, 32 to a clock tick); stopTones and
// drainTones end the sound. The speaker's changes go into the speaker timeline. Waits go through
// the machine clock: under virtual time they move machine time, under real time they block
// while the tone clock runs on the clock's timer thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "machine/machine_clock.hpp"
#include "machine/speaker_timeline.hpp"

namespace zanfly {

struct ToneOutputCore;

class ToneOutput {
 public:
  enum class OutputState {
    kOff,      // normal clock rate, speaker disabled
    kIdle,     // tone clock running, speaker silent, no tone sounding
    kPlaying,  // a tone is sounding
  };

  // The clock and the timeline must outlive the tone output.
  ToneOutput(MachineClock& clock, SpeakerTimeline& speaker);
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

  std::shared_ptr<ToneOutputCore> core_;
};

}  // namespace zanfly
