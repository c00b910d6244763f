// Preparing the recording folder.
#include "host/recording/private/recording_folder.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/recording/recording.hpp"

namespace zanfly::recording {
namespace {

std::string quoted(const std::filesystem::path& path) {
  return "\"" + path.string() + "\"";
}

[[noreturn]] void refuse(const std::filesystem::path& dir, const std::string& why) {
  throw RecordingError("--record " + quoted(dir) + ": " + why);
}

// A frame, or a frame a stopped run was writing.
bool isFrameOrPartName(std::string name) {
  if (name.ends_with(".part")) {
    name.resize(name.size() - 5);
  }
  return isFrameFileName(name);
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

RecordingFolder prepareRecordingFolder(const std::filesystem::path& dir, bool replace) {
  std::optional<FolderFiles> top;
  try {
    top.emplace(FolderFiles::open(dir, true));
  } catch (const std::runtime_error& error) {
    refuse(dir, std::string("cannot make the folder (") + error.what() + ")");
  }
  // Every name of the recording's own is a regular file or nothing; frames/ a folder or
  // nothing. A link at any of them is refused, with --force too: it leads out of the folder.
  for (const char* name : {kAudioFile, kKeysFile}) {
    if (top->kindOf(name) != EntryKind::None && top->kindOf(name) != EntryKind::RegularFile) {
      refuse(dir, quoted(top->pathOf(name)) +
                      " is not a regular file (a link or a folder), which a recording never "
                      "writes through or replaces");
    }
  }
  std::optional<FolderFiles> frames;
  try {
    frames.emplace(top->folder(kFramesFolder, true));
  } catch (const std::runtime_error& error) {
    refuse(dir, std::string("cannot use frames/: ") + error.what());
  }
  std::vector<std::string> own_top;
  for (const char* name : {kAudioFile, kKeysFile}) {
    if (top->kindOf(name) == EntryKind::RegularFile) {
      own_top.emplace_back(name);
    }
  }
  std::vector<std::string> own_frames;
  for (const std::string& name : frames->names()) {
    if (isFrameOrPartName(name) && frames->kindOf(name) == EntryKind::RegularFile) {
      own_frames.push_back(name);
    }
  }
  if ((!own_top.empty() || !own_frames.empty()) && !replace) {
    refuse(dir, "the folder already holds a recording (--force replaces it)");
  }
  try {
    for (const auto& name : own_top) {
      top->removeFile(name);
    }
    for (const auto& name : own_frames) {
      frames->removeFile(name);
    }
  } catch (const std::runtime_error& error) {
    refuse(dir, error.what());
  }
  if (::faccessat(frames->fd(), ".", W_OK, 0) != 0 || ::faccessat(top->fd(), ".", W_OK, 0) != 0) {
    refuse(dir, "cannot write into the folder (permission denied)");
  }
  return RecordingFolder{std::move(*top), std::move(*frames)};
}

}  // namespace zanfly::recording
