// The bounded, ordered encoding pipeline of the recording.
#include "host/recording/private/frame_pipeline.hpp"

#include <algorithm>
#include <exception>

namespace zanfly::recording {
namespace {

// Runs `step` unless `skip`; what it threw, as text, or nothing.
template <typename Step>
std::optional<std::string> attempt(bool skip, Step&& step) {
  if (skip) {
    return std::nullopt;
  }
  try {
    step();
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return std::nullopt;
}

}  // namespace

FramePipeline::FramePipeline(std::size_t limit, unsigned threads, Encode encode, Deliver deliver,
                             std::function<void(const std::string&)> on_failure)
    : limit_(std::max<std::size_t>(limit, 1)),
      encode_(std::move(encode)),
      deliver_(std::move(deliver)),
      on_failure_(std::move(on_failure)) {
  for (unsigned i = 0; i < std::max(threads, 1U); ++i) {
    pool_.emplace_back([this] { work(); });
  }
}

FramePipeline::~FramePipeline() {
  close();
}

void FramePipeline::push(FrameJob job) {
  std::unique_lock lock(mutex_);
  space_.wait(lock, [this] { return in_flight_ < limit_ || failure_.has_value(); });
  if (failure_ || closing_) {
    return;
  }
  job.sequence = next_sequence_++;
  ++in_flight_;
  most_in_flight_ = std::max(most_in_flight_, in_flight_);
  waiting_.push_back(std::move(job));
  lock.unlock();
  work_.notify_one();
}

void FramePipeline::close() {
  {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [this] { return in_flight_ == 0; });
    closing_ = true;
  }
  work_.notify_all();
  pool_.clear();  // joins
}

std::optional<std::string> FramePipeline::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::size_t FramePipeline::mostInFlight() const {
  std::lock_guard lock(mutex_);
  return most_in_flight_;
}

std::uint64_t FramePipeline::delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

void FramePipeline::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
    if (waiting_.empty()) {
      return;
    }
    FrameJob job = std::move(waiting_.front());
    waiting_.pop_front();
    const bool skip = failure_.has_value();
    lock.unlock();
    const std::optional<std::string> error = attempt(skip, [&] { encode_(job); });
    lock.lock();
    keepFirstFailure(lock, error);
    encoded_.emplace(job.sequence, std::move(job));
    deliverReady(lock);
  }
}

// With the lock held: the pipeline's first failure is kept, and told with the lock released.
void FramePipeline::keepFirstFailure(std::unique_lock<std::mutex>& lock,
                                     const std::optional<std::string>& error) {
  if (error && !failure_) {
    failure_ = error;
    lock.unlock();
    on_failure_(*error);
    lock.lock();
  }
}

// With the lock held: delivers, in order, every encoded job whose turn has come, unless another
// thread is delivering (it then takes these too).
void FramePipeline::deliverReady(std::unique_lock<std::mutex>& lock) {
  if (delivering_) {
    return;
  }
  delivering_ = true;
  for (auto next = encoded_.find(next_delivery_); next != encoded_.end();
       next = encoded_.find(next_delivery_)) {
    FrameJob job = std::move(next->second);
    encoded_.erase(next);
    const bool skip = failure_.has_value();
    lock.unlock();
    const std::optional<std::string> error = attempt(skip, [&] { deliver_(job); });
    job = FrameJob{};  // its memory goes before the job counts as gone
    lock.lock();
    keepFirstFailure(lock, error);
    if (!skip && !error) {
      ++delivered_;
    }
    ++next_delivery_;
    --in_flight_;
    space_.notify_all();
  }
  delivering_ = false;
}

}  // namespace zanfly::recording
