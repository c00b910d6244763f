// What it costs to bring a picture of the adapter to a front end during the alarm, per pass (a
// circle a pixel larger, the warning printed again), the old way and the kept way: a whole
// snapshot, its whole picture and a scan of every pixel for the changed runs, against a kept
// snapshot brought up to date tile by tile (CgaAdapter::update), a kept picture drawn again in
// the changed tiles (KeptPicture) and the scan of those tiles only. Prints microseconds
// per pass for each step and the tiles a pass changes. Single-threaded; no display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "display/display_services.hpp"
#include "machine/cga_adapter.hpp"
#include "support/alarm_warning.hpp"

namespace {

using namespace zanfly;

// The steady clock, in seconds: the thread's processor clock costs a system call a reading,
// more than some of the steps measured. Run it on a quiet machine.
double threadCpuSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int kFirstRadius = 10;
constexpr int kLastRadius = 300;
constexpr int kCycles = 20;
constexpr int kPasses = (kLastRadius - kFirstRadius + 1) * kCycles;

// The alarm's passes as the program draws them, calling `step` after each.
void alarm(const std::function<void(CgaAdapter&)>& step) {
  CgaAdapter adapter;
  DisplayServices display(adapter);
  display.initDisplay();
  display.setScreenMode(2);
  step(adapter);
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (int radius = kFirstRadius; radius <= kLastRadius; ++radius) {
      display.setScreenMode(2);
      display.drawCircle(250, 100, static_cast<float>(radius));
      testing::printAlarmWarning(display);
      step(adapter);
    }
    display.clearScreen();
  }
}

struct Steps {
  double take = 0;
  double picture = 0;
  double scan = 0;
  double keep = 0;  // keeping the picture shown for the next scan
};

void print(const char* name, const Steps& steps) {
  const double total = steps.take + steps.picture + steps.scan + steps.keep;
  std::printf(
      "%-8s %7.2f us a pass: snapshot %6.2f, picture %6.2f, changed runs %6.2f, kept picture "
      "%6.2f\n",
      name, total * 1e6 / kPasses, steps.take * 1e6 / kPasses, steps.picture * 1e6 / kPasses,
      steps.scan * 1e6 / kPasses, steps.keep * 1e6 / kPasses);
}

}  // namespace

int main(int argc, char** argv) {
  // "whole" or "kept" measures that way only (for a profiler); nothing, both.
  const std::string only = argc > 1 ? argv[1] : "";
  std::vector<PixelSpan> spans;
  std::size_t runs = 0;
  if (only != "kept") {
    Steps steps;
    IndexedPicture shown;
    alarm([&](CgaAdapter& adapter) {
      double at = threadCpuSeconds();
      const AdapterSnapshot snapshot = adapter.snapshot();
      double now = threadCpuSeconds();
      steps.take += now - at;
      at = now;
      IndexedPicture picture = snapshot.picture();
      now = threadCpuSeconds();
      steps.picture += now - at;
      at = now;
      changedSpans(shown, picture, 8, spans);
      now = threadCpuSeconds();
      steps.scan += now - at;
      at = now;
      shown = std::move(picture);
      steps.keep += threadCpuSeconds() - at;
      runs += spans.size();
    });
    print("whole", steps);
  }
  std::size_t kept_runs = 0;
  double tiles = 0;
  if (only != "whole") {
    Steps steps;
    AdapterSnapshot snapshot;
    KeptPicture picture;
    IndexedPicture shown;
    alarm([&](CgaAdapter& adapter) {
      double at = threadCpuSeconds();
      adapter.update(snapshot);
      double now = threadCpuSeconds();
      steps.take += now - at;
      at = now;
      picture.update(snapshot, false);
      now = threadCpuSeconds();
      steps.picture += now - at;
      at = now;
      changedSpans(shown, picture.picture(), picture.changed(), 8, spans);
      now = threadCpuSeconds();
      steps.scan += now - at;
      at = now;
      copyChangedTiles(picture.picture(), picture.changed(), shown);
      steps.keep += threadCpuSeconds() - at;
      kept_runs += spans.size();
      const ChangedTiles& changed = picture.changed();
      for (int row = 0; row < changed.rows() && !changed.all(); ++row) {
        for (int column = 0; column < changed.columns(); ++column) {
          tiles += changed.marked(row, column) ? 1 : 0;
        }
      }
    });
    print("kept", steps);
  }
  if (!only.empty()) {
    return 0;
  }
  std::printf("%.1f of 2000 tiles changed a pass, %.1f changed runs (%s as the whole scan's)\n",
              tiles / kPasses, static_cast<double>(kept_runs) / kPasses,
              kept_runs == runs ? "the same" : "NOT the same");
  return 0;
}
