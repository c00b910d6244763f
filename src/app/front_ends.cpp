// Choosing the front end and the DOS layer.
#include "app/front_ends.hpp"

#include <filesystem>

#include "host/terminal/terminal_front_end.hpp"
#include "host/window/window_front_end.hpp"
#include "process/command_execution.hpp"

namespace zanfly {

void checkFrontEnd(DisplayKind kind) {
  if (kind == DisplayKind::Terminal && !terminalFrontEndAvailable()) {
    throw OptionError(
        "--display terminal: standard input and output must both be a terminal (use --display "
        "window or headless)");
  }
  if (kind == DisplayKind::Terminal) {
    if (const std::string refusal = terminalFrontEndRefusal(); !refusal.empty()) {
      throw OptionError(refusal);
    }
  }
}

std::unique_ptr<FrontEnd> makeFrontEnd(DisplayKind kind, const Options& options) {
  switch (kind) {
    case DisplayKind::Headless: return nullptr;
    case DisplayKind::Terminal: {
      try {
        return makeTerminalFrontEnd(options.pixels, options.symbols);
      } catch (const std::runtime_error& error) {
        throw OptionError(std::string("--display terminal: ") + error.what());
      }
    }
    case DisplayKind::Window: {
      WindowOptions window;
      window.scale = options.scale.value_or(0);
      window.fullscreen = options.fullscreen;
      try {
        return makeWindowFrontEnd(window);
      } catch (const WindowUnavailable& error) {
        throw OptionError(std::string("--display window: ") + error.what());
      }
    }
  }
  return nullptr;
}

std::string bundledInterpreterPath() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return "zanfly-command";
  }
  return (self.parent_path() / "zanfly-command").string();
}

DosSetup makeDosSetup(const Options& options, std::span<const std::string> host_environment,
                      CgaAdapter& adapter, KeyboardBuffer& keyboard, MachineClock& clock) {
  DosSetup setup;
  setup.environment.assign(host_environment.begin(), host_environment.end());
  if (!findInterpreterPath(setup.environment)) {
    // As DOS sets it at boot: the interpreter it started from.
    setup.environment.push_back("COMSPEC=" + bundledInterpreterPath());
  }

  setup.drives = std::make_unique<DriveTable>();
  for (const auto& [letter, dir] : options.drives) {
    std::error_code error;
    const auto absolute = std::filesystem::canonical(dir, error);
    if (error || !std::filesystem::is_directory(absolute) ||
        !setup.drives->mapDrive(letter, absolute.string())) {
      throw OptionError("--drive " + std::string(1, letter) + "=" + dir.string() +
                        ": not a directory");
    }
  }
  std::error_code error;
  const auto working = std::filesystem::current_path(error);
  const char current = setup.drives->currentDrive();
  if (!error) {
    setup.drives->setCurrentDirectory(
        current, setup.drives->dosDirectoryOf(current, normaliseHostPath(working.string())));
  }
  setup.loader = std::make_unique<ChildProgramLoader>(*setup.drives, adapter, keyboard, clock);
  return setup;
}

}  // namespace zanfly
