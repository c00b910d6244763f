// Videos decoded back through FFmpeg's libraries for the tests that check what a recording's
// video shows: every frame as 8-bit RGB with its time, the first loud sample's time, and the
// picture as the video should show it (640x480 by whole source pixels).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "host/recording/png_writer.hpp"

namespace zanfly::testing {

// What the decoder gave: each video frame as 8-bit RGB with its time in seconds, and the
// audio's first loud sample's time.
struct Decoded {
  std::vector<RgbImage> frames;
  std::vector<double> frame_seconds;
  double first_sound_seconds = -1;
  int width = 0;
  int height = 0;
};

inline Decoded decodeVideo(const std::filesystem::path& path) {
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

// The picture as the video should show it: 640x480 by whole source pixels.
inline RgbImage scaledUp(const RgbImage& picture) {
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

inline double meanDifference(const RgbImage& a, const RgbImage& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) {
    sum += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
  }
  return sum / static_cast<double>(a.rgb.size());
}

}  // namespace zanfly::testing
