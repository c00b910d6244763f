// zanfly's entry point: options, then the launcher.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/launcher.hpp"
#include "app/options.hpp"
#include "encoding/printable_text.hpp"

extern char** environ;

namespace {

// One line on standard error; what it echoes from outside is shown with its control bytes
// escaped.
void printError(const char* message) {
  std::fprintf(stderr, "zanfly: %s\n", zanfly::printableText(message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zanfly::Options options;
  try {
    options = zanfly::parseOptions(args);
  } catch (const zanfly::OptionError& error) {
    printError(error.what());
    return 2;
  }
  if (options.help) {
    std::fputs(zanfly::usageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(zanfly::versionText().c_str(), stdout);
    return 0;
  }
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  try {
    return zanfly::runLauncher(options, environment);
  } catch (const zanfly::OptionError& error) {
    printError(error.what());
    return 2;
  } catch (const std::exception& error) {
    printError(error.what());
    return 1;
  }
}
