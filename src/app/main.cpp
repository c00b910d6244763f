// zanfly's entry point: options, then the launcher.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/launcher.hpp"
#include "app/options.hpp"
#include "host/command_process/helper_files.hpp"
#include "host/command_process/web_page_opener.hpp"
#include "host/messages/user_messages.hpp"

extern char** environ;

namespace {

// One line on standard error; what it echoes from outside is shown with its control bytes
// escaped.
void printError(const char* message) {
  zanfly::printMessage(message);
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
  if (options.display == zanfly::DisplayKind::Web) {
    const auto places = zanfly::webPagePlaces();
    const auto page = zanfly::firstExisting(places);
    if (page.empty()) {
      std::string looked;
      for (const auto& place : places) {
        looked += (looked.empty() ? "" : " and ") + place.string();
      }
      printError(("--display web: the web page is not installed (looked for " + looked +
                  "; scripts/build-web builds it, ./run --display web builds and serves it)")
                     .c_str());
      return 2;
    }
    zanfly::openWebPage(page, stdout);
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
