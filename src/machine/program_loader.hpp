// DOS's program loader as the process services use it: load and run a program file with a
// command tail and an environment, returning when it has ended. Implemented by the host, which
// starts a real child process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zanfly {

struct LoadRequest {
  std::string path;                          // the program file, as the environment names it
  std::vector<std::uint8_t> tail;            // count byte, the bytes it counts, carriage return
  std::span<const std::string> environment;  // entries "NAME=value"
};

struct LoadOutcome {
  bool started = false;
  // When the start failed: DOS's extended error code for it (2 file not found, 3 path not
  // found, 5 access denied, 8 not enough memory, 10 bad environment, 11 bad format ...).
  std::uint16_t platformError = 0;
  // A critical device error (0 to 15) reported while the program was being loaded.
  std::optional<std::uint8_t> deviceError;
};

class ProgramLoader {
 public:
  virtual ~ProgramLoader() = default;
  // Machine thread. Runs the program to its end (or fails to start it). While it runs the
  // program owns the keyboard and writes on the screen from the adapter's cursor on.
  virtual LoadOutcome loadAndRun(const LoadRequest& request) = 0;
  // The major DOS version the loader reports (3 and later give extended error codes).
  virtual std::uint8_t dosVersion() const { return 3; }
};

}  // namespace zanfly
