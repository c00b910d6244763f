// What the program costs the host under real time, phase by phase: the processor used during
// the alarm phase (paced by the tone queue) and during the final wait (a tight key-poll loop),
// and how soon a key typed during the final wait is seen. Runs the real process headless on a
// RealClock with no sound device for about 12 seconds and prints the figures.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "host/clock/real_clock.hpp"
#include "keyboard/key_poll.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/speaker_timeline.hpp"
#include "process/process_start.hpp"

namespace {

using namespace zanfly;
using Clock = std::chrono::steady_clock;

double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor share (in % of one core) over `seconds` of wall time from now.
double shareOver(double seconds) {
  const double cpu0 = processorSeconds();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  return 100.0 * (processorSeconds() - cpu0) / wall;
}

}  // namespace

int main() {
  RealClock clock;
  CgaAdapter adapter;
  KeyboardBuffer keyboard([&clock] { clock.notify(); });
  SpeakerTimeline speaker([&clock] { return clock.now(); });
  std::vector<std::string> environment;  // no COMSPEC: the run ends after the final key
  ProcessMachine machine{clock, adapter, keyboard, speaker, environment, nullptr};
  std::thread program([&] { runProcess(machine); });

  std::this_thread::sleep_for(std::chrono::seconds(2));  // the queue fills
  const double alarm = shareOver(4.0);
  keyboard.push({'a', 0x1E});
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the queued tones run out
  const double final_wait = shareOver(3.0);

  keyboard.push({13, 0x1C});  // ends the final wait; without COMSPEC the run then ends
  program.join();

  // The final wait's loop on its own: pollKey on a real clock, as the program's steps 31 and 32
  // run it, with keys typed at odd moments; how soon each is taken.
  RealClock poll_clock;
  KeyboardBuffer poll_keys([&poll_clock] { poll_clock.notify(); });
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> taken_ns{0};
  std::thread poller([&] {
    while (!stop) {
      if (!pollKey(poll_keys, poll_clock).empty()) {
        taken_ns = Clock::now().time_since_epoch().count();
      }
    }
  });
  std::vector<double> latencies_ms;
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(3000 + (i * 7919) % 5000));
    taken_ns = 0;
    const auto pushed = Clock::now();
    poll_keys.push({'x', 0x2D});
    while (taken_ns == 0) {
      std::this_thread::yield();
    }
    latencies_ms.push_back(static_cast<double>(taken_ns - pushed.time_since_epoch().count()) / 1e6);
  }
  stop = true;
  poll_clock.notify();  // the loop sleeps until something it can see changes
  poller.join();
  std::sort(latencies_ms.begin(), latencies_ms.end());
  std::printf("alarm phase: %.2f %% of a core (queue full, one pass per clock tick)\n", alarm);
  std::printf("final wait: %.2f %% of a core (key poll loop, asleep until a key)\n", final_wait);
  std::printf("key seen after: median %.3f ms, max %.3f ms (%zu samples)\n",
              latencies_ms[latencies_ms.size() / 2], latencies_ms.back(), latencies_ms.size());
  return 0;
}
