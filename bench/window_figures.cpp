// What the window front end costs: the time to scale one picture to the window's usual sizes,
// the time from asking for the window to seeing it up, the time of one present, and the
// processor the front end uses while the program waits for a key (the launcher's loop: a pump
// with one refresh's timeout, then a look at the adapter's change counter). Needs a display:
// run under Xvfb (or any X server); with SDL_VIDEODRIVER=dummy it measures the dummy driver.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "display/display_services.hpp"
#include "host/clock/real_clock.hpp"
#include "host/window/private/picture_scaler.hpp"
#include "host/window/private/sdl_window_front_end.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "support/alarm_warning.hpp"

namespace {

using namespace zanfly;
using Clock = std::chrono::steady_clock;

double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

IndexedPicture stripes(int width, int height) {
  IndexedPicture image;
  image.width = width;
  image.height = height;
  image.palette = {0, 1, 2, 3, 4, 5, 6};
  image.indices.resize(static_cast<std::size_t>(width * height));
  for (std::size_t i = 0; i < image.indices.size(); ++i) {
    image.indices[i] = static_cast<std::uint8_t>(i % 7);
  }
  return image;
}

void scalingFigures() {
  const IndexedPicture picture = stripes(640, 200);
  Frame frame;
  for (const int scale : {1, 2, 3, 4}) {
    const int width = kMonitorWidth * scale;
    const int height = kMonitorHeight * scale;
    constexpr int kRounds = 50;
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      scalePicture(picture, width, height, frame);
    }
    std::printf("scale 640x200 to %dx%d: %.2f ms a picture\n", width, height,
                millisecondsSince(start) / kRounds);
  }
}

void windowFigures() {
  CgaAdapter adapter;
  adapter.setMode(6);
  KeyboardBuffer keyboard;
  RealClock clock;

  const auto asked = Clock::now();
  SdlWindowFrontEnd front_end(WindowOptions{});
  const double up_ms = millisecondsSince(asked);
  front_end.attach(keyboard, clock);
  std::printf("front end ready (video started, window mapped, renderer %s made): %.1f ms\n",
              front_end.canvas()->rendererName().c_str(), up_ms);

  constexpr int kPresents = 120;
  const auto presenting = Clock::now();
  for (int i = 0; i < kPresents; ++i) {
    {
      CgaAdapter::Edit edit(adapter);
      edit.setPixel(i, 100, 1);
    }
    front_end.present(adapter.snapshot());
  }
  std::printf("present of a changed picture (vsync included): %.2f ms each\n",
              millisecondsSince(presenting) / kPresents);

  // The alarm's passes as the program draws them (the mode set again, which clears the screen,
  // one circle a pixel larger, the warning), each presented: the cost of one picture and the
  // window pixels sent for it; from a whole snapshot, then from one kept and brought up to date
  // as the run loop takes them.
  for (const bool kept : {false, true}) {
    AdapterSnapshot snapshot;
    DisplayServices display(adapter);
    display.initDisplay();
    display.setScreenMode(2);
    display.clearScreen();  // the circles of the passes before go
    snapshot = adapter.snapshot();
    front_end.present(snapshot);
    constexpr int kFirstRadius = 10;
    constexpr int kLastRadius = 300;
    double sent = 0;
    double rects = 0;
    double cpu = 0;
    const auto alarm = Clock::now();
    for (int radius = kFirstRadius; radius <= kLastRadius; ++radius) {
      display.setScreenMode(2);
      display.drawCircle(250, 100, static_cast<float>(radius));
      testing::printAlarmWarning(display);
      const double cpu_before = processorSeconds();
      if (kept) {
        adapter.update(snapshot);
      } else {
        snapshot = adapter.snapshot();
      }
      front_end.present(snapshot);
      cpu += processorSeconds() - cpu_before;
      for (const SDL_Rect& rect : front_end.canvas()->lastPresented()) {
        sent += rect.w * rect.h;
        ++rects;
      }
    }
    constexpr int kPasses = kLastRadius - kFirstRadius + 1;
    std::printf(
        "alarm pass presented (a ring moved), %s snapshot: %.3f ms each (%.3f ms of processor), "
        "%.0f window pixels in %.1f rectangles sent\n",
        kept ? "kept" : "whole", millisecondsSince(alarm) / kPasses, cpu * 1000.0 / kPasses,
        sent / kPasses, rects / kPasses);
  }

  // The launcher's loop while the program waits for a key and nothing changes: pumps of one
  // refresh, and, for comparison, the long pumps a loop woken by wake() on each change could use.
  for (const int pump_ms : {16, 250}) {
    const std::uint64_t shown = adapter.changeCounter();
    const double cpu_before = processorSeconds();
    const auto waiting = Clock::now();
    int presents = 0;
    while (millisecondsSince(waiting) < 5000) {
      front_end.pumpInput(std::chrono::milliseconds(pump_ms));
      if (adapter.changeCounter() != shown || front_end.wantsRedraw()) {
        front_end.present(adapter.snapshot());
        ++presents;
      }
    }
    const double cpu = processorSeconds() - cpu_before;
    std::printf("front end waiting for a key, pumps of %d ms: %.3f %% of a core (%d presents)\n",
                pump_ms, cpu / 5.0 * 100.0, presents);
  }
  front_end.finish(CgaAdapter().snapshot());  // an empty screen: nothing is held
}

}  // namespace

int main() {
  scalingFigures();
  try {
    windowFigures();
  } catch (const std::exception& failure) {
    std::printf("no window figures: %s\n", failure.what());
  }
  return 0;
}
