// What wake-ups alone cost on this machine: one thread for each rate given, each sleeping until
// its next wake-up and doing nothing else, so that a process's share of a core can be set
// beside what the same wake-ups cost with no work in them. bench/cost_table.py runs it with
// zanfly's threads' rates. A rate given as RATE:BYTES also writes BYTES bytes to standard
// output at each wake-up, in one write (a terminal frame: cursor moves and characters), so that
// run in a terminal it costs what a front end's frames cost the kernel with no frame made.
//
//     zanfly_bench_wake_floor SECONDS RATE[:BYTES] [RATE[:BYTES] ...]   (wake-ups a second)
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// `bytes` bytes of cursor moves and letters, a different cell each frame.
std::string frameBytes(std::size_t bytes, unsigned frame) {
  std::string out;
  for (unsigned cell = 0; out.size() + 9 <= bytes; ++cell) {
    const unsigned at = frame * 7 + cell * 13;
    out += "\x1b[" + std::to_string(at % 24 + 1) + ";" + std::to_string(at % 80 + 1) + "H";
    out += static_cast<char>('a' + at % 26);
  }
  out.resize(bytes, ' ');
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS RATE[:BYTES] [RATE[:BYTES] ...]\n", argv[0]);
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::jthread> threads;
  for (int i = 2; i < argc; ++i) {
    char* rest = nullptr;
    const double rate = std::strtod(argv[i], &rest);
    const std::size_t bytes = *rest == ':' ? std::strtoul(rest + 1, nullptr, 10) : 0;
    if (rate <= 0.0) {
      continue;
    }
    threads.emplace_back([rate, bytes, end] {
      ::pthread_setname_np(::pthread_self(), "sleeper");
      const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / rate));
      std::vector<std::string> frames;
      for (unsigned frame = 0; bytes > 0 && frame < 32; ++frame) {
        frames.push_back(frameBytes(bytes, frame));
      }
      unsigned frame = 0;
      for (auto next = std::chrono::steady_clock::now() + period; next < end; next += period) {
        std::this_thread::sleep_until(next);
        if (!frames.empty()) {
          const std::string& out = frames[frame++ % frames.size()];
          if (::write(STDOUT_FILENO, out.data(), out.size()) < 0) {
            return;
          }
        }
      }
    });
  }
  return 0;
}
