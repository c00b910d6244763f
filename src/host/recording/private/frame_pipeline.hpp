// The recording's pipeline: frames go in at the machine's pace, are encoded on a bounded pool
// of threads and come out, one at a time and in the order they went in, to the recording's
// ordered stage (files, audio, video). At most `limit` frames are in the pipeline at once; a
// push beyond that waits, so memory stays bounded whatever the length of the run (under virtual
// time the machine simply waits, since its time does not move meanwhile). What comes out does
// not depend on the number of threads: each frame is encoded on its own, and the ordered stage
// sees them in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/recording/png_writer.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/speaker_timeline.hpp"

namespace zanfly::recording {

struct FrameJob {
  std::uint64_t sequence = 0;               // set by push()
  std::uint64_t name_ms = 0;                // the frame file's name, unique and increasing
  MachineTime at = 0;                       // the machine time of the look at the adapter
  bool last = false;                        // the run's end: audio is rendered up to `at` exactly
  std::optional<AdapterSnapshot> snapshot;  // empty when the adapter did not change
  std::vector<SpeakerChange> changes;       // speaker changes since the frame before
  // Filled by the encoder, from `snapshot`:
  IndexedImage image;
  std::vector<std::uint8_t> png;
};

class FramePipeline {
 public:
  // Pool thread, any number at once: turns a job's snapshot into its image and PNG bytes.
  using Encode = std::function<void(FrameJob&)>;
  // One call at a time, in push order: writes the job out. A throw stops the pipeline: its
  // message is the failure, later jobs are dropped, and `on_failure` is called once with it.
  using Deliver = std::function<void(FrameJob&)>;

  FramePipeline(std::size_t limit, unsigned threads, Encode encode, Deliver deliver,
                std::function<void(const std::string&)> on_failure);
  // Finishes what was pushed and joins the pool.
  ~FramePipeline();
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // Any thread. Queues a job, waiting while `limit` jobs are in the pipeline. After a failure
  // the job is dropped at once.
  void push(FrameJob job);
  // Waits until every job pushed so far has been delivered (or dropped), then joins the pool.
  // No push may follow.
  void close();

  // The failure that stopped the pipeline, if any.
  std::optional<std::string> failure() const;
  // The most jobs that were ever in the pipeline at once (never above the limit).
  std::size_t mostInFlight() const;
  // Jobs delivered so far.
  std::uint64_t delivered() const;

 private:
  void work();
  void deliverReady(std::unique_lock<std::mutex>& lock);
  void keepFirstFailure(std::unique_lock<std::mutex>& lock,
                        const std::optional<std::string>& error);

  const std::size_t limit_;
  Encode encode_;
  Deliver deliver_;
  std::function<void(const std::string&)> on_failure_;

  mutable std::mutex mutex_;
  std::condition_variable space_;              // a job left the pipeline
  std::condition_variable work_;               // a job to encode, or the end
  std::deque<FrameJob> waiting_;               // pushed, not yet taken by an encoder
  std::map<std::uint64_t, FrameJob> encoded_;  // encoded, waiting for their turn
  std::size_t in_flight_ = 0;
  std::size_t most_in_flight_ = 0;
  std::uint64_t next_sequence_ = 0;
  std::uint64_t next_delivery_ = 0;
  std::uint64_t delivered_ = 0;
  bool delivering_ = false;
  bool closing_ = false;
  std::optional<std::string> failure_;
  std::vector<std::jthread> pool_;
};

}  // namespace zanfly::recording
