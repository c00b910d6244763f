// The recording's video decoded back through FFmpeg's libraries: one MP4 frame per display
// refresh up to the run's end, a sampled frame matching the recorded PNG of the same machine
// time (within the codec's loss for MP4, exactly for GIF), the GIF's frames at their machine
// times in hundredths, and the sound's first tone starting within one frame of its machine time.
#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/png_writer.hpp"
#include "host/recording/recording.hpp"
#include "machine/machine_clock.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;

constexpr MachineTime kLength = 4 * kTimerInputHz;
constexpr MachineTime kToneAt = 2 * kTimerInputHz;

// What the decoder gave: each video frame as 8-bit RGB with its time in seconds, and the
// audio's first loud sample's time.
struct Decoded {
  std::vector<RgbImage> frames;
  std::vector<double> frame_seconds;
  double first_sound_seconds = -1;
  int width = 0;
  int height = 0;
};

Decoded decode(const fs::path& path) {
  Decoded out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return out;
  }
  avformat_find_stream_info(format, nullptr);
  std::map<int, AVCodecContext*> decoders;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* parameters = format->streams[i]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, parameters);
    avcodec_open2(context, codec, nullptr);
    decoders[static_cast<int>(i)] = context;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto take = [&](int stream) {
    AVCodecContext* context = decoders[stream];
    const AVRational base = format->streams[stream]->time_base;
    while (avcodec_receive_frame(context, frame) == 0) {
      const double at = static_cast<double>(frame->best_effort_timestamp) * av_q2d(base);
      if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
        RgbImage image{frame->width, frame->height,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(frame->width) *
                                                 static_cast<std::size_t>(frame->height) * 3)};
        SwsContext* to_rgb = sws_getContext(
            frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
            frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        std::uint8_t* planes[1] = {image.rgb.data()};
        const int strides[1] = {frame->width * 3};
        sws_scale(to_rgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
        sws_freeContext(to_rgb);
        out.width = frame->width;
        out.height = frame->height;
        out.frames.push_back(std::move(image));
        out.frame_seconds.push_back(at);
      } else if (out.first_sound_seconds < 0) {
        const auto* samples = reinterpret_cast<const float*>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i) {
          if (std::abs(samples[i]) > 0.05F) {
            out.first_sound_seconds = at + i / static_cast<double>(frame->sample_rate);
            break;
          }
        }
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    avcodec_send_packet(decoders[packet->stream_index], packet);
    take(packet->stream_index);
    av_packet_unref(packet);
  }
  for (auto& [stream, context] : decoders) {
    avcodec_send_packet(context, nullptr);
    take(stream);
    avcodec_free_context(&context);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return out;
}

// A bar that grows every `period` refreshes in the two-colour mode, and a tone from kToneAt on,
// recorded as frames and as the video `video`.
fs::path recordGrowingBar(const fs::path& video, int period) {
  const fs::path dir = fs::temp_directory_path() /
                       ("zanfly-video-" + std::to_string(::getpid()) + video.extension().string());
  fs::remove_all(dir);
  VirtualClock clock;
  CgaAdapter adapter(AdapterKind::Color, 6);
  SpeakerTimeline speaker;
  RecordingOptions options;
  options.dir = dir;
  options.video = video;
  Recording recording(options, adapter, speaker, clock);
  recording.start();
  clock.scheduler().scheduleEvery(1, kDisplayRefreshCounts, [&](MachineTime due) {
    const auto n = static_cast<int>(due / kDisplayRefreshCounts);
    if (n % period == 0) {
      CgaAdapter::Edit edit(adapter);
      edit.fillPixels(0, 40, n * 2, 160, 1);
    }
  });
  clock.scheduler().scheduleAt(kToneAt, [&](MachineTime due) { speaker.soundDivisor(due, 1356); });
  clock.waitUntil(kLength);
  const std::string line = recording.finish(clock.now());
  EXPECT_FALSE(recording.failed()) << line;
  return dir;
}

// The recorded frame that was showing at machine time `t`: the last one named at or before it.
RgbImage recordedFrameAt(const fs::path& dir, MachineTime t) {
  std::map<std::uint64_t, fs::path> frames;
  for (const auto& entry : fs::directory_iterator(dir / "frames")) {
    frames[std::stoull(entry.path().stem().string())] = entry.path();
  }
  auto at = frames.upper_bound(millisecondsFromCounts(t));
  return readPng(std::prev(at)->second);
}

// The picture as the video should show it: 640x480 by whole source pixels.
RgbImage scaledUp(const RgbImage& picture) {
  RgbImage out{640, 480, std::vector<std::uint8_t>(640 * 480 * 3)};
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::uint32_t c = picture.rgbAt(x * picture.width / 640, y * picture.height / 480);
      const std::size_t at = (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 3;
      out.rgb[at] = static_cast<std::uint8_t>(c >> 16);
      out.rgb[at + 1] = static_cast<std::uint8_t>(c >> 8);
      out.rgb[at + 2] = static_cast<std::uint8_t>(c);
    }
  }
  return out;
}

double meanDifference(const RgbImage& a, const RgbImage& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) {
    sum += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
  }
  return sum / static_cast<double>(a.rgb.size());
}

TEST(VideoFile, AnMp4HasOneFramePerRefreshThePicturesOfTheirTimesAndTheToneInStep) {
  const fs::path video =
      fs::temp_directory_path() / ("zanfly-" + std::to_string(::getpid()) + ".mp4");
  const fs::path dir = recordGrowingBar(video, 1);
  const Decoded decoded = decode(video);
  ASSERT_EQ(decoded.frames.size(), kLength / kDisplayRefreshCounts + 1);
  EXPECT_EQ(decoded.width, 640);
  EXPECT_EQ(decoded.height, 480);
  const double frame_seconds = static_cast<double>(kDisplayRefreshCounts) / kTimerInputHz;
  for (const std::size_t k :
       {std::size_t{30}, std::size_t{100}, std::size_t{200}, std::size_t{239}}) {
    EXPECT_NEAR(decoded.frame_seconds[k], static_cast<double>(k) * frame_seconds, 1e-3) << k;
    const RgbImage expected = scaledUp(recordedFrameAt(dir, k * kDisplayRefreshCounts));
    EXPECT_LT(meanDifference(decoded.frames[k], expected), 3.0) << "frame " << k;
    // The next refresh's picture differs (the bar grew): the frame is not a neighbour's.
    const RgbImage next = scaledUp(recordedFrameAt(dir, (k + 1) * kDisplayRefreshCounts));
    EXPECT_LT(meanDifference(decoded.frames[k], expected), meanDifference(decoded.frames[k], next))
        << "frame " << k;
  }
  const double tone_seconds = static_cast<double>(kToneAt) / kTimerInputHz;
  EXPECT_NEAR(decoded.first_sound_seconds, tone_seconds, frame_seconds);
  fs::remove_all(dir);
  fs::remove(video);
}

TEST(VideoFile, AGifHoldsEachPictureExactlyFromItsMachineTimeInHundredths) {
  const fs::path video =
      fs::temp_directory_path() / ("zanfly-" + std::to_string(::getpid()) + ".gif");
  // A new picture every three refreshes (five hundredths): every one is a frame of its own.
  const fs::path dir = recordGrowingBar(video, 3);
  const Decoded decoded = decode(video);
  const auto recorded = static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir / "frames"), fs::directory_iterator{}));
  ASSERT_EQ(decoded.frames.size(), recorded);
  for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{57}, std::size_t{70}}) {
    // Frame k: the look at refresh 3k - 2 saw the bar grown at refresh 3k - 3 (frame 0: the
    // first look, at 0).
    const MachineTime at = k == 0 ? 0 : (3 * k - 2) * kDisplayRefreshCounts;
    const double hundredths = std::round(static_cast<double>(at) * 100.0 / kTimerInputHz);
    EXPECT_NEAR(decoded.frame_seconds[k], hundredths / 100.0, 1e-9) << k;
    EXPECT_TRUE(decoded.frames[k] == scaledUp(recordedFrameAt(dir, at))) << "frame " << k;
  }
  fs::remove_all(dir);
  fs::remove(video);
}

}  // namespace
}  // namespace zanfly
