// keys.txt as it goes: the file is made (empty) when the recording starts, so that a run ended
// by any means, before any key too, leaves one; each key then adds one line ("0.700075932:a"),
// written in one append, so that the file grows with the keys and never holds a half line.
#pragma once

#include <filesystem>
#include <string_view>

#include "host/recording/private/folder_files.hpp"

namespace zanfly::recording {

class KeyLog {
 public:
  // Keeps `file`, new and empty (made by the recording's folder, never through a link), open
  // for appending; `path` names it in messages.
  KeyLog(UniqueFd file, std::filesystem::path path);
  KeyLog(const KeyLog&) = delete;
  KeyLog& operator=(const KeyLog&) = delete;

  // Appends `item` and a line end. Throws std::runtime_error naming the path and the reason (a
  // full disk); what was written before stays.
  void append(std::string_view item);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  UniqueFd fd_;
};

}  // namespace zanfly::recording
