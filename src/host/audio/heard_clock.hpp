// Which machine time is being heard: the sample leaving the sound device now, and the machine
// time it was rendered for. The sink's thread tells the clock what it handed the device and
// how far the device has played; the run loop asks it from the main thread, so that each frame
// is shown when its machine time is heard and picture and sound stay together, however much
// the device buffers.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "machine/machine_time.hpp"

namespace zanfly {

class HeardClock {
 public:
  using HostTime = std::chrono::steady_clock::time_point;

  // Audio thread: `frames` samples, the synthesiser's from `sample` on, went to the device as
  // its frames from `device_frame` on. Device frames count every frame handed over since the
  // device opened, without gaps; the synthesiser's samples may jump (a resync, a rest).
  void wrote(std::uint64_t device_frame, std::uint64_t sample, std::uint64_t frames);
  // Audio thread: at host time `at` the device plays its frame `device_frame` (a device that
  // cannot tell gives its best estimate). Between two such reports the device is taken to play
  // at its rate, never past the last frame written.
  void playing(std::uint64_t device_frame, HostTime at);
  // Audio thread: the device stopped (closed to rest, or gone): nothing is heard until the
  // next playing() report.
  void stop();

  // Any thread: the machine time of the sample heard at host time `at`; nullopt when the
  // device plays nothing (stopped, or not started).
  std::optional<MachineTime> heardAt(HostTime at) const;

 private:
  struct Span {
    std::uint64_t device_frame = 0;
    std::uint64_t sample = 0;
    std::uint64_t frames = 0;
  };
  // A few hundred milliseconds of writes: the device holds less than that.
  static constexpr std::size_t kSpans = 16;
  // A device whose sink has given it nothing for a quarter of a second past what it had (a
  // stalled sound server) is taken to play nothing, so that pictures do not wait for it.
  static constexpr std::uint64_t kStarvedFrames = 12'000;

  mutable std::mutex mutex_;
  std::array<Span, kSpans> spans_{};
  std::size_t next_ = 0;   // where the next span goes
  std::size_t count_ = 0;  // spans held
  bool playing_ = false;
  std::uint64_t played_frame_ = 0;
  HostTime played_at_{};
};

}  // namespace zanfly
