// Hints on standard error: one line each for what went wrong in a run that the emulated screen
// cannot tell (the screen stays as the program shows it). They are gathered while the front
// end holds the terminal and printed once it has given the terminal back.
#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace zanfly {

// The bundled interpreter is in none of the places zanfly looks for it.
std::string missingInterpreterHint(const std::vector<std::filesystem::path>& places);
// The interpreter that COMSPEC names could not be started; `error_number` is the host's reason.
std::string interpreterNotStartedHint(const std::string& path, int error_number);

class RunHints {
 public:
  // Any thread. A hint given twice is kept once.
  void add(std::string line);
  // Writes each hint as "zanfly: ..." on its own line.
  void print() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace zanfly
