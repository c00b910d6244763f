// The recorder's frames: the adapter's picture at each display refresh at which it changed,
// written as DIR/frames/NNNNNNNN.png, named by machine time in milliseconds. Snapshots are taken
// at the refresh (on whichever thread runs the machine's events) and encoded on a writer thread
// of the recorder's own, so that recording never holds up the machine's events.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "machine/cga_adapter.hpp"
#include "machine/scheduler.hpp"

namespace zanfly {

class FrameRecorder {
 public:
  // Creates DIR/frames (throws std::runtime_error when it cannot). The adapter outlives it.
  FrameRecorder(std::filesystem::path dir, const CgaAdapter& adapter);
  // Finishes writing what was queued.
  ~FrameRecorder();
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;

  // Schedules a look at the adapter at every display refresh from machine time 0 on.
  void start(Scheduler& scheduler);
  // A look at the adapter at machine time `now`: queues a frame when it changed since the last.
  void refresh(MachineTime now);
  // The last look (at the program's end), then waits until every frame is written. Throws
  // std::runtime_error naming the file when one could not be written.
  void finish(MachineTime end);

  std::uint64_t framesWritten() const;

 private:
  struct Frame {
    std::uint64_t ms = 0;
    AdapterSnapshot snapshot;
  };
  void writeFrames(std::stop_token stop);

  std::filesystem::path frames_dir_;
  const CgaAdapter& adapter_;
  std::optional<std::uint64_t> last_change_;
  std::optional<std::uint64_t> last_ms_;
  Scheduler* scheduler_ = nullptr;
  Scheduler::EventId refresh_event_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Frame> queue_;
  bool closing_ = false;
  std::uint64_t written_ = 0;
  std::string failure_;
  std::jthread writer_;
};

}  // namespace zanfly
