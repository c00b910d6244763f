// Preparing the recording folder.
#include "host/recording/private/recording_folder.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "host/recording/recording.hpp"

namespace zanfly::recording {
namespace {

std::string quoted(const std::filesystem::path& path) {
  return "\"" + path.string() + "\"";
}

// The recording's own files now in `dir`.
std::vector<std::filesystem::path> recordingFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const char* name : {kAudioFile, kKeysFile}) {
    if (std::filesystem::is_regular_file(dir / name, error)) {
      files.push_back(dir / name);
    }
  }
  const auto frames = dir / kFramesFolder;
  if (std::filesystem::is_directory(frames, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(frames, error)) {
      std::string name = entry.path().filename().string();
      if (name.ends_with(".part")) {
        name.resize(name.size() - 5);  // a frame a stopped run was writing
      }
      if (entry.is_regular_file(error) && isFrameFileName(name)) {
        files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

bool isFrameFileName(const std::string& name) {
  constexpr std::string_view kExtension = ".png";
  if (name.size() < 8 + kExtension.size() || !name.ends_with(kExtension)) {
    return false;
  }
  return std::all_of(name.begin(), name.end() - static_cast<std::ptrdiff_t>(kExtension.size()),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

void prepareRecordingFolder(const std::filesystem::path& dir, bool replace) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error || !std::filesystem::is_directory(dir)) {
    throw RecordingError("--record " + quoted(dir) + ": cannot make the folder (" +
                         (error ? error.message() : std::string("not a folder")) + ")");
  }
  const auto files = recordingFiles(dir);
  if (!files.empty() && !replace) {
    throw RecordingError("--record " + quoted(dir) +
                         ": the folder already holds a recording (--force replaces it)");
  }
  for (const auto& file : files) {
    if (!std::filesystem::remove(file, error) && error) {
      throw RecordingError("--record " + quoted(dir) + ": cannot remove " + quoted(file) + " (" +
                           error.message() + ")");
    }
  }
  std::filesystem::create_directories(dir / kFramesFolder, error);
  if (error || ::access((dir / kFramesFolder).c_str(), W_OK) != 0) {
    throw RecordingError("--record " + quoted(dir) + ": cannot write into the folder (" +
                         (error ? error.message() : std::string("permission denied")) + ")");
  }
}

}  // namespace zanfly::recording
