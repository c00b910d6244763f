// The speaker timeline: every change of the PC speaker, "sound divisor d from machine time T" or
// "silent from T", with T the exact machine time of the tone period in which it happens. The
// tone output records changes; audio sinks read them from their own threads, each through its
// own lock-free ring. No host time, no allocation once the readers are attached.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "machine/machine_time.hpp"

namespace zanfly {

// One change of the speaker. The speaker is silent until the first change.
struct SpeakerChange {
  MachineTime at = 0;         // machine time from which the new state holds
  std::uint16_t divisor = 0;  // timer counts per square-wave cycle; 0 when silent

  bool silent() const { return divisor == 0; }
  friend bool operator==(const SpeakerChange&, const SpeakerChange&) = default;
};

class SpeakerTimeline {
 public:
  // Readers a timeline can feed: a device sink, a WAV writer and a spare.
  static constexpr std::size_t kMaxReaders = 4;

  // One sink's view of the timeline. Only that sink's thread calls these.
  class Reader {
   public:
    virtual ~Reader() = default;
    // The oldest change not yet taken, or nullptr. Valid until pop().
    virtual const SpeakerChange* peek() const = 0;
    // Takes the change that peek() returned.
    virtual void pop() = 0;
    // Changes dropped because this reader fell so far behind that its ring was full.
    virtual std::uint64_t lostChanges() const = 0;
    // Before the speaker starts changing: `hook` is called on the producer's thread after each
    // change is in the ring, so that a sink that rests can wake. It must only signal.
    virtual void setOnRecord(std::function<void()> hook) { (void)hook; }
  };

  // How late changes were recorded, against the machine time they take effect (real time only).
  struct Lateness {
    std::uint64_t changes = 0;
    MachineTime total_counts = 0;
    MachineTime max_counts = 0;
  };

  // `now`, if given, is the current machine time, used only to measure lateness.
  explicit SpeakerTimeline(std::function<MachineTime()> now = {});
  ~SpeakerTimeline();
  SpeakerTimeline(const SpeakerTimeline&) = delete;
  SpeakerTimeline& operator=(const SpeakerTimeline&) = delete;

  // Any thread, before the speaker starts changing (a reader sees only later changes). At most
  // kMaxReaders; the reader lives as long as the timeline. Throws std::length_error beyond that.
  Reader& attachReader();

  // The single producer: the tone clock, or the tone output's caller with the tone clock held
  // off. A change earlier than the previous one is moved to the previous one's time, so that
  // readers always see time in order. A change to the state already in force is not recorded.
  void record(SpeakerChange change);
  void soundDivisor(MachineTime at, std::uint16_t divisor) { record({at, divisor}); }
  void silence(MachineTime at) { record({at, 0}); }

  // Any thread. The latest change recorded (at 0, silent, before any).
  SpeakerChange last() const;
  // Any thread.
  Lateness lateness() const;

 private:
  class Ring;

  std::function<MachineTime()> now_;
  std::mutex attach_mutex_;
  std::array<std::unique_ptr<Ring>, kMaxReaders> rings_;
  std::atomic<std::size_t> reader_count_{0};
  std::atomic<MachineTime> last_at_{0};
  std::atomic<std::uint16_t> last_divisor_{0};
  std::atomic<std::uint64_t> late_changes_{0};
  std::atomic<MachineTime> late_total_counts_{0};
  std::atomic<MachineTime> late_max_counts_{0};
};

}  // namespace zanfly
