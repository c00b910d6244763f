// The page's speaker stream: blocks that end a fixed latency behind machine time and, put
// together, are the synthesiser's own rendering of the timeline.
#include "host/web/speaker_stream.hpp"

#include <gtest/gtest.h>

#include "host/web/page_test_hooks.hpp"

namespace zanfly {
namespace {

TEST(SpeakerStream, BlocksEndTheLatencyBehindMachineTimeAndJoinUpExactly) {
  SpeakerTimeline timeline;
  SpeakerTimeline::Reader& for_stream = timeline.attachReader();
  SpeakerTimeline::Reader& for_whole = timeline.attachReader();
  timeline.soundDivisor(countsFromMilliseconds(30), 5'652);  // 211 Hz
  timeline.soundDivisor(countsFromMilliseconds(85), 5'625);
  timeline.silence(countsFromMilliseconds(140));

  SpeakerStream stream(for_stream);
  const MachineTime start = SpeakerStream::kLatencyCounts;  // the first block starts at 0
  std::vector<float> joined;
  for (MachineTime now = start; now < start + countsFromMilliseconds(200);
       now += countsFromMilliseconds(17)) {
    const std::span<const float> block = stream.render(now);
    joined.insert(joined.end(), block.begin(), block.end());
    EXPECT_EQ(stream.position(), SpeakerSynthesiser::sampleAt(now - SpeakerStream::kLatencyCounts));
  }
  std::vector<float> whole(joined.size());
  SpeakerSynthesiser synthesiser;
  synthesiser.render(whole, for_whole);
  ASSERT_GT(joined.size(), 8'900U);  // 187 ms of samples
  EXPECT_EQ(joined, whole);
}

TEST(SpeakerStream, AStallLongerThanABlockGoesOnFromThePresent) {
  SpeakerTimeline timeline;
  SpeakerStream stream(timeline.attachReader());
  stream.render(countsFromMilliseconds(100));
  const MachineTime later = countsFromMilliseconds(5'000);
  EXPECT_TRUE(stream.render(later).empty());
  EXPECT_EQ(stream.position(), SpeakerSynthesiser::sampleAt(later - SpeakerStream::kLatencyCounts));
}

TEST(ProgramSound, TheFirstToneStartsAtTheSecondClockTick) {
  const std::vector<float> samples = programSound(countsFromMilliseconds(300));
  ASSERT_EQ(samples.size(), SpeakerSynthesiser::sampleAt(countsFromMilliseconds(300)));
  // Silent until the tone clock's first tick boundary has passed, sounding after it.
  const std::size_t tick = SpeakerSynthesiser::sampleAt(kClockTickCounts);
  for (std::size_t i = 0; i < tick; ++i) {
    ASSERT_EQ(samples[i], 0.0F) << i;
  }
  float loudest = 0.0F;
  for (std::size_t i = tick; i < samples.size(); ++i) {
    loudest = std::max(loudest, std::abs(samples[i]));
  }
  EXPECT_GT(loudest, 0.2F);
}

}  // namespace
}  // namespace zanfly
