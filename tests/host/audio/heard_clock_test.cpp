// What is heard when: the heard clock turns the device's played frames back into the machine
// time they were rendered for; and the sinks' renderings with long periods, or with writes as
// large as machine time has made ready, are the stream of short periods, sample for sample.
#include "host/audio/heard_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "host/audio/sdl_audio_sink.hpp"
#include "host/audio/speaker_synthesiser.hpp"
#include "host/audio/wav_writer.hpp"

namespace zanfly {
namespace {

using std::chrono::milliseconds;

struct HeardCase {
  const char* what;
  bool stopped;
  std::uint64_t played_frame;  // the device's report
  milliseconds since;          // how long after the report it is asked
  std::optional<MachineTime> heard;
};

TEST(HeardClock, PlayedFramesAreTheMachineTimesTheyWereRenderedFor) {
  // Frames 0..4799 are samples 48,000 on (machine time 1 s on); frames 4800..9599 follow a
  // jump to samples 96,000 on (2 s).
  const MachineTime one_second = kTimerInputHz;
  const HeardCase cases[] = {
      {"the report's own frame", false, 2'400, milliseconds(0),
       SpeakerSynthesiser::timeOfSample(50'400)},
      {"run on at the device's rate", false, 2'400, milliseconds(10),
       SpeakerSynthesiser::timeOfSample(50'880)},
      {"across the jump", false, 4'800, milliseconds(20), SpeakerSynthesiser::timeOfSample(96'960)},
      {"never past the last frame given", false, 9'000, milliseconds(100),
       SpeakerSynthesiser::timeOfSample(100'799)},
      {"a device given nothing for long plays nothing", false, 9'000, milliseconds(400),
       std::nullopt},
      {"a stopped device plays nothing", true, 2'400, milliseconds(0), std::nullopt},
  };
  for (const HeardCase& c : cases) {
    HeardClock clock;
    EXPECT_EQ(clock.heardAt(std::chrono::steady_clock::now()), std::nullopt) << c.what;
    clock.wrote(0, SpeakerSynthesiser::sampleAt(one_second), 2'400);
    clock.wrote(2'400, SpeakerSynthesiser::sampleAt(one_second) + 2'400, 2'400);  // joins
    clock.wrote(4'800, SpeakerSynthesiser::sampleAt(2 * one_second), 4'800);
    const auto at = std::chrono::steady_clock::now();
    clock.playing(c.played_frame, at);
    if (c.stopped) {
      clock.stop();
    }
    EXPECT_EQ(clock.heardAt(at + c.since), c.heard) << c.what;
  }
}

// Tones and silences as the tone clock records them, each when its time comes.
const std::vector<SpeakerChange> kChanges = {
    {countsFromMilliseconds(100), 5'654}, {countsFromMilliseconds(155), 5'627},
    {countsFromMilliseconds(210), 0},     {countsFromMilliseconds(700), 2'381},
    {countsFromMilliseconds(754), 1'193}, {countsFromMilliseconds(900), 0}};
constexpr MachineTime kEnd = 1'300'000;

// The stream a renderer gives when asked, at each machine time of `asks`, for the frames
// `frames(now)` says; the changes recorded as their times come.
template <typename Frames>
std::vector<std::int16_t> renderAsAsked(SinkRenderer::Timing timing, MachineTime step,
                                        Frames frames) {
  SpeakerTimeline timeline;
  SpeakerTimeline::Reader& reader = timeline.attachReader();
  SinkRenderer renderer(reader, timing);
  std::vector<std::int16_t> stream;
  std::vector<std::int16_t> buffer(8'192);
  std::size_t recorded = 0;
  std::uint64_t first = 0;
  for (MachineTime now = step; SpeakerSynthesiser::timeOfSample(first + stream.size()) < kEnd;
       now += step) {
    while (recorded < kChanges.size() && kChanges[recorded].at <= now) {
      timeline.record(kChanges[recorded++]);
    }
    const std::size_t count = frames(renderer, now);
    if (count == 0) {
      continue;
    }
    const std::uint64_t at = renderer.fill(buffer.data(), count, now);
    if (stream.empty()) {
      first = at;
    }
    EXPECT_EQ(at, first + stream.size()) << "the stream runs on without a jump";
    stream.insert(stream.end(), buffer.begin(),
                  buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return stream;
}

TEST(SinkRenderer, LongPeriodsAndReadyWritesRenderTheStreamOfShortPeriods) {
  const std::vector<std::int16_t> reference = renderSpeaker(kChanges, kEnd);
  const auto period = [](std::size_t frames) {
    return [frames](SinkRenderer&, MachineTime) { return frames; };
  };
  const std::vector<std::int16_t> short_periods =
      renderAsAsked({countsFromMilliseconds(25), kForever, kForever},
                    SpeakerSynthesiser::timeOfSample(512), period(512));
  const std::vector<std::int16_t> long_periods =
      renderAsAsked({countsFromMilliseconds(60), kForever, kForever},
                    SpeakerSynthesiser::timeOfSample(2'048), period(2'048));
  // The sound server's way: asked every 7 ms for up to 40 ms, the sink gives what is ready.
  const std::vector<std::int16_t> ready =
      renderAsAsked({countsFromMilliseconds(63), countsFromMilliseconds(250), kForever},
                    countsFromMilliseconds(7), [](SinkRenderer& renderer, MachineTime now) {
                      return renderer.readyFrames(1'920, now, countsFromMilliseconds(3));
                    });
  for (const auto* stream : {&short_periods, &long_periods, &ready}) {
    ASSERT_GE(stream->size(), reference.size() - 2'048);
    const std::size_t compared = std::min(stream->size(), reference.size());
    EXPECT_TRUE(std::equal(stream->begin(), stream->begin() + static_cast<std::ptrdiff_t>(compared),
                           reference.begin()));
  }
}

}  // namespace
}  // namespace zanfly
