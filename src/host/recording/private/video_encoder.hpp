// The port between the recording and the video module (zanfly-video.so beside zanfly), which
// holds the FFmpeg encoders. The module is loaded only when a run asks for a video, so that
// every other run does without FFmpeg's libraries and their memory. Both sides are built
// together from this header; the module's one entry point fills a VideoOpenResult.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "host/recording/png_writer.hpp"
#include "machine/machine_time.hpp"

namespace zanfly::recording {

enum class VideoKind { Mp4, Webm, Gif };

// One video being written; the calls and their contract are those of VideoFile.
class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  virtual void addPicture(MachineTime at, const IndexedImage& picture) = 0;
  virtual void advanceTo(MachineTime at) = 0;
  virtual void addSamples(std::span<const std::int16_t> samples) = 0;
  virtual void finish(MachineTime end) = 0;
  virtual std::uint64_t framesWritten() const = 0;
};

struct VideoOpenRequest {
  std::filesystem::path path;  // for messages: the file is written through `fd`
  VideoKind kind = VideoKind::Mp4;
  int scale = 1;
  int fd = -1;  // the new, empty file, open for writing and reading; its owner closes it
};

// The encoder, or empty with `error` saying why the file could not be opened.
struct VideoOpenResult {
  std::unique_ptr<VideoEncoder> encoder;
  std::string error;
};

// The module's entry point, found by this name.
inline constexpr const char* kVideoModuleEntry = "zanflyOpenVideo";
using VideoModuleEntry = void (*)(const VideoOpenRequest& request, VideoOpenResult& result);

}  // namespace zanfly::recording
