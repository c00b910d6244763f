// The WAV of a short tone sequence played through the tone output on virtual time: each tone's
// pitch from its zero crossings, its length to the sample, no gap between tones.
#include "host/audio/wav_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/machine_clock.hpp"
#include "sound/tone_entry.hpp"
#include "sound/tone_output.hpp"

namespace zanfly {
namespace {

constexpr double kRate = SpeakerSynthesiser::kSampleRateHz;

double sampleOf(MachineTime t) {
  return static_cast<double>(t) * kRate / static_cast<double>(kTimerInputHz);
}

std::vector<std::int16_t> readWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_GE(bytes.size(), 44U);
  const auto u32 = [&](std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
  };
  const auto u16 = [&](std::size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(u16(20), 1);       // PCM
  EXPECT_EQ(u16(22), 1);       // mono
  EXPECT_EQ(u32(24), 48'000);  // frames a second
  EXPECT_EQ(u16(34), 16);      // bits a sample
  EXPECT_EQ(u32(40), bytes.size() - 44);
  std::vector<std::int16_t> samples;
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
    samples.push_back(static_cast<std::int16_t>(u16(at)));
  }
  return samples;
}

// Rising zero crossings in [from, to), placed between samples by linear interpolation.
std::vector<double> risingCrossings(const std::vector<std::int16_t>& s, double from, double to) {
  std::vector<double> at;
  for (auto i = static_cast<std::size_t>(std::ceil(from));
       i + 1 < s.size() && static_cast<double>(i + 1) < to; ++i) {
    if (s[i] < 0 && s[i + 1] >= 0) {
      at.push_back(static_cast<double>(i) + static_cast<double>(-s[i]) / (s[i + 1] - s[i]));
    }
  }
  return at;
}

std::filesystem::path scratchWav(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("zanfly_wav_test_" + std::to_string(::getpid()) + "_" + name + ".wav");
}

// One run of the tone output on its own virtual clock, rendered in pieces of uneven length as
// a recording renders it, and written by a WAV writer as it grows.
struct RecordedRun {
  MachineTime end = 0;
  std::vector<SpeakerChange> changes;
  std::vector<std::int16_t> filtered;  // the file's samples
  std::vector<std::int16_t> raw;       // the same timeline, band-limited but not filtered
};

RecordedRun play(const std::vector<std::int16_t>& frequencies) {
  const std::filesystem::path path = scratchWav("run");
  VirtualClock clock;
  SpeakerTimeline timeline;
  SpeakerTimeline::Reader& reader = timeline.attachReader();
  RecordedRun run;
  {
    ToneOutput tones(clock, timeline);
    tones.stopTones();
    for (std::int16_t f : frequencies) {
      tones.playTone(f, 1.0);
    }
    tones.drainTones();
    run.end = clock.now();
  }
  while (const SpeakerChange* change = reader.peek()) {
    run.changes.push_back(*change);
    reader.pop();
  }
  {
    WavWriter writer(path);
    SpeakerRenderer renderer;
    renderer.add(run.changes);
    std::vector<std::int16_t> piece;
    const std::uint64_t total = SpeakerSynthesiser::sampleAt(run.end);
    for (std::uint64_t step = 1; renderer.position() < total; step = step * 3 + 7) {
      piece.clear();
      renderer.renderTo(std::min(total, renderer.position() + step), piece);
      EXPECT_EQ(writer.append(piece), piece.size());
    }
  }
  run.filtered = readWav(path);
  run.raw = renderSpeaker(run.changes, run.end, {.small_speaker = false});
  std::filesystem::remove(path);
  return run;
}

// First and one past the last sample where the unfiltered wave is at full level.
std::pair<std::size_t, std::size_t> soundingSpan(const std::vector<std::int16_t>& raw) {
  const double half_level = 32767.0 * SpeakerSynthesiser::kAmplitude / 2;
  std::size_t first = raw.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (std::abs(raw[i]) > half_level) {
      first = std::min(first, i);
      last = i + 1;
    }
  }
  return {first, last};
}

TEST(WavOfToneSequence, EachToneHasItsPitchAndLengthWithNoGap) {
  const std::vector<std::int16_t> frequencies = {211, 330, 501, 1'000, 2'500};
  const RecordedRun run = play(frequencies);
  const auto& changes = run.changes;
  ASSERT_EQ(changes.size(), frequencies.size() + 1);
  ASSERT_EQ(run.filtered.size(), SpeakerSynthesiser::sampleAt(run.end));
  // Pitch: crossings away from each boundary, where the filters have settled.
  const double margin = 0.008 * kRate;
  for (std::size_t k = 0; k < frequencies.size(); ++k) {
    const auto crossings = risingCrossings(run.filtered, sampleOf(changes[k].at) + margin,
                                           sampleOf(changes[k + 1].at) - margin);
    ASSERT_GE(crossings.size(), 3U) << frequencies[k];
    const double measured_hz =
        static_cast<double>(crossings.size() - 1) * kRate / (crossings.back() - crossings.front());
    const double sounded_hz = static_cast<double>(kTimerInputHz) / toneDivisor(frequencies[k]);
    EXPECT_NEAR(measured_hz / sounded_hz, 1.0, 0.001) << frequencies[k] << " Hz";
  }
  // Length: the unfiltered wave sounds from the first tone's start to the last one's end, 32
  // tone periods each, to the sample, and never falls silent in between.
  const auto [first, last] = soundingSpan(run.raw);
  EXPECT_NEAR(static_cast<double>(last - first),
              sampleOf(frequencies.size() * kTonePeriodsPerTick * kTonePeriodCounts), 1.0);
  EXPECT_NEAR(static_cast<double>(first), sampleOf(changes.front().at), 1.0);
  // Inside the span no two samples in a row fall from full level: one sample on an edge may.
  const double half_level = 32767.0 * SpeakerSynthesiser::kAmplitude / 2;
  for (std::size_t i = first; i + 1 < last; ++i) {
    ASSERT_TRUE(std::abs(run.raw[i]) > half_level || std::abs(run.raw[i + 1]) > half_level) << i;
  }
}

TEST(WavOfToneSequence, OneToneLastsThirtyTwoTonePeriodsToTheSample) {
  const RecordedRun run = play({440});
  const auto [first, last] = soundingSpan(run.raw);
  EXPECT_NEAR(static_cast<double>(last - first), sampleOf(kTonePeriodsPerTick * kTonePeriodCounts),
              1.0);
}

TEST(WavOfToneSequence, TheSameRunGivesTheSameFile) {
  const RecordedRun once = play({211, 212, 213});
  const RecordedRun again = play({211, 212, 213});
  EXPECT_FALSE(once.filtered.empty());
  EXPECT_EQ(once.filtered, again.filtered);
}

TEST(SpeakerSynthesiser, PitchesAboveHalfTheSampleRateAreSilent) {
  const std::vector<SpeakerChange> changes = {{0, 36}, {kClockTickCounts, 0}};
  const auto samples = renderSpeaker(changes, kClockTickCounts, {.small_speaker = false});
  for (const std::int16_t s : samples) {
    ASSERT_EQ(s, 0);
  }
}

}  // namespace
}  // namespace zanfly

namespace zanfly {
namespace {

TEST(WavWriter, RenderingInPiecesGivesTheSamplesOfOneGo) {
  const std::vector<SpeakerChange> changes = {{100, 2000}, {70'000, 1200}, {140'000, 0}};
  const auto whole = renderSpeaker(changes, 200'000);
  SpeakerRenderer renderer;
  std::vector<std::int16_t> pieces;
  renderer.add(std::span(changes).first(1));
  renderer.renderTo(SpeakerSynthesiser::sampleAt(60'000), pieces);
  renderer.add(std::span(changes).subspan(1));
  renderer.renderTo(SpeakerSynthesiser::sampleAt(200'000), pieces);
  EXPECT_EQ(pieces, whole);
}

TEST(WavWriter, TheFileIsValidAfterEveryAppend) {
  const auto path = scratchWav("growing");
  WavWriter writer(path);
  EXPECT_TRUE(readWav(path).empty());
  writer.append(std::vector<std::int16_t>(1000, 5));
  EXPECT_EQ(readWav(path).size(), 1000U);
  writer.append(std::vector<std::int16_t>(24, -3));
  const auto samples = readWav(path);
  ASSERT_EQ(samples.size(), 1024U);
  EXPECT_EQ(samples.back(), -3);
  std::filesystem::remove(path);
}

TEST(WavWriter, AFileAtItsSizeLimitTakesNoMoreSamples) {
  const auto path = scratchWav("limit");
  WavWriter writer(path, 200);
  EXPECT_EQ(writer.append(std::vector<std::int16_t>(60, 1)), 60U);
  EXPECT_EQ(writer.append(std::vector<std::int16_t>(60, 1)), 40U);
  EXPECT_TRUE(writer.full());
  EXPECT_EQ(writer.append(std::vector<std::int16_t>(60, 1)), 0U);
  EXPECT_EQ(readWav(path).size(), 100U);
  std::filesystem::remove(path);
  EXPECT_LE(WavWriter::kMaxDataBytes + 36, std::uint64_t{0xFFFF'FFFF})
      << "the RIFF size field must hold the largest file";
}

TEST(WavWriter, AnUnwritablePathIsToldWithThePath) {
  const std::filesystem::path path = "/nonexistent-folder/audio.wav";
  try {
    WavWriter writer(path);
    FAIL() << "no error for " << path;
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace zanfly
