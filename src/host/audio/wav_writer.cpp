// Rendering the speaker in pieces and writing a WAV file as it grows.
#include "host/audio/wav_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace zanfly {

namespace {

constexpr std::size_t kHeaderBytes = 44;

void putLittleEndian(std::uint8_t* out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
  }
}

std::array<std::uint8_t, kHeaderBytes> wavHeader(std::uint32_t data_bytes) {
  constexpr std::uint32_t kRate = SpeakerSynthesiser::kSampleRateHz;
  std::array<std::uint8_t, kHeaderBytes> h{};
  std::memcpy(h.data(), "RIFF", 4);
  putLittleEndian(h.data() + 4, 36 + data_bytes, 4);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  putLittleEndian(h.data() + 16, 16, 4);         // format chunk size
  putLittleEndian(h.data() + 20, 1, 2);          // PCM
  putLittleEndian(h.data() + 22, 1, 2);          // mono
  putLittleEndian(h.data() + 24, kRate, 4);      // frames a second
  putLittleEndian(h.data() + 28, kRate * 2, 4);  // bytes a second
  putLittleEndian(h.data() + 32, 2, 2);          // bytes a frame
  putLittleEndian(h.data() + 34, 16, 2);         // bits a sample
  std::memcpy(h.data() + 36, "data", 4);
  putLittleEndian(h.data() + 40, data_bytes, 4);
  return h;
}

// Writes all of `bytes` at `offset`; false with errno set when the file takes fewer.
bool writeAllAt(int fd, const std::uint8_t* bytes, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        errno = ENOSPC;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The pending changes as a timeline reader for the synthesiser.
class SpeakerRenderer::Pending final : public SpeakerTimeline::Reader {
 public:
  explicit Pending(std::deque<SpeakerChange>& changes) : changes_(changes) {}
  const SpeakerChange* peek() const override {
    return changes_.empty() ? nullptr : &changes_.front();
  }
  void pop() override { changes_.pop_front(); }
  std::uint64_t lostChanges() const override { return 0; }

 private:
  std::deque<SpeakerChange>& changes_;
};

SpeakerRenderer::SpeakerRenderer(SpeakerSynthesiser::Options options) : synthesiser_(options) {}

void SpeakerRenderer::add(std::span<const SpeakerChange> changes) {
  pending_.insert(pending_.end(), changes.begin(), changes.end());
}

void SpeakerRenderer::renderTo(std::uint64_t end_sample, std::vector<std::int16_t>& out) {
  std::array<float, 1024> block{};
  Pending reader(pending_);
  while (synthesiser_.position() < end_sample) {
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(block.size(), end_sample - synthesiser_.position()));
    synthesiser_.render(std::span(block).first(count), reader);
    for (std::size_t i = 0; i < count; ++i) {
      const float clamped = std::clamp(block[i], -1.0F, 1.0F);
      out.push_back(static_cast<std::int16_t>(std::lround(clamped * 32767.0F)));
    }
  }
}

std::vector<std::int16_t> renderSpeaker(std::span<const SpeakerChange> changes, MachineTime end,
                                        SpeakerSynthesiser::Options options) {
  SpeakerRenderer renderer(options);
  renderer.add(changes);
  std::vector<std::int16_t> samples;
  samples.reserve(SpeakerSynthesiser::sampleAt(end));
  renderer.renderTo(SpeakerSynthesiser::sampleAt(end), samples);
  return samples;
}

WavWriter::WavWriter(std::filesystem::path path, std::uint64_t max_data_bytes)
    : path_(std::move(path)),
      max_data_bytes_(std::min<std::uint64_t>(max_data_bytes & ~std::uint64_t{1}, kMaxDataBytes)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    throw std::runtime_error("cannot write " + path_.string() + ": " + std::strerror(errno));
  }
  writeHeader();
}

WavWriter::WavWriter(int fd, std::filesystem::path path, std::uint64_t max_data_bytes)
    : path_(std::move(path)),
      max_data_bytes_(std::min<std::uint64_t>(max_data_bytes & ~std::uint64_t{1}, kMaxDataBytes)),
      fd_(fd) {
  writeHeader();
}

void WavWriter::writeHeader() {
  const auto header = wavHeader(0);
  if (!writeAllAt(fd_, header.data(), header.size(), 0)) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("cannot write " + path_.string() + ": " + std::strerror(error));
  }
}

WavWriter::~WavWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

void WavWriter::fail(int error) {
  failed_ = true;
  // Back to the last whole write, whose header is on the disk already.
  if (::ftruncate(fd_, static_cast<off_t>(kHeaderBytes + data_bytes_)) != 0) {
    // Nothing better can be done: the header still names only the samples written before.
  }
  throw std::runtime_error("cannot write " + path_.string() + ": " + std::strerror(error));
}

std::size_t WavWriter::append(std::span<const std::int16_t> samples) {
  if (failed_) {
    throw std::runtime_error("cannot write " + path_.string() + ": an earlier write failed");
  }
  const std::uint64_t room = (max_data_bytes_ - std::min(max_data_bytes_, data_bytes_)) / 2;
  const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), room));
  if (taken == 0) {
    return 0;
  }
  buffer_.resize(taken * 2);
  for (std::size_t i = 0; i < taken; ++i) {
    putLittleEndian(buffer_.data() + i * 2, static_cast<std::uint16_t>(samples[i]), 2);
  }
  if (!writeAllAt(fd_, buffer_.data(), buffer_.size(), kHeaderBytes + data_bytes_)) {
    fail(errno);
  }
  const std::uint64_t grown = data_bytes_ + buffer_.size();
  const auto header = wavHeader(static_cast<std::uint32_t>(grown));
  // The two size fields only: the RIFF size at 4 and the data size at 40.
  if (!writeAllAt(fd_, header.data() + 4, 4, 4) || !writeAllAt(fd_, header.data() + 40, 4, 40)) {
    fail(errno);
  }
  data_bytes_ = grown;
  return taken;
}

}  // namespace zanfly
