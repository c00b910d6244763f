// What wake-ups alone cost on this machine: one thread for each rate given, each sleeping until
// its next wake-up and doing nothing else, so that a process's share of a core can be set
// beside what the same wake-ups cost with no work in them. bench/cost_table.py runs it with
// zanfly's threads' rates.
//
//     zanfly_bench_wake_floor SECONDS RATE [RATE ...]    (rates in wake-ups a second)
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS RATE [RATE ...]\n", argv[0]);
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::jthread> threads;
  for (int i = 2; i < argc; ++i) {
    const double rate = std::atof(argv[i]);
    if (rate <= 0.0) {
      continue;
    }
    threads.emplace_back([rate, end] {
      ::pthread_setname_np(::pthread_self(), "sleeper");
      const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / rate));
      for (auto next = std::chrono::steady_clock::now() + period; next < end; next += period) {
        std::this_thread::sleep_until(next);
      }
    });
  }
  return 0;
}
