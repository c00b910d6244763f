// The speaker synthesiser: edge placement in integer time, PolyBLEP steps, speaker filters.
#include "host/audio/speaker_synthesiser.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zanfly {

namespace {
// Time is kept in half timer counts (a divisor's half-cycle is `divisor` of them). Scaled by
// the sample rate, sample n lies at n × kHalfCountsPerSecond: all in exact 64-bit integers.
constexpr std::uint64_t kHalfCountsPerSecond = 2 * kTimerInputHz;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// A divisor whose tone lies at or above half the sample rate cannot be rendered without
// aliasing, and no listener would hear it: it is rendered as silence.
bool audible(std::uint16_t divisor) {
  return std::uint64_t{divisor} * SpeakerSynthesiser::kSampleRateHz > kHalfCountsPerSecond;
}

std::uint64_t scaled(std::uint64_t half_counts) {
  return half_counts * SpeakerSynthesiser::kSampleRateHz;
}
}  // namespace

double SpeakerSynthesiser::Biquad::step(double x) {
  // Transposed direct form II.
  const double y = b0 * x + z1;
  z1 = b1 * x - a1 * y + z2;
  z2 = b2 * x - a2 * y;
  // A silent input lets the state decay for ever without reaching 0; far below what a 16-bit
  // sample can show (1e-20 of full scale) it is taken as 0, so that silence settles exactly.
  constexpr double kRest = 1e-20;
  if (x == 0.0 && std::abs(z1) < kRest && std::abs(z2) < kRest) {
    z1 = 0.0;
    z2 = 0.0;
  }
  return y;
}

bool SpeakerSynthesiser::settled() const {
  return divisor_ == 0 && level_ == 0.0 && carry_ == 0.0 && high_pass_.atRest() &&
         low_pass_.atRest();
}

SpeakerSynthesiser::SpeakerSynthesiser(Options options) : options_(options) {
  // Second-order Butterworth sections (Q = 1/sqrt 2), bilinear transform.
  const double q = 1.0 / std::numbers::sqrt2;
  const auto design = [q](double cutoff_hz, bool high) {
    const double w0 = 2.0 * std::numbers::pi * cutoff_hz / kSampleRateHz;
    const double cos_w0 = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    Biquad f;
    if (high) {
      f.b0 = (1.0 + cos_w0) / 2.0 / a0;
      f.b1 = -(1.0 + cos_w0) / a0;
    } else {
      f.b0 = (1.0 - cos_w0) / 2.0 / a0;
      f.b1 = (1.0 - cos_w0) / a0;
    }
    f.b2 = f.b0;
    f.a1 = -2.0 * cos_w0 / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
  };
  high_pass_ = design(kHighPassHz, true);
  low_pass_ = design(kLowPassHz, false);
}

std::uint64_t SpeakerSynthesiser::sampleAt(MachineTime t) {
  return (t * kSampleRateHz + kTimerInputHz - 1) / kTimerInputHz;
}

MachineTime SpeakerSynthesiser::timeOfSample(std::uint64_t n) {
  return n * kTimerInputHz / kSampleRateHz;
}

void SpeakerSynthesiser::seek(std::uint64_t sample) {
  // The pending edge moves with the position, so that the wave goes on where it was.
  const auto half_counts = [](std::uint64_t n) { return n * kHalfCountsPerSecond / kSampleRateHz; };
  if (divisor_ != 0) {
    next_edge_ = next_edge_ - half_counts(position_) + half_counts(sample);
  }
  position_ = sample;
}

void SpeakerSynthesiser::applyChange(const SpeakerChange& change, double& new_level) {
  const std::uint64_t at = 2 * change.at;
  if (!audible(change.divisor)) {
    divisor_ = 0;
    new_level = 0.0;
    return;
  }
  if (divisor_ == 0) {
    // The speaker starts: its first half-cycle begins here.
    new_level = kAmplitude;
    next_edge_ = at + change.divisor;
  } else {
    // The timer takes the new count without restarting the wave: the part of the half-cycle
    // still to come is scaled to the new divisor.
    const std::uint64_t remaining = next_edge_ > at ? next_edge_ - at : 0;
    next_edge_ = at + remaining * change.divisor / divisor_;
  }
  divisor_ = change.divisor;
}

void SpeakerSynthesiser::step(double new_level, double fraction, double& sample) {
  // PolyBLEP: a step of height h at `fraction` of a sample before the next sample adds
  // h/2·f² to this sample and −h/2·(1−f)² to the next one.
  const double h = new_level - level_;
  level_ = new_level;
  sample += 0.5 * h * fraction * fraction;
  carry_ -= 0.5 * h * (1.0 - fraction) * (1.0 - fraction);
}

void SpeakerSynthesiser::render(std::span<float> out, SpeakerTimeline::Reader& changes) {
  for (float& out_sample : out) {
    double sample = level_ + carry_;
    carry_ = 0.0;
    // Steps between this sample and the next shape both of them.
    const std::uint64_t bound = (position_ + 1) * kHalfCountsPerSecond;
    for (;;) {
      const SpeakerChange* change = changes.peek();
      const std::uint64_t change_at = change ? scaled(2 * change->at) : kNever;
      const std::uint64_t edge_at = divisor_ != 0 ? scaled(next_edge_) : kNever;
      const std::uint64_t at = std::min(change_at, edge_at);
      if (at > bound) {
        break;
      }
      const double fraction = std::min(
          1.0, static_cast<double>(bound - at) / static_cast<double>(kHalfCountsPerSecond));
      double new_level = level_;
      if (change_at <= edge_at) {
        applyChange(*change, new_level);
        changes.pop();
      } else {
        new_level = -level_;
        next_edge_ += divisor_;
      }
      step(new_level, fraction, sample);
    }
    if (options_.small_speaker) {
      sample = low_pass_.step(high_pass_.step(sample));
    }
    out_sample = static_cast<float>(sample);
    ++position_;
  }
}

}  // namespace zanfly
