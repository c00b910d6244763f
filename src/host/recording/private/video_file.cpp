// The video file: the kind from the name, and the video module that writes it.
#include "host/recording/private/video_file.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/command_process/helper_files.hpp"
#include "host/recording/private/indexed_picture.hpp"

namespace zanfly::recording {
namespace {

constexpr const char* kModuleName = "zanfly-video.so";

// Where the module is looked for: beside the running program, where an installed program keeps
// its helpers, then, for a program inside the build tree, where the build put it (for the tests,
// whose programs live in folders of their own). An installed copy never loads the build's.
std::vector<std::filesystem::path> modulePlaces() {
  std::vector<std::filesystem::path> places = helperFilePlaces(kModuleName);
#ifdef ZANFLY_VIDEO_MODULE_BUILT_AT
  const std::filesystem::path built(ZANFLY_VIDEO_MODULE_BUILT_AT);
  const std::filesystem::path program_dir = places.front().parent_path();
  const auto relative = program_dir.lexically_relative(built.parent_path());
  if (!relative.empty() && *relative.begin() != "..") {
    places.push_back(built);
  }
#endif
  return places;
}

}  // namespace

// The loaded module: closed when the last video is done with it.
class VideoFile::Module {
 public:
  Module() {
    std::string reasons;
    for (const auto& place : modulePlaces()) {
      handle_ = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle_ != nullptr) {
        break;
      }
      const char* reason = ::dlerror();
      std::error_code error;
      if (std::filesystem::exists(place, error)) {
        reasons = reason != nullptr ? reason : place.string();
      }
    }
    if (handle_ == nullptr && reasons.empty()) {
      // Packaged, the module comes apart from the program, with FFmpeg's libraries.
      throw std::runtime_error(
          std::string("the video module ") + kModuleName + " is not installed (looked for it in " +
          modulePlaces().back().parent_path().string() + "; the package zanfly-video holds it)");
    }
    if (handle_ == nullptr) {
      throw std::runtime_error(std::string("cannot load the video module ") + kModuleName + " (" +
                               reasons + ")");
    }
    entry_ = reinterpret_cast<VideoModuleEntry>(::dlsym(handle_, kVideoModuleEntry));
    if (entry_ == nullptr) {
      ::dlclose(handle_);
      throw std::runtime_error(std::string("the video module ") + kModuleName +
                               " has no entry point");
    }
  }
  ~Module() { ::dlclose(handle_); }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  VideoModuleEntry entry() const { return entry_; }

 private:
  void* handle_ = nullptr;
  VideoModuleEntry entry_ = nullptr;
};

std::optional<VideoKind> videoKindOf(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (extension == ".mp4") {
    return VideoKind::Mp4;
  }
  if (extension == ".webm") {
    return VideoKind::Webm;
  }
  if (extension == ".gif") {
    return VideoKind::Gif;
  }
  return std::nullopt;
}

VideoFile::VideoFile(const std::filesystem::path& path, int scale, bool replace)
    : path_(path), replace_(replace) {
  const auto kind = videoKindOf(path);
  if (!kind) {
    throw std::runtime_error(path.string() + ": the name must end in .mp4, .webm or .gif");
  }
  kind_ = *kind;
  module_ = std::make_unique<Module>();
  name_ = path.filename().string();
  try {
    folder_.emplace(FolderFiles::open(path.parent_path(), false));
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(path.string() + ": cannot use its folder (" + error.what() + ")");
  }
  const EntryKind there = folder_->kindOf(name_);
  if (there == EntryKind::Folder) {
    throw std::runtime_error(path.string() + ": is a folder");
  }
  if (there != EntryKind::None && !replace) {
    throw std::runtime_error(path.string() + ": the file already exists (--force replaces it)");
  }
  removed_on_signal_.emplace();
  file_ = folder_->createTemporary(name_, TemporaryName::Unique, temporary_, &*removed_on_signal_);
  VideoOpenResult result;
  module_->entry()(VideoOpenRequest{path, *kind, scale, file_.get()}, result);
  if (!result.encoder) {
    removeTemporary();
    throw std::runtime_error(result.error);
  }
  encoder_ = std::move(result.encoder);
}

VideoFile::~VideoFile() {
  encoder_.reset();
  if (!placed_) {
    removeTemporary();
  }
}

void VideoFile::removeTemporary() {
  removed_on_signal_.reset();
  file_.reset();
  if (folder_ && !temporary_.empty()) {
    ::unlinkat(folder_->fd(), temporary_.c_str(), 0);
    temporary_.clear();
  }
}

void VideoFile::addPicture(MachineTime at, const IndexedImage& picture) {
  if (kind_ == VideoKind::Gif) {
    // The GIF encoder writes only the rectangle whose palette indices changed since the frame
    // before, so an index must name the same colour in every frame: all frames are numbered
    // in the CGA colours, under the one palette of the whole file.
    encoder_->addPicture(at, cgaNumbered(picture));
    return;
  }
  encoder_->addPicture(at, picture);
}
void VideoFile::advanceTo(MachineTime at) {
  encoder_->advanceTo(at);
}
void VideoFile::addSamples(std::span<const std::int16_t> samples) {
  encoder_->addSamples(samples);
}
void VideoFile::finish(MachineTime end) {
  if (placed_) {
    return;
  }
  encoder_->finish(end);
  if (::close(file_.release()) != 0) {
    throw std::runtime_error("cannot write " + path_.string() + ": " + std::strerror(errno));
  }
  folder_->rename(temporary_, name_, replace_);
  placed_ = true;
  removed_on_signal_.reset();
}
std::uint64_t VideoFile::framesWritten() const {
  return encoder_->framesWritten();
}
const std::filesystem::path& VideoFile::path() const {
  return path_;
}

}  // namespace zanfly::recording
