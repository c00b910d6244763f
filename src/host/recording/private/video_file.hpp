// The recording as one video file to share, written through FFmpeg's libraries: MP4 (H.264 and
// AAC), WebM (VP9 and Opus) or GIF (no sound), picked by the file's extension. The picture is
// scaled to 4:3 (640x480 times `scale`) by whole pixels, nearest neighbour, from the adapter's
// own colours. MP4 and WebM run at the CGA's refresh rate (1,193,182 / 19,912 Hz), one video
// frame per display refresh, each showing the picture as it stood at that refresh's machine time,
// with the speaker's samples beside it from the same machine time 0; a GIF holds each picture
// for its own time, its delays in hundredths of a second taken from machine time so that their
// rounding is carried, never summed. Every picture is in the video, one shown for no machine
// time too (a command's screen, while machine time stands still): in MP4 and WebM each picture
// has at least one frame, starting at the first refresh at or after its machine time or, when
// the picture before it still needs its own frame, one refresh after that one; in a GIF each
// lasts at least two hundredths (players stretch a shorter delay to a tenth), the next one
// starting that much later. Such a shift never adds up: the picture after it starts at its own
// time again as soon as it can, and the sound is never moved. The run's last picture is held
// for at least half a second (MP4 and WebM go on in silence that long past the run's end when
// it came late), so that it is seen before a player stops or loops. A GIF shows every picture
// in the sixteen CGA colours of one palette. One thread at a time.
//
// The encoders live in the video module beside zanfly (see video_encoder.hpp), loaded here.
//
// The file is written under a temporary name of its own beside it, made new (never through a
// link), and renamed to its name once whole: a run ended half-way or a full disk leaves no half
// video under that name, and a signal that ends the process removes the temporary file. A file
// already at the name is refused unless `replace`; a link there is replaced, never written
// through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/recording/png_writer.hpp"
#include "host/recording/private/folder_files.hpp"
#include "host/recording/private/video_encoder.hpp"
#include "machine/machine_time.hpp"

namespace zanfly::recording {

// The kind a file name asks for by its extension (.mp4, .webm, .gif, in any case); empty for
// any other.
std::optional<VideoKind> videoKindOf(const std::filesystem::path& path);

class VideoFile {
 public:
  // Loads the video module, makes the temporary file and opens the encoders. Throws
  // std::runtime_error naming the file and the reason (no video module, a folder that does not
  // exist, a file already there without `replace`, an encoder this FFmpeg lacks).
  VideoFile(const std::filesystem::path& path, int scale, bool replace = false);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // The picture from machine time `at` on (times never decrease).
  void addPicture(MachineTime at, const IndexedImage& picture);
  // Machine time has reached `at` with the picture unchanged: the frames before it go out, so
  // that a long still screen is not left to encode all at once.
  void advanceTo(MachineTime at);
  // The speaker's next samples at 48,000 Hz, following those given before (ignored for a GIF).
  void addSamples(std::span<const std::int16_t> samples);
  // The run ended at machine time `end`: the last frames, the encoders drained, the file closed
  // and put in its place. A failure (throws std::runtime_error) leaves nothing under the name.
  void finish(MachineTime end);

  // Video frames written so far.
  std::uint64_t framesWritten() const;
  const std::filesystem::path& path() const;

 private:
  class Module;
  void removeTemporary();

  std::filesystem::path path_;
  VideoKind kind_ = VideoKind::Mp4;
  bool replace_ = false;
  std::optional<FolderFiles> folder_;
  std::string name_;
  std::string temporary_;
  UniqueFd file_;
  std::optional<RemovedOnFatalSignal> removed_on_signal_;
  bool placed_ = false;
  std::unique_ptr<Module> module_;  // outlives the encoder
  std::unique_ptr<VideoEncoder> encoder_;
};

}  // namespace zanfly::recording
