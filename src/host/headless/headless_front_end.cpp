// The headless front end: a wait that wakes on wake(), a progress line, and the last screen
// in words on standard output.
#include "host/headless/headless_front_end.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "host/last_screen.hpp"
#include "host/messages/bounded_write.hpp"

namespace zanfly {
namespace {

// The progress line shows after this long and changes at most this often.
constexpr std::chrono::milliseconds kProgressDelay{500};
constexpr std::chrono::milliseconds kProgressInterval{200};
// The progress line never holds the run up: a terminal that takes nothing loses it.
constexpr int kProgressWait_ms = 50;

class HeadlessFrontEnd final : public FrontEnd {
 public:
  explicit HeadlessFrontEnd(HeadlessOptions options) : options_(std::move(options)) {}

  ~HeadlessFrontEnd() override = default;
  HeadlessFrontEnd(const HeadlessFrontEnd&) = delete;
  HeadlessFrontEnd& operator=(const HeadlessFrontEnd&) = delete;

  void attach(KeyboardBuffer&, MachineClock& clock) override {
    clock_ = &clock;
    started_ = std::chrono::steady_clock::now();
  }

  void present(const AdapterSnapshot&) override {}

  void pumpInput(std::chrono::milliseconds timeout) override {
    {
      std::unique_lock lock(mutex_);
      // The progress line moves on while nothing wakes the wait.
      const auto wait = options_.progress
                            ? std::min<std::chrono::milliseconds>(timeout, kProgressInterval)
                            : timeout;
      wake_.wait_for(lock, wait, [this] { return woken_; });
      woken_ = false;
    }
    if (options_.progress) {
      showProgress();
    }
  }

  void wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    wake_.notify_all();
  }

  // The last screen's text goes to standard output, as DOS left it for the next program; a run
  // stopped from outside leaves none.
  void finish(const AdapterSnapshot& last) override {
    if (shown_) {
      writeWithin(STDERR_FILENO, "\r\x1b[K", kProgressWait_ms);
      shown_ = false;
    }
    const std::string text =
        clock_ != nullptr && clock_->stopRequested() ? std::string() : lastScreenText(last);
    if (!text.empty()) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
  }

 private:
  void showProgress() {
    const auto now = std::chrono::steady_clock::now();
    if (now - started_ < kProgressDelay || now - last_shown_ < kProgressInterval) {
      return;
    }
    last_shown_ = now;
    const double seconds = static_cast<double>(clock_->now()) / static_cast<double>(kTimerInputHz);
    std::string line =
        "\r" + std::to_string(static_cast<long long>(seconds)) + " s of machine time done";
    if (options_.frames_written) {
      line += ", " + std::to_string(options_.frames_written()) + " frames written";
    }
    line += "\x1b[K";
    writeWithin(STDERR_FILENO, line, kProgressWait_ms);
    shown_ = true;
  }

  HeadlessOptions options_;
  MachineClock* clock_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point last_shown_{};
  bool shown_ = false;
};

}  // namespace

std::unique_ptr<FrontEnd> makeHeadlessFrontEnd(HeadlessOptions options) {
  return std::make_unique<HeadlessFrontEnd>(std::move(options));
}

}  // namespace zanfly
