// The video module: the recording's video written through libavformat, libavcodec and
// libswscale, built as zanfly-video.so so that only runs that ask for a video load FFmpeg.
#include "host/recording/private/video_encoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/audio/speaker_synthesiser.hpp"
#include "machine/picture_scaling.hpp"

namespace zanfly::recording {
namespace {

// The video at scale 1 is the monitor's 4:3 screen.
constexpr int kBaseWidth = kMonitorWidth;
constexpr int kBaseHeight = kMonitorHeight;
constexpr int kSampleRate = static_cast<int>(SpeakerSynthesiser::kSampleRateHz);
// One video frame per display refresh: the frame rate is 1,193,182 / 19,912 exactly.
constexpr AVRational kRefreshTimeBase{static_cast<int>(kDisplayRefreshCounts),
                                      static_cast<int>(kTimerInputHz)};
constexpr AVRational kGifTimeBase{1, 100};
constexpr int kEncoderThreads = 4;
constexpr std::int64_t kGifShortestDelay = 2;  // hundredths
// The run's last picture is held at least this long (half a second), so that it is seen before
// a player stops or loops.
constexpr std::int64_t kGifFinalHold = 50;  // hundredths
constexpr std::int64_t kFinalHoldRefreshes = 30;

// The GIF's hundredth nearest to machine time `at`.
std::int64_t gifHundredth(MachineTime at) {
  return static_cast<std::int64_t>((at * 100 + kTimerInputHz / 2) / kTimerInputHz);
}

// The first display refresh at or after machine time `at`.
std::int64_t refreshAtOrAfter(MachineTime at) {
  return static_cast<std::int64_t>((at + kDisplayRefreshCounts - 1) / kDisplayRefreshCounts);
}

// The container writes into the file descriptor it is given: the file was made by the
// recording, in its folder and under a name of its own, and nothing is opened by name here.
constexpr int kOutputBufferBytes = 64 * 1024;

int writeToFd(void* opaque, std::uint8_t* bytes, int size) {
  const int fd = *static_cast<int*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return AVERROR(n < 0 ? errno : ENOSPC);
    }
    done += static_cast<int>(n);
  }
  return size;
}

std::int64_t seekFd(void* opaque, std::int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

// The file read back through its descriptor at a position of its own (the MP4 muxer reads
// what it wrote to move the index to the front).
struct FdReader {
  int fd = -1;
  std::int64_t position = 0;
};

int readFromFd(void* opaque, std::uint8_t* bytes, int size) {
  auto& reader = *static_cast<FdReader*>(opaque);
  for (;;) {
    const ssize_t n = ::pread(reader.fd, bytes, static_cast<std::size_t>(size),
                              static_cast<off_t>(reader.position));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return AVERROR(errno);
    }
    if (n == 0) {
      return AVERROR_EOF;
    }
    reader.position += n;
    return static_cast<int>(n);
  }
}

std::int64_t seekReader(void* opaque, std::int64_t offset, int whence) {
  auto& reader = *static_cast<FdReader*>(opaque);
  struct stat info {};
  if (::fstat(reader.fd, &info) != 0) {
    return AVERROR(errno);
  }
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return static_cast<std::int64_t>(info.st_size);
    case SEEK_SET: reader.position = offset; break;
    case SEEK_CUR: reader.position += offset; break;
    case SEEK_END: reader.position = static_cast<std::int64_t>(info.st_size) + offset; break;
    default: return AVERROR(EINVAL);
  }
  return reader.position;
}

struct FormatDeleter {
  void operator()(AVFormatContext* format) const {
    if (format->pb != nullptr) {
      av_freep(&format->pb->buffer);
      avio_context_free(&format->pb);
    }
    avformat_free_context(format);
  }
};
struct CodecDeleter {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerDeleter {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
using Format = std::unique_ptr<AVFormatContext, FormatDeleter>;
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Scaler = std::unique_ptr<SwsContext, ScalerDeleter>;

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

Frame allocFrame() {
  Frame frame(av_frame_alloc());
  if (!frame) {
    throw std::bad_alloc();
  }
  return frame;
}

struct Encoder {
  Codec codec;
  AVStream* stream = nullptr;
};

}  // namespace

class FfmpegVideoEncoder final : public VideoEncoder {
 public:
  FfmpegVideoEncoder(const std::filesystem::path& path, VideoKind kind, int scale, int fd);
  void addPicture(MachineTime at, const IndexedImage& picture) override;
  void advanceTo(MachineTime at) override;
  void addSamples(std::span<const std::int16_t> samples) override;
  void finish(MachineTime end) override;
  std::uint64_t framesWritten() const override { return frames_written_; }

 private:
  [[noreturn]] void fail(const std::string& what, int code) const {
    throw std::runtime_error(path_.string() + ": " + what + ": " + avError(code));
  }
  void openVideo(int scale);
  void allocatePictures();
  void openAudio();
  void scaleInto(const IndexedImage& picture, AVFrame& frame);
  void emitVideo(std::int64_t pts);
  void encodeAudio(bool flush);
  void send(Encoder& encoder, const AVFrame* frame);
  static int openForReading(AVFormatContext* format, AVIOContext** pb, const char* url, int flags,
                            AVDictionary** options);
  static int closeReading(AVFormatContext* format, AVIOContext* pb);

  std::filesystem::path path_;
  int fd_ = -1;  // where the container writes; the pointer to it is the output's own
  std::unique_ptr<FdReader> reader_;  // while the muxer reads the file back
  std::uint64_t frames_written_ = 0;
  VideoKind kind_;
  Format format_;
  Encoder video_;
  Encoder audio_;
  Packet packet_;
  Frame picture_;  // the picture now shown, scaled, in the encoder's pixel format
  Frame scaled_;   // MP4 and WebM: the scaled palette picture before conversion
  Scaler scaler_;
  Frame samples_;
  std::vector<float> pending_samples_;  // not yet a whole audio frame
  bool have_picture_ = false;
  std::int64_t next_pts_ = 0;    // MP4 and WebM: the next refresh to emit
  std::int64_t audio_pts_ = 0;   // the next audio frame's first sample
  std::int64_t shown_pts_ = -1;  // the held picture's start
  bool finished_ = false;
};

FfmpegVideoEncoder::FfmpegVideoEncoder(const std::filesystem::path& path, VideoKind kind, int scale,
                                       int fd)
    : path_(path), fd_(fd), kind_(kind) {
  // The libraries' own notes would land between the run's lines; failures are told by us.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* format = nullptr;
  const char* muxer = kind_ == VideoKind::Mp4 ? "mp4" : kind_ == VideoKind::Webm ? "webm" : "gif";
  const int opened = avformat_alloc_output_context2(&format, nullptr, muxer, path.c_str());
  if (opened < 0 || format == nullptr) {
    fail("cannot set up the container", opened);
  }
  format_.reset(format);
  packet_.reset(av_packet_alloc());
  openVideo(scale);
  if (kind_ != VideoKind::Gif) {
    openAudio();
  }
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kOutputBufferBytes));
  if (buffer == nullptr) {
    throw std::bad_alloc();
  }
  format_->pb = avio_alloc_context(buffer, kOutputBufferBytes, 1, &fd_, nullptr, writeToFd, seekFd);
  if (format_->pb == nullptr) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  if (kind_ == VideoKind::Mp4) {
    // The index moved to the front at the end (read back through the same descriptor): the
    // file plays while it downloads.
    av_dict_set(&options, "movflags", "+faststart", 0);
    format_->opaque = this;
    format_->io_open = openForReading;
    format_->io_close2 = closeReading;
  }
  const int header = avformat_write_header(format_.get(), &options);
  av_dict_free(&options);
  if (header < 0) {
    fail("cannot write the header", header);
  }
}

// Only the file being written is ever opened again, for reading: nothing is opened by name.
int FfmpegVideoEncoder::openForReading(AVFormatContext* format, AVIOContext** pb, const char*,
                                       int flags, AVDictionary**) {
  auto& self = *static_cast<FfmpegVideoEncoder*>(format->opaque);
  if (flags != AVIO_FLAG_READ || self.reader_) {
    return AVERROR(EPERM);
  }
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kOutputBufferBytes));
  if (buffer == nullptr) {
    return AVERROR(ENOMEM);
  }
  self.reader_ = std::make_unique<FdReader>(FdReader{self.fd_, 0});
  *pb = avio_alloc_context(buffer, kOutputBufferBytes, 0, self.reader_.get(), readFromFd, nullptr,
                           seekReader);
  if (*pb == nullptr) {
    av_free(buffer);
    self.reader_.reset();
    return AVERROR(ENOMEM);
  }
  return 0;
}

int FfmpegVideoEncoder::closeReading(AVFormatContext* format, AVIOContext* pb) {
  auto& self = *static_cast<FfmpegVideoEncoder*>(format->opaque);
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  self.reader_.reset();
  return 0;
}

void FfmpegVideoEncoder::openVideo(int scale) {
  const char* name = kind_ == VideoKind::Mp4    ? "libx264"
                     : kind_ == VideoKind::Webm ? "libvpx-vp9"
                                                : "gif";
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) {
    throw std::runtime_error(path_.string() + ": this FFmpeg has no " + name + " encoder");
  }
  video_.codec.reset(avcodec_alloc_context3(codec));
  AVCodecContext& c = *video_.codec;
  c.width = kBaseWidth * scale;
  c.height = kBaseHeight * scale;
  c.sample_aspect_ratio = {1, 1};
  if (kind_ == VideoKind::Gif) {
    c.pix_fmt = AV_PIX_FMT_PAL8;
    c.time_base = kGifTimeBase;
  } else {
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    c.time_base = kRefreshTimeBase;
    c.framerate = {kRefreshTimeBase.den, kRefreshTimeBase.num};
    c.color_range = AVCOL_RANGE_MPEG;
    c.colorspace = AVCOL_SPC_SMPTE170M;
    c.color_primaries = AVCOL_PRI_SMPTE170M;
    c.color_trc = AVCOL_TRC_SMPTE170M;
    c.gop_size = 600;  // a key frame every ten seconds
  }
  if (kind_ == VideoKind::Mp4) {
    av_opt_set(c.priv_data, "preset", "veryfast", 0);
    av_opt_set(c.priv_data, "tune", "animation", 0);
    av_opt_set(c.priv_data, "crf", "20", 0);
  } else if (kind_ == VideoKind::Webm) {
    av_opt_set(c.priv_data, "deadline", "realtime", 0);
    av_opt_set_int(c.priv_data, "cpu-used", 8, 0);
    av_opt_set_int(c.priv_data, "row-mt", 1, 0);
    av_opt_set_int(c.priv_data, "crf", 30, 0);
    c.bit_rate = 0;
  }
  // A few threads keep the encoder's memory small; the picture is simple to encode.
  c.thread_count = kEncoderThreads;
  if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  const int opened = avcodec_open2(&c, codec, nullptr);
  if (opened < 0) {
    fail(std::string("cannot open the ") + name + " encoder", opened);
  }
  video_.stream = avformat_new_stream(format_.get(), nullptr);
  avcodec_parameters_from_context(video_.stream->codecpar, &c);
  video_.stream->time_base = c.time_base;
  video_.stream->avg_frame_rate = c.framerate;
  allocatePictures();
}

// The picture frame in the encoder's format and, for MP4 and WebM, the palette picture and the
// colour conversion in front of it.
void FfmpegVideoEncoder::allocatePictures() {
  const AVCodecContext& c = *video_.codec;
  picture_ = allocFrame();
  picture_->format = c.pix_fmt;
  picture_->width = c.width;
  picture_->height = c.height;
  if (av_frame_get_buffer(picture_.get(), 0) < 0) {
    throw std::bad_alloc();
  }
  if (kind_ != VideoKind::Gif) {
    scaled_ = allocFrame();
    scaled_->format = AV_PIX_FMT_PAL8;
    scaled_->width = c.width;
    scaled_->height = c.height;
    if (av_frame_get_buffer(scaled_.get(), 0) < 0) {
      throw std::bad_alloc();
    }
    // Same size in and out: only the colour conversion, no filtering across pixels.
    scaler_.reset(sws_getContext(c.width, c.height, AV_PIX_FMT_PAL8, c.width, c.height,
                                 AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scaler_) {
      throw std::runtime_error(path_.string() + ": no colour conversion to YUV");
    }
  }
}

void FfmpegVideoEncoder::openAudio() {
  const char* name = kind_ == VideoKind::Mp4 ? "aac" : "libopus";
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) {
    throw std::runtime_error(path_.string() + ": this FFmpeg has no " + name + " encoder");
  }
  audio_.codec.reset(avcodec_alloc_context3(codec));
  AVCodecContext& c = *audio_.codec;
  c.sample_rate = kSampleRate;
  c.sample_fmt = kind_ == VideoKind::Mp4 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
  av_channel_layout_default(&c.ch_layout, 1);
  c.bit_rate = 96'000;
  c.time_base = {1, kSampleRate};
  if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  const int opened = avcodec_open2(&c, codec, nullptr);
  if (opened < 0) {
    fail(std::string("cannot open the ") + name + " encoder", opened);
  }
  audio_.stream = avformat_new_stream(format_.get(), nullptr);
  avcodec_parameters_from_context(audio_.stream->codecpar, &c);
  audio_.stream->time_base = c.time_base;
  samples_ = allocFrame();
  samples_->format = c.sample_fmt;
  samples_->nb_samples = c.frame_size;
  samples_->sample_rate = kSampleRate;
  av_channel_layout_copy(&samples_->ch_layout, &c.ch_layout);
  if (av_frame_get_buffer(samples_.get(), 0) < 0) {
    throw std::bad_alloc();
  }
}

// The one scaling of the picture (machine/picture_scaling.hpp), palette indices kept.
void FfmpegVideoEncoder::scaleInto(const IndexedImage& picture, AVFrame& frame) {
  if (av_frame_make_writable(&frame) < 0) {
    throw std::bad_alloc();
  }
  scalePlane(picture.indices.data(), picture.width, picture.height, frame.data[0], frame.width,
             frame.height, frame.linesize[0], [](std::uint8_t index) { return index; });
  auto* palette = reinterpret_cast<std::uint32_t*>(frame.data[1]);
  std::fill(palette, palette + 256, 0xFF000000U);
  for (std::size_t i = 0; i < picture.palette.size(); ++i) {
    palette[i] = 0xFF000000U | picture.palette[i];
  }
}

void FfmpegVideoEncoder::send(Encoder& encoder, const AVFrame* frame) {
  const int sent = avcodec_send_frame(encoder.codec.get(), frame);
  if (sent < 0) {
    fail("cannot encode", sent);
  }
  for (;;) {
    const int received = avcodec_receive_packet(encoder.codec.get(), packet_.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
      return;
    }
    if (received < 0) {
      fail("cannot encode", received);
    }
    av_packet_rescale_ts(packet_.get(), encoder.codec->time_base, encoder.stream->time_base);
    packet_->stream_index = encoder.stream->index;
    const int written = av_interleaved_write_frame(format_.get(), packet_.get());
    if (written < 0) {
      fail("cannot write", written);
    }
  }
}

void FfmpegVideoEncoder::emitVideo(std::int64_t pts) {
  picture_->pts = pts;
  send(video_, picture_.get());
  ++frames_written_;
}

void FfmpegVideoEncoder::addPicture(MachineTime at, const IndexedImage& picture) {
  if (kind_ == VideoKind::Gif) {
    // The held picture lasts until this one's hundredth, and at least the shortest delay that
    // players keep (they show one below two hundredths as a tenth of a second): a picture that
    // comes sooner starts that much later, and the next ones return to their own hundredths as
    // soon as they can.
    const std::int64_t own = gifHundredth(at);
    const std::int64_t pts = have_picture_ ? std::max(own, shown_pts_ + kGifShortestDelay) : own;
    if (have_picture_) {
      emitVideo(shown_pts_);
    }
    shown_pts_ = pts;
    scaleInto(picture, *picture_);
    have_picture_ = true;
    return;
  }
  // The refreshes before the one at or after `at` still show the picture before; the held
  // picture has at least its own refresh, so that one shown for no machine time still gets a
  // frame, and this one then starts one refresh later.
  const std::int64_t own = refreshAtOrAfter(at);
  const std::int64_t slot = have_picture_ ? std::max(own, shown_pts_ + 1) : own;
  if (have_picture_) {
    while (next_pts_ < slot) {
      emitVideo(next_pts_++);
    }
  }
  scaleInto(picture, *scaled_);
  if (av_frame_make_writable(picture_.get()) < 0) {
    throw std::bad_alloc();
  }
  sws_scale(scaler_.get(), scaled_->data, scaled_->linesize, 0, scaled_->height, picture_->data,
            picture_->linesize);
  next_pts_ = slot;
  shown_pts_ = slot;
  have_picture_ = true;
}

void FfmpegVideoEncoder::advanceTo(MachineTime at) {
  if (kind_ == VideoKind::Gif || !have_picture_) {
    return;  // a GIF's held picture waits for the next one, whenever it comes
  }
  const std::int64_t slot = refreshAtOrAfter(at);
  while (next_pts_ < slot) {
    emitVideo(next_pts_++);
  }
}

void FfmpegVideoEncoder::addSamples(std::span<const std::int16_t> samples) {
  if (!audio_.codec) {
    return;
  }
  for (const std::int16_t sample : samples) {
    pending_samples_.push_back(static_cast<float>(sample) / 32768.0F);
  }
  encodeAudio(false);
}

// Whole audio frames from the pending samples; with `flush`, the rest padded with silence.
void FfmpegVideoEncoder::encodeAudio(bool flush) {
  const auto frame_size = static_cast<std::size_t>(audio_.codec->frame_size);
  std::size_t used = 0;
  while (pending_samples_.size() - used >= frame_size ||
         (flush && used < pending_samples_.size())) {
    if (av_frame_make_writable(samples_.get()) < 0) {
      throw std::bad_alloc();
    }
    auto* out = reinterpret_cast<float*>(samples_->data[0]);
    const std::size_t count = std::min(frame_size, pending_samples_.size() - used);
    std::copy_n(pending_samples_.begin() + static_cast<std::ptrdiff_t>(used), count, out);
    std::fill(out + count, out + frame_size, 0.0F);
    samples_->pts = audio_pts_;
    audio_pts_ += static_cast<std::int64_t>(frame_size);
    send(audio_, samples_.get());
    used += count;
  }
  pending_samples_.erase(pending_samples_.begin(),
                         pending_samples_.begin() + static_cast<std::ptrdiff_t>(used));
}

void FfmpegVideoEncoder::finish(MachineTime end) {
  if (finished_) {
    return;
  }
  finished_ = true;
  if (kind_ == VideoKind::Gif) {
    if (have_picture_) {
      av_opt_set_int(format_->priv_data, "final_delay",
                     std::max(gifHundredth(end) - shown_pts_, kGifFinalHold), 0);
      emitVideo(shown_pts_);
    }
  } else if (have_picture_) {
    // Every refresh up to the run's end, and the last picture held for at least kFinalHold.
    const std::int64_t last = std::max(static_cast<std::int64_t>(end / kDisplayRefreshCounts),
                                       shown_pts_ + kFinalHoldRefreshes - 1);
    while (next_pts_ <= last) {
      emitVideo(next_pts_++);
    }
    // The sound goes on in silence to the last frame's end, so that both streams end together.
    const MachineTime frames_end = static_cast<MachineTime>(next_pts_) * kDisplayRefreshCounts;
    const std::uint64_t video_end = (frames_end * kSampleRate + kTimerInputHz - 1) / kTimerInputHz;
    const auto have = static_cast<std::uint64_t>(audio_pts_) + pending_samples_.size();
    if (audio_.codec && video_end > have) {
      pending_samples_.resize(pending_samples_.size() + (video_end - have), 0.0F);
    }
  }
  send(video_, nullptr);
  if (audio_.codec) {
    encodeAudio(true);
    send(audio_, nullptr);
  }
  const int trailer = av_write_trailer(format_.get());
  if (trailer < 0) {
    fail("cannot finish the file", trailer);
  }
  avio_flush(format_->pb);
  if (format_->pb->error < 0) {
    fail("cannot write", format_->pb->error);
  }
}

}  // namespace zanfly::recording

extern "C" [[gnu::visibility("default")]] void zanflyOpenVideo(
    const zanfly::recording::VideoOpenRequest& request,
    zanfly::recording::VideoOpenResult& result) {
  try {
    result.encoder = std::make_unique<zanfly::recording::FfmpegVideoEncoder>(
        request.path, request.kind, request.scale, request.fd);
  } catch (const std::exception& error) {
    result.error = error.what();
  }
}
