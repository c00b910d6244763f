// Waiting, as a person watching a screen would, for something a separate process does: `done`
// is looked at every 50 ms until it holds or `deadline_after` has passed. For tests that drive a
// real program through a terminal, where there is no event to wait on.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace zanfly::testing {

// True as soon as `done` holds; false once `deadline_after` has passed without it.
inline bool pollUntil(const std::function<bool()>& done, std::chrono::seconds deadline_after) {
  const auto deadline = std::chrono::steady_clock::now() + deadline_after;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace zanfly::testing
