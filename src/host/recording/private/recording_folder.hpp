// The folder a recording goes into: made when missing, refused when it already holds a
// recording, and, when asked to replace one, emptied of the recording's own files only (the
// regular files among the frames, audio.wav, keys.txt), never of anything else in it. A
// frames/ that is a symbolic link, or a link or folder where audio.wav or keys.txt go, is
// refused: a recording never writes through one.
#pragma once

#include <filesystem>
#include <string>

#include "host/recording/private/folder_files.hpp"

namespace zanfly::recording {

// What a recording folder holds, by name.
inline constexpr const char* kFramesFolder = "frames";
inline constexpr const char* kAudioFile = "audio.wav";
inline constexpr const char* kKeysFile = "keys.txt";

// Whether `name` is the name of a frame file: eight or more digits and ".png".
bool isFrameFileName(const std::string& name);

// The folder and its frames/, open, every file of the recording made through them.
struct RecordingFolder {
  FolderFiles top;
  FolderFiles frames;
};

// Makes `dir` and dir/frames ready for a new recording. A folder that holds one (a frame file,
// audio.wav or keys.txt) is refused unless `replace`, which removes exactly those files first.
// Throws RecordingError (declared in recording.hpp) with one line for the user.
RecordingFolder prepareRecordingFolder(const std::filesystem::path& dir, bool replace);

}  // namespace zanfly::recording
