// A recording of the run: its frames (DIR/frames/NNNNNNNN.png, indexed PNGs of the adapter's
// picture at each display refresh at which it changed, named by machine time in milliseconds),
// its sound (DIR/audio.wav), its keys (DIR/keys.txt, in the --keys form, so that the run can be
// replayed) and a video to share (MP4, WebM or GIF). One face for all of them: the launcher
// makes one, feeds it refreshes and keys, and finishes it at the run's end.
//
// Threads: refresh() runs on the thread that runs the machine's events (the machine thread,
// inside its waits, under both clocks, and again when a command ends); keyTyped() on the thread
// that put the key in the keyboard buffer (the machine thread, at the key's machine time). Both
// are safe from any thread at once.
// Frames are encoded on a small pool of threads of the recording's own and written in order;
// at most `queue_limit` frames wait at once, and a refresh that finds the queue full waits, so
// that memory stays bounded over any length of run. The files are the same bytes whatever the
// number of threads.
//
// Nothing is lost on a stop: every frame file is written whole or not at all, and audio.wav's
// header is right after every write. A failed write (a full disk) stops the run through the
// clock with one line naming the file and the reason.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/key_script/scripted_keys.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/machine_clock.hpp"
#include "machine/speaker_timeline.hpp"

namespace zanfly {

struct RecordingOptions {
  std::optional<std::filesystem::path> dir;    // frames, audio.wav, keys.txt
  bool replace = false;                        // --force: a recording already in `dir` goes
  std::optional<std::filesystem::path> video;  // .mp4, .webm or .gif
  int video_scale = 1;                         // the video is N times 640x480
  std::size_t queue_limit = 32;                // frames waiting to be written, at most
  unsigned encoder_threads = 0;                // 0: as many as the host has, at most 4
  std::uint64_t max_wav_data_bytes = ~std::uint64_t{0};  // below the WAV format's own limit
  // Real time: a look only at the refreshes at which something may have changed (the picture,
  // or sound and video waiting to go out), so that a still screen wakes no thread. The frames
  // and files are those of a look at every refresh. Off: a look at every refresh (virtual
  // time, where a look costs no wake-up).
  bool looks_at_changes = false;
};

// A recording that cannot start: a folder that cannot be made or already holds a recording, a
// video name of an unknown kind or in a folder that cannot be written. what() is one line.
class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether `path` names a video kind the recording writes (.mp4, .webm, .gif, in any case).
bool isVideoFileName(const std::filesystem::path& path);

class Recording {
 public:
  // Prepares the folder and opens the files; nothing is scheduled yet. The adapter, timeline
  // and clock outlive the recording. Throws RecordingError.
  Recording(const RecordingOptions& options, CgaAdapter& adapter, SpeakerTimeline& speaker,
            MachineClock& clock);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Looks at the adapter at every display refresh from machine time 0 on (with
  // `looks_at_changes`, at those where something may have changed). Before the machine runs.
  void start();
  // Any thread. A look at the adapter at machine time `now`: a frame when it changed since the
  // last look.
  void refresh(MachineTime now);
  // Any thread. A key the keyboard took, at the clock's time now.
  void keyTyped(PcKey key);

  // After the clock has shut down (no event runs): the last look at `end`, every file written
  // out up to `end`. Returns the one line that tells the user what was written where, or, when
  // a write failed, what failed and what was kept. Once.
  std::string finish(MachineTime end);

  // Any thread. Whether a write has failed (the run is then being stopped).
  bool failed() const;
  std::uint64_t framesWritten() const;
  // The most frames that were ever waiting at once.
  std::size_t mostFramesQueued() const;
  // How often the recording looked at the adapter on its own schedule (for tests: looks are
  // counted, not timed).
  std::uint64_t looksTaken() const;

 private:
  class Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace zanfly
