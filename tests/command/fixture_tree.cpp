// The interpreter tests' directory tree: made with fixed contents and times, removed at the end.
#include "fixture_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace zanfly {
namespace {

void writeFile(const std::filesystem::path& path, std::size_t size_bytes) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(size_bytes, 'x');
}

void setTime(const std::filesystem::path& path) {
  const timespec times[2] = {{FixtureTree::kModified_s, 0}, {FixtureTree::kModified_s, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("cannot set the time of " + path.string());
  }
}

}  // namespace

FixtureTree::FixtureTree() {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "zanfly-command-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  root_ = fs::canonical(name.data()).string();
  const fs::path root(root_);
  writeFile(root / "Long File Name.text", 1000);
  writeFile(root / "README.TXT", 12);
  writeFile(root / "caf\xc3\xa9.txt", 5);
  writeFile(root / "\xe6\x97\xa5\xe6\x9c\xac.txt", 7);
  fs::create_directories(root / "work" / "main");
  fs::create_directory(root / "Projects 2024");
  writeFile(root / "work" / "notes.md", 3);
  fs::create_directory_symlink("work", root / "inside");
  fs::create_directory_symlink("/", root / "outside");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    setTime(entry.path());
  }
  setTime(root);
}

FixtureTree::~FixtureTree() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace zanfly
