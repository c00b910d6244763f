// The terminal canvas in the alarm phase, on machine time: the program's passes (a circle, then
// the warning) at one per clock tick, a frame at every display refresh, as the terminal front end
// presents them. Prints the bytes written per second of alarm and the CPU time the canvas takes,
// for each colour depth. Deterministic apart from the CPU figure.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "display/display_services.hpp"
#include "host/terminal/private/terminal_canvas.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"
#include "machine/machine_time.hpp"
#include "prank/byte_string.hpp"

namespace {

using namespace zanfly;

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void measure(ColorDepth depth, const char* name) {
  // Machine time in timer counts: a pass per clock tick, a frame per display refresh.
  constexpr auto kTickCounts = static_cast<long long>(kClockTickCounts);
  constexpr auto kRefreshCounts = static_cast<long long>(kDisplayRefreshCounts);
  constexpr auto kHz = static_cast<long long>(kTimerInputHz);
  constexpr int kCycles = 2;  // two full cycles of 291 circles, about 32 s

  CgaAdapter adapter;
  DisplayServices services{adapter};
  services.initDisplay();
  services.setScreenMode(2);
  TerminalCanvas canvas{cp437Font(), depth};
  const TerminalSize size{100, 30};
  canvas.render(adapter.snapshot(), size);  // the first full paint is not counted

  long long now = 0;
  long long next_frame = kRefreshCounts;
  std::size_t bytes = 0;
  int frames = 0;
  double cpu = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (int radius = 10; radius <= 300; ++radius) {
      services.drawCircle(250, 100, static_cast<float>(radius));
      // The tone wait: frames show the circle over the warning until the pass goes on.
      now += kTickCounts;
      while (next_frame <= now) {
        const double before = threadCpuSeconds();
        bytes += canvas.render(adapter.snapshot(), size).size();
        cpu += threadCpuSeconds() - before;
        ++frames;
        next_frame += kRefreshCounts;
      }
      if (radius < 300) {
        services.locate(12, 25);
        services.printString(ByteString::fromAscii("  I GOTCHA!  HAHAHAHAH!!!  "));
        services.printNewline();
        services.printNewline();
        services.printNewline();
        services.printString(
            ByteString::fromAscii(" THE VORN VIRUS IS DESTROYING ALL YOUR FILES!!  "));
        services.printNewline();
      } else {
        services.clearScreen();
      }
    }
  }
  const double seconds = static_cast<double>(now) / kHz;
  std::printf("%-10s %8.2f KiB/s  %6.3f ms CPU per frame  %5.2f %% CPU at %d frames/s\n", name,
              static_cast<double>(bytes) / seconds / 1024, 1000 * cpu / frames, 100 * cpu / seconds,
              static_cast<int>(frames / seconds + 0.5));
}

}  // namespace

int main() {
  std::printf("terminal canvas, alarm phase on a 100x30 terminal (two cycles of circles):\n");
  measure(ColorDepth::kTrueColor, "24-bit");
  measure(ColorDepth::k256, "256");
  measure(ColorDepth::k16, "16");
  return 0;
}
