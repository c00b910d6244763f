// The terminal front end's pictures in the alarm phase, on machine time: the program's passes (a
// circle, then the warning) at one per clock tick, and frames as the terminal front end presents
// them: cells at every display refresh that changed something, pixel pictures (sixel, kitty) at
// most ten a second. Prints the bytes written per second of alarm and the CPU time taken, for
// each colour depth and pixel protocol, and the mean brightness error of the cell picture.
// Deterministic apart from the CPU figures.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "display/display_services.hpp"
#include "host/terminal/private/pixel_frames.hpp"
#include "host/terminal/private/terminal_canvas.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/cp437_font.hpp"
#include "machine/machine_time.hpp"
#include "support/alarm_warning.hpp"

namespace {

using namespace zanfly;

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Machine time in timer counts: a pass per clock tick, a cell frame per display refresh.
constexpr auto kTickCounts = static_cast<long long>(kClockTickCounts);
constexpr auto kRefreshCounts = static_cast<long long>(kDisplayRefreshCounts);
constexpr auto kHz = static_cast<long long>(kTimerInputHz);
constexpr int kCycles = 2;  // two full cycles of 291 circles, about 32 s
// Pixel pictures: at most one per 100 ms, as the front end sends them.
constexpr long long kPictureCounts = kHz / 10;

struct Figures {
  std::size_t bytes = 0;
  int frames = 0;
  double cpu = 0;
  double seconds = 0;
};

// Runs the alarm, calling `frame` (which returns the bytes it would write) at every frame time
// `interval` apart at which the screen changed since the last frame, and `after` (not timed)
// after each.
Figures alarm(long long interval, const std::function<std::size_t(const AdapterSnapshot&)>& frame,
              const std::function<void(const AdapterSnapshot&)>& after = {}) {
  CgaAdapter adapter;
  DisplayServices services{adapter};
  services.initDisplay();
  services.setScreenMode(2);
  const AdapterSnapshot first = adapter.snapshot();
  frame(first);  // the first full paint is not counted
  if (after) {
    after(first);
  }
  Figures figures;
  long long now = 0;
  long long next_frame = interval;
  std::uint64_t shown = adapter.changeCounter();
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (int radius = 10; radius <= 300; ++radius) {
      services.drawCircle(250, 100, static_cast<float>(radius));
      // The tone wait: frames show the circle over the warning until the pass goes on.
      now += kTickCounts;
      while (next_frame <= now) {
        next_frame += interval;
        if (adapter.changeCounter() == shown) {
          continue;
        }
        shown = adapter.changeCounter();
        const double before = threadCpuSeconds();
        const AdapterSnapshot snapshot = adapter.snapshot();
        figures.bytes += frame(snapshot);
        figures.cpu += threadCpuSeconds() - before;
        ++figures.frames;
        if (after) {
          after(snapshot);
        }
      }
      if (radius < 300) {
        testing::printAlarmWarning(services);
      } else {
        services.clearScreen();
      }
    }
  }
  figures.seconds = static_cast<double>(now) / kHz;
  return figures;
}

void print(const char* name, const Figures& figures) {
  std::printf("%-22s %9.2f KiB/s  %6.3f ms CPU per frame  %5.2f %% CPU at %4.1f frames/s\n", name,
              static_cast<double>(figures.bytes) / figures.seconds / 1024,
              1000 * figures.cpu / figures.frames, 100 * figures.cpu / figures.seconds,
              figures.frames / figures.seconds);
}

// Between two frames of the real alarm the front end sleeps 55 ms, and what it touched leaves
// the processor's caches: `cold` runs through this much memory between frames (more than the
// last-level cache), as other work would. Frames of the real run in a terminal take about as
// long as these.
constexpr std::size_t kColdBytes = std::size_t{64} << 20;

void measureCells(ColorDepth depth, TerminalSymbols symbols, const char* name, bool error,
                  TerminalSize size = {100, 30}, bool cold = false) {
  TerminalCanvas canvas{cp437Font(), depth, symbols};
  canvas.setDoubleWidthLines(true);
  double error_sum = 0;
  double mixed_sum = 0;
  double worst = 0;
  int counted = 0;
  std::vector<std::uint8_t> elsewhere(cold ? kColdBytes : 0);
  const auto figures = alarm(
      kRefreshCounts,
      [&](const AdapterSnapshot& snapshot) { return canvas.render(snapshot, size).size(); },
      [&](const AdapterSnapshot& snapshot) {
        for (std::size_t i = 0; i < elsewhere.size(); i += 64) {
          elsewhere[i] = static_cast<std::uint8_t>(elsewhere[i] + 1);
        }
        if (error) {
          const double frame_error = canvas.meanBrightnessError(snapshot);
          error_sum += frame_error;
          mixed_sum += canvas.meanBrightnessError(snapshot, true);
          worst = std::max(worst, frame_error);
          ++counted;
        }
      });
  print(name, figures);
  std::printf("  cells read: %.1f per frame of %d\n",
              static_cast<double>(canvas.cellsRead()) / figures.frames,
              TerminalCanvas::kGridColumns * TerminalCanvas::kGridRows);
  if (error) {
    std::printf(
        "  brightness error of the non-text cells: mean %.4f over %d frames, worst frame %.4f;"
        " over the cells of two values only %.4f\n",
        error_sum / counted, counted, worst, mixed_sum / counted);
  }
}

void measurePictures(bool kitty, const char* name) {
  // A 100x30 terminal of 10x20-pixel cells.
  const auto place = placePicture(100, 30, 10, 20);
  const auto figures = alarm(kPictureCounts, [&](const AdapterSnapshot& snapshot) {
    const IndexedPicture picture = snapshot.picture(false);
    return kitty ? kittyImage(picture, place.columns, place.rows).size()
                 : scaledSixelImage(picture, place.width_px, place.height_px,
                                    {0, 0, place.width_px, place.height_px})
                       .size();
  });
  print(name, figures);
  if (!kitty) {
    std::printf("  sixel pictures of %dx%d pixels; kitty on %dx%d cells\n", place.width_px,
                place.height_px, place.columns, place.rows);
  }
}

}  // namespace

int main() {
  std::printf("terminal pictures, alarm phase on a 100x30 terminal (two cycles of circles):\n");
  measureCells(ColorDepth::kTrueColor, {}, "cells 24-bit", true);
  measureCells(ColorDepth::k256, {}, "cells 256", false);
  measureCells(ColorDepth::k16, {}, "cells 16", false);
  measureCells(ColorDepth::k256, {}, "cells 256, caches cold", false, TerminalSize{80, 25}, true);
  measureCells(ColorDepth::kTrueColor, TerminalSymbols{true, true, true}, "cells 24-bit sextants",
               true);
  measureCells(ColorDepth::kTrueColor, TerminalSymbols{false, true, false}, "cells 24-bit braille",
               true);
  // Twice as large on a 200x60 terminal: a terminal cell per quarter of a CGA cell.
  measureCells(ColorDepth::kTrueColor, {}, "cells 24-bit 200x60", true, TerminalSize{200, 60});
  measurePictures(false, "sixel");
  measurePictures(true, "kitty");
  return 0;
}
