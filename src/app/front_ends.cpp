// Choosing the front end and the DOS layer.
#include "app/front_ends.hpp"

namespace zanfly {

std::unique_ptr<FrontEnd> makeFrontEnd(DisplayKind kind, const Options&) {
  switch (kind) {
    case DisplayKind::Headless: return nullptr;
    case DisplayKind::Terminal:
      throw OptionError(
          "the terminal front end is not part of this build yet: use --display headless");
    case DisplayKind::Window:
      throw OptionError(
          "the window front end is not part of this build yet: use --display headless");
  }
  return nullptr;
}

DosSetup makeDosSetup(const Options&, std::span<const std::string> host_environment) {
  DosSetup setup;
  setup.environment.assign(host_environment.begin(), host_environment.end());
  return setup;
}

}  // namespace zanfly
