// Frame recording: refresh events queue snapshots; a writer thread turns them into PNG files.
#include "host/frame_recorder.hpp"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "host/png_writer.hpp"

namespace zanfly {

FrameRecorder::FrameRecorder(std::filesystem::path dir, const CgaAdapter& adapter)
    : frames_dir_(std::move(dir) / "frames"), adapter_(adapter) {
  std::error_code error;
  std::filesystem::create_directories(frames_dir_, error);
  if (error) {
    throw std::runtime_error("cannot create the frame folder " + frames_dir_.string() + ": " +
                             error.message());
  }
  writer_ = std::jthread([this](std::stop_token stop) { writeFrames(stop); });
}

FrameRecorder::~FrameRecorder() {
  if (scheduler_ != nullptr) {
    scheduler_->cancel(refresh_event_);
  }
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
}

void FrameRecorder::start(Scheduler& scheduler) {
  scheduler_ = &scheduler;
  refresh_event_ =
      scheduler.watchEvery(0, kDisplayRefreshCounts, [this](MachineTime due) { refresh(due); });
}

void FrameRecorder::refresh(MachineTime now) {
  const std::uint64_t change = adapter_.changeCounter();
  if (last_change_ && *last_change_ == change) {
    return;
  }
  AdapterSnapshot snapshot = adapter_.snapshot();
  last_change_ = snapshot.change_count;
  // Names stay unique and increasing: a frame taken in the same millisecond as the one before
  // it (machine time stands still while a command runs) takes the next number.
  std::uint64_t ms = millisecondsFromCounts(now);
  if (last_ms_ && ms <= *last_ms_) {
    ms = *last_ms_ + 1;
  }
  last_ms_ = ms;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Frame{ms, std::move(snapshot)});
  }
  wake_.notify_all();
}

void FrameRecorder::finish(MachineTime end) {
  if (scheduler_ != nullptr) {
    scheduler_->cancel(refresh_event_);
    scheduler_ = nullptr;
  }
  refresh(end);
  std::unique_lock lock(mutex_);
  closing_ = true;
  wake_.notify_all();
  lock.unlock();
  writer_.join();
  if (!failure_.empty()) {
    throw std::runtime_error(failure_);
  }
}

std::uint64_t FrameRecorder::framesWritten() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void FrameRecorder::writeFrames(std::stop_token stop) {
  for (;;) {
    Frame frame;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) {
        return;
      }
      frame = std::move(queue_.front());
      queue_.pop_front();
    }
    char name[32];
    std::snprintf(name, sizeof name, "%08llu.png", static_cast<unsigned long long>(frame.ms));
    const auto path = frames_dir_ / name;
    try {
      writePng(path, frame.snapshot.picture());
    } catch (const std::exception& error) {
      std::lock_guard lock(mutex_);
      if (failure_.empty()) {
        failure_ = error.what();
      }
      continue;
    }
    std::lock_guard lock(mutex_);
    ++written_;
  }
}

}  // namespace zanfly
