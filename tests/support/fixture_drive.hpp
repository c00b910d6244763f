// The drive the whole-program tests list: a fresh directory holding README.TXT (12 bytes),
// data.bin (1234 bytes) and sub/ with note.txt (3 bytes), every one modified 2024-03-05
// 14:07 UTC, removed again at the end; and the listing that "dir" gives of its root (in the
// zone UTC0), down to the file count and size, before the line of bytes free.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zanfly::testing {

class FixtureDrive {
 public:
  static constexpr std::time_t kModified_s = 1709647620;

  // Makes the tree at `root`, removing whatever was there.
  explicit FixtureDrive(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    std::ofstream(root / "README.TXT") << "hello world\n";
    std::ofstream(root / "data.bin") << std::string(1234, 'x');
    std::ofstream(root / "sub" / "note.txt") << "abc";
    for (const char* name : {"README.TXT", "data.bin", "sub/note.txt", "sub"}) {
      const timespec times[2] = {{kModified_s, 0}, {kModified_s, 0}};
      if (::utimensat(AT_FDCWD, (root / name).c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot set the time of " + (root / name).string());
      }
    }
    root_ = fs::canonical(root);
  }
  ~FixtureDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FixtureDrive(const FixtureDrive&) = delete;
  FixtureDrive& operator=(const FixtureDrive&) = delete;

  // The tree's root, canonical.
  const std::filesystem::path& root() const { return root_; }

  // What "dir" prints of the root as drive C:, a line each, up to the bytes free.
  static std::vector<std::string> rootListing() {
    return {
        " Volume in drive C has no label",
        " Directory of C:\\",
        "",
        "DATA     BIN      1234 03-05-24   2:07p",
        "README   TXT        12 03-05-24   2:07p",
        "SUB          <DIR>     03-05-24   2:07p",
        "  2 File(s)  1246 bytes",
    };
  }

 private:
  std::filesystem::path root_;
};

}  // namespace zanfly::testing
