// The hints' wording, and gathering them during a run.
#include "app/run_hints.hpp"

#include "host/messages/user_messages.hpp"

#include <algorithm>
#include <cstring>

namespace zanfly {

std::string missingInterpreterHint(const std::vector<std::filesystem::path>& places) {
  std::string looked;
  for (const auto& place : places) {
    looked += (looked.empty() ? "" : " and ") + place.string();
  }
  return "the bundled command interpreter zanfly-command is missing (looked for " + looked +
         "): build or install it with zanfly, or name an interpreter in COMSPEC";
}

std::string interpreterNotStartedHint(const std::string& path, int error_number) {
  return "the command interpreter " + path +
         " (named by COMSPEC) could not be started: " + std::strerror(error_number);
}

void RunHints::add(std::string line) {
  std::lock_guard lock(mutex_);
  if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) {
    lines_.push_back(std::move(line));
  }
}

void RunHints::print() const {
  std::lock_guard lock(mutex_);
  for (const std::string& line : lines_) {
    printMessage(line);
  }
}

}  // namespace zanfly
