// The process's environment, from environ.
#include "host/command_process/host_environment.hpp"

extern char** environ;

namespace zanfly {

std::vector<std::string> hostEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  return environment;
}

}  // namespace zanfly
