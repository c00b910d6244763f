// What rendering the speaker costs: the alarm's rising tones (one timer tick each, 210 Hz on)
// rendered the way a device sink renders them, in 1,920-sample periods through SinkRenderer,
// with the nanoseconds a sample and a hash of the samples (equal before and after a change to
// the synthesiser that must not change the sound).
//
//     zanfly_bench_synthesiser_figures [SECONDS]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/audio/sdl_audio_sink.hpp"
#include "host/audio/speaker_synthesiser.hpp"
#include "machine/machine_time.hpp"
#include "machine/speaker_timeline.hpp"

int main(int argc, char** argv) {
  using namespace zanfly;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
  constexpr MachineTime kTick = 65'536;
  constexpr std::size_t kPeriod = 1'920;
  const auto end = static_cast<MachineTime>(seconds * static_cast<double>(kTimerInputHz));

  SpeakerTimeline timeline;
  SinkRenderer renderer(timeline.attachReader(), SinkRenderer::Timing{0, kForever, kForever, 0.5F});
  std::vector<std::int16_t> samples(kPeriod);
  std::uint64_t hash = 1469598103934665603ULL;
  std::uint64_t rendered = 0;
  MachineTime recorded = 0;
  int frequency = 210;
  double busy = 0.0;
  for (MachineTime now = 0; now < end;) {
    // The tone clock records each tone as it starts; the sink renders the period behind it.
    while (recorded <= now + kTick) {
      timeline.record(
          SpeakerChange{recorded, static_cast<std::uint16_t>(kTimerInputHz / frequency)});
      frequency = frequency >= 510 ? 210 : frequency + 1;
      recorded += kTick;
    }
    now += kPeriod * kTimerInputHz / SpeakerSynthesiser::kSampleRateHz;
    const auto start = std::chrono::steady_clock::now();
    renderer.fill(samples.data(), samples.size(), now);
    busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const std::int16_t s : samples) {
      hash = (hash ^ static_cast<std::uint16_t>(s)) * 1099511628211ULL;
    }
    rendered += samples.size();
  }
  std::printf("samples rendered: %llu\n", static_cast<unsigned long long>(rendered));
  std::printf("ns a sample: %.2f\n", busy * 1e9 / static_cast<double>(rendered));
  std::printf("share of a core for 48 kHz: %.3f %%\n",
              100.0 * busy * 1e9 / static_cast<double>(rendered) * 48'000 / 1e9);
  std::printf("hash: %016llx\n", static_cast<unsigned long long>(hash));
  return 0;
}
