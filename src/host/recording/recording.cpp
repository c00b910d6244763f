// The recording's parts behind its one face: the look at the adapter at each refresh, the
// pipeline that encodes and writes, the WAV, the video and the key log.
#include "host/recording/recording.hpp"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "host/audio/wav_writer.hpp"
#include "host/recording/png_writer.hpp"
#include "host/recording/private/frame_pipeline.hpp"
#include "host/recording/private/indexed_picture.hpp"
#include "host/recording/private/key_log.hpp"
#include "host/recording/private/recording_folder.hpp"
#include "host/recording/private/refresh_schedule.hpp"
#include "host/recording/private/video_file.hpp"

namespace zanfly {

using recording::FrameJob;
using recording::FramePipeline;

namespace {

// While the screen stands still the speaker's changes (and the video's frames) still go out
// this often, so that the WAV and the video keep up with the run and little waits.
constexpr MachineTime kAudioFlushCounts = kTimerInputHz;
// Audio is rendered this far behind the newest look: a change recorded after a look but for a
// time before it (the tone clock runs late under real time) still falls in what is not yet
// rendered.
constexpr MachineTime kAudioLagCounts = kDisplayRefreshCounts;

std::string frameName(std::uint64_t ms) {
  char name[32];
  std::snprintf(name, sizeof name, "%08llu.png", static_cast<unsigned long long>(ms));
  return name;
}

std::string seconds(std::uint64_t samples) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s",
                static_cast<double>(samples) / SpeakerSynthesiser::kSampleRateHz);
  return text;
}

std::string fileSize(const std::filesystem::path& path) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  char text[32];
  if (error) {
    return "size unknown";
  }
  if (bytes >= 1'000'000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
  }
  return text;
}

unsigned encoderThreads(unsigned asked) {
  if (asked != 0) {
    return asked;
  }
  return std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
}

// A file-size limit (SIGXFSZ) becomes a failed write that the recording reports, instead of
// ending the process with nothing finished. Windows has no such signal: a write past a limit
// fails there anyway.
#ifdef SIGXFSZ
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &previous_);
  }
  ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &previous_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};
#else
class FileSizeSignalIgnored {};
#endif

}  // namespace

class Recording::Parts {
 public:
  Parts(const RecordingOptions& options, CgaAdapter& adapter, SpeakerTimeline& speaker,
        MachineClock& clock);

  void start();
  // A start that failed: the files made so far go again.
  void removeStartedFiles();
  // Before the clock's events go (no look runs once it returns); again is harmless.
  void stop();
  void refresh(MachineTime now);
  void keyTyped(PcKey key);
  std::string finish(MachineTime end);
  bool failed() const;
  std::size_t mostQueued() const { return pipeline_->mostInFlight(); }
  std::uint64_t looksTaken() const {
    return schedule_ ? schedule_->looks() : periodic_looks_.load(std::memory_order_relaxed);
  }

  std::atomic<std::uint64_t> frames_written_{0};
  MachineClock& clock_;

 private:
  // A look at refresh `due` that the schedule ran; when the next look is wanted.
  std::optional<MachineTime> look(MachineTime due);
  void encode(FrameJob& job) const;
  void deliver(FrameJob& job);
  void renderAudio(std::uint64_t end_sample);
  void fail(const std::string& reason);
  std::string summary(MachineTime end) const;

  RecordingOptions options_;
  CgaAdapter& adapter_;
  SpeakerTimeline::Reader& reader_;
  FileSizeSignalIgnored file_size_signal_;
  std::optional<recording::RecordingFolder> folder_;  // every file of the recording goes through it

  // The ordered stage's own (one delivery at a time, then finish()).
  std::unique_ptr<WavWriter> wav_;
  std::unique_ptr<recording::VideoFile> video_;
  SpeakerRenderer renderer_;
  std::vector<std::int16_t> samples_;
  std::uint64_t samples_rendered_ = 0;
  bool wav_full_ = false;

  // The looks at the adapter, from any thread.
  std::mutex look_mutex_;
  std::optional<std::uint64_t> last_change_;
  std::optional<std::uint64_t> last_ms_;
  MachineTime last_job_at_ = 0;
  std::vector<SpeakerChange> changes_;

  std::mutex keys_file_mutex_;  // one append to keys.txt at a time, in the order taken
  std::unique_ptr<recording::KeyLog> key_log_;
  mutable std::mutex state_mutex_;
  std::optional<std::string> failure_;
  std::uint64_t keys_ = 0;
  std::uint64_t unnamed_keys_ = 0;
  bool finished_ = false;

  // The looks: every refresh (refresh_event_) or only where something may have changed
  // (schedule_, shared with the speaker's hook, which may outlive the recording).
  Scheduler::EventId refresh_event_ = 0;
  std::atomic<std::uint64_t> periodic_looks_{0};
  std::shared_ptr<recording::RefreshSchedule> schedule_;
  std::optional<CgaAdapter::ChangeListenerId> listener_;
  bool started_ = false;

  std::optional<FramePipeline> pipeline_;  // last: its threads go first
};

Recording::Parts::Parts(const RecordingOptions& options, CgaAdapter& adapter,
                        SpeakerTimeline& speaker, MachineClock& clock)
    : clock_(clock), options_(options), adapter_(adapter), reader_(speaker.attachReader()) {
  if (options.dir) {
    folder_.emplace(recording::prepareRecordingFolder(*options.dir, options.replace));
    try {
      key_log_ = std::make_unique<recording::KeyLog>(folder_->top.createNew(recording::kKeysFile),
                                                     folder_->top.pathOf(recording::kKeysFile));
      UniqueFd wav = folder_->top.createNew(recording::kAudioFile);
      const int fd = wav.release();
      wav_ = std::make_unique<WavWriter>(fd, folder_->top.pathOf(recording::kAudioFile),
                                         options.max_wav_data_bytes);
    } catch (const std::runtime_error& error) {
      removeStartedFiles();
      throw RecordingError(std::string("--record: ") + error.what());
    }
  }
  if (options.video) {
    try {
      video_ = std::make_unique<recording::VideoFile>(*options.video, options.video_scale,
                                                      options.replace);
    } catch (const std::runtime_error& error) {
      removeStartedFiles();
      throw RecordingError(std::string("--video: ") + error.what());
    }
  }
  pipeline_.emplace(
      options.queue_limit, encoderThreads(options.encoder_threads),
      [this](FrameJob& job) { encode(job); }, [this](FrameJob& job) { deliver(job); },
      [this](const std::string& reason) { fail(reason); });
}

void Recording::Parts::removeStartedFiles() {
  // The folder is left as it was found: no recording of this run is in it. The failure that
  // brought us here is the one to tell.
  const auto remove = [this](const char* name) {
    try {
      folder_->top.removeFile(name);
    } catch (const std::runtime_error&) {
    }
  };
  if (wav_) {
    wav_.reset();
    remove(recording::kAudioFile);
  }
  if (key_log_) {
    key_log_.reset();
    remove(recording::kKeysFile);
  }
}

void Recording::Parts::start() {
  if (started_) {
    return;
  }
  started_ = true;
  if (!options_.looks_at_changes) {
    refresh_event_ =
        clock_.scheduler().watchEvery(0, kDisplayRefreshCounts, [this](MachineTime due) {
          periodic_looks_.fetch_add(1, std::memory_order_relaxed);
          refresh(due);
        });
    return;
  }
  schedule_ = std::make_shared<recording::RefreshSchedule>(
      clock_, [this](MachineTime due) { return look(due); });
  // Sound recorded while the screen stands still goes out by the flush time.
  reader_.setOnRecord([schedule = schedule_] { schedule->lookAtFlushTime(); });
  listener_ =
      adapter_.addChangeListener([schedule = schedule_.get()] { schedule->lookAfterChange(); });
  schedule_->start();
}

void Recording::Parts::stop() {
  if (!started_) {
    return;
  }
  started_ = false;
  if (schedule_) {
    schedule_->stop();
  } else {
    clock_.scheduler().cancel(refresh_event_);
  }
  if (listener_) {
    adapter_.removeChangeListener(*listener_);
    listener_.reset();
  }
}

std::optional<MachineTime> Recording::Parts::look(MachineTime due) {
  refresh(due);
  std::lock_guard lock(look_mutex_);
  if (adapter_.changeCounter() != last_change_) {
    return due;  // changed after the look: the next refresh
  }
  if (video_ || !changes_.empty() || reader_.peek() != nullptr) {
    return last_job_at_ + kAudioFlushCounts;
  }
  return std::nullopt;  // the adapter's listener or the speaker's hook asks for the next
}

void Recording::Parts::refresh(MachineTime now) {
  std::lock_guard lock(look_mutex_);
  while (const SpeakerChange* change = reader_.peek()) {
    changes_.push_back(*change);
    reader_.pop();
  }
  FrameJob job;
  job.at = now;
  const std::uint64_t change = adapter_.changeCounter();
  if (!last_change_ || *last_change_ != change) {
    job.snapshot = adapter_.snapshot();
    last_change_ = job.snapshot->change_count;
    // Names stay unique and increasing: a frame taken in the same millisecond as the one before
    // it (machine time stands still while a command runs) takes the next number.
    std::uint64_t ms = millisecondsFromCounts(now);
    if (last_ms_ && ms <= *last_ms_) {
      ms = *last_ms_ + 1;
    }
    last_ms_ = ms;
    job.name_ms = ms;
  } else if ((changes_.empty() && !video_) || now - last_job_at_ < kAudioFlushCounts) {
    return;
  }
  last_job_at_ = now;
  if (schedule_) {
    schedule_->setFlushTime(now + kAudioFlushCounts);
  }
  job.changes = std::move(changes_);
  changes_.clear();
  pipeline_->push(std::move(job));
}

void Recording::Parts::keyTyped(PcKey key) {
  const MachineTime at = clock_.now();
  const auto name = keyScriptName(key);
  {
    std::lock_guard lock(state_mutex_);
    if (name) {
      ++keys_;
    } else {
      ++unnamed_keys_;
    }
  }
  // keys.txt grows key by key, so that a run ended by any means keeps its keys.
  if (name && key_log_) {
    try {
      std::lock_guard writing(keys_file_mutex_);
      key_log_->append(keyScriptSeconds(at) + ":" + *name);
    } catch (const std::exception& error) {
      fail(error.what());
    }
  }
}

void Recording::Parts::encode(FrameJob& job) const {
  if (!job.snapshot) {
    return;
  }
  job.image = recording::indexedPicture(*job.snapshot);
  job.snapshot.reset();
  if (folder_) {
    encodeIndexedPng(job.image, job.png);
  }
}

void Recording::Parts::deliver(FrameJob& job) {
  const bool picture = job.image.width > 0;
  if (picture && folder_) {
    folder_->frames.writeWhole(frameName(job.name_ms), job.png);
    frames_written_.fetch_add(1, std::memory_order_relaxed);
  }
  renderer_.add(job.changes);
  if (job.at > kAudioLagCounts) {
    renderAudio(SpeakerSynthesiser::sampleAt(job.at - kAudioLagCounts));
  }
  if (picture && video_) {
    video_->addPicture(job.at, job.image);
    if (!folder_) {
      frames_written_.fetch_add(1, std::memory_order_relaxed);
    }
  } else if (video_) {
    video_->advanceTo(job.at);
  }
}

void Recording::Parts::renderAudio(std::uint64_t end_sample) {
  if (end_sample <= renderer_.position()) {
    return;
  }
  samples_.clear();
  renderer_.renderTo(end_sample, samples_);
  samples_rendered_ += samples_.size();
  if (wav_ && !wav_full_) {
    wav_full_ = wav_->append(samples_) < samples_.size();
  }
  if (video_) {
    video_->addSamples(samples_);
  }
}

void Recording::Parts::fail(const std::string& reason) {
  {
    std::lock_guard lock(state_mutex_);
    if (failure_) {
      return;
    }
    failure_ = reason;
  }
  clock_.requestStop(reason, 1);
}

bool Recording::Parts::failed() const {
  std::lock_guard lock(state_mutex_);
  return failure_.has_value();
}

std::string Recording::Parts::finish(MachineTime end) {
  {
    std::lock_guard lock(state_mutex_);
    if (finished_) {
      return {};
    }
    finished_ = true;
  }
  refresh(end);
  pipeline_->close();
  if (!failed()) {
    try {
      std::lock_guard lock(look_mutex_);
      renderer_.add(changes_);
      changes_.clear();
      renderAudio(SpeakerSynthesiser::sampleAt(end));
      if (video_) {
        video_->finish(end);
      }
    } catch (const std::exception& error) {
      fail(error.what());
    }
  }
  return summary(end);
}

std::string Recording::Parts::summary(MachineTime end) const {
  const std::uint64_t frames = frames_written_.load();
  const std::uint64_t audio = wav_ ? wav_->samplesWritten() : 0;
  std::string kept;
  if (options_.dir) {
    kept = std::to_string(frames) + " frames and " + seconds(audio) + " of audio in " +
           options_.dir->string();
  }
  std::lock_guard lock(state_mutex_);
  if (failure_) {
    return *failure_ + (kept.empty() ? "" : "; kept " + kept);
  }
  std::string line;
  if (options_.dir) {
    line = "recorded " + std::to_string(frames) + " frames, " + seconds(audio) + " of audio and " +
           std::to_string(keys_) + " keys in " + options_.dir->string() +
           " (frames/, audio.wav, keys.txt)";
    if (wav_full_) {
      line += ", audio.wav ending where a WAV file's size field ends";
    }
    if (unnamed_keys_ != 0) {
      line += ", " + std::to_string(unnamed_keys_) + " keys without a key-script name left out";
    }
  }
  if (video_) {
    line += std::string(line.empty() ? "wrote" : "; wrote") + " the video " +
            video_->path().string() + " (" + std::to_string(video_->framesWritten()) + " frames, " +
            seconds(SpeakerSynthesiser::sampleAt(end)) + ", " + fileSize(video_->path()) + ")";
  }
  return line;
}

bool isVideoFileName(const std::filesystem::path& path) {
  return recording::videoKindOf(path).has_value();
}

Recording::Recording(const RecordingOptions& options, CgaAdapter& adapter, SpeakerTimeline& speaker,
                     MachineClock& clock)
    : parts_(std::make_unique<Parts>(options, adapter, speaker, clock)) {}

Recording::~Recording() {
  parts_->stop();
}

void Recording::start() {
  parts_->start();
}

void Recording::refresh(MachineTime now) {
  parts_->refresh(now);
}
void Recording::keyTyped(PcKey key) {
  parts_->keyTyped(key);
}

std::string Recording::finish(MachineTime end) {
  parts_->stop();
  return parts_->finish(end);
}

bool Recording::failed() const {
  return parts_->failed();
}
std::uint64_t Recording::framesWritten() const {
  return parts_->frames_written_.load();
}
std::size_t Recording::mostFramesQueued() const {
  return parts_->mostQueued();
}
std::uint64_t Recording::looksTaken() const {
  return parts_->looksTaken();
}

}  // namespace zanfly
