// How long choosing DOS names and listing a directory take for many names that collide in 8.3
// form (a folder of camera photos: IMG_2024100000.jpg ...) and for as many that do not.
// Prints its figures; run build/bench/zanfly_bench_dir_names [COUNT] (default 50000).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command/dos_names.hpp"
#include "command/interpreter.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> names(int count, bool colliding) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(colliding ? "IMG_2024" + std::to_string(100000 + i) + ".jpg"
                            : "F" + std::to_string(1000000 + i).substr(1) + ".TXT");
  }
  return out;
}

void chooseNames(int count, bool colliding) {
  const std::vector<std::string> host_names = names(count, colliding);
  const auto start = Clock::now();
  const std::vector<zanfly::ShortName> chosen = zanfly::assignShortNames(host_names);
  std::printf("choosing %d %s names: %.3f s (last %s)\n", count,
              colliding ? "colliding" : "distinct", secondsSince(start),
              chosen.back().text().c_str());
}

void listDirectory(int count) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("zanfly-bench-dir-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const std::string& name : names(count, true)) {
    std::ofstream(dir / name);
  }
  zanfly::DriveTable table;
  table.mapDrive('C', dir.string());
  zanfly::CommandInterpreter interpreter(table);
  const auto start = Clock::now();
  interpreter.runLine("dir");
  const std::size_t bytes = interpreter.takeOutput().size();
  std::printf("dir of %d colliding names: %.3f s (%zu bytes of listing)\n", count,
              secondsSince(start), bytes);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
  chooseNames(count, false);
  chooseNames(count, true);
  listDirectory(count);
  return 0;
}
