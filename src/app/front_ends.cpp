// Choosing the front end and the DOS layer.
#include "app/front_ends.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "host/command_process/helper_files.hpp"
#include "host/headless/headless_front_end.hpp"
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

std::unique_ptr<FrontEnd> makeFrontEnd(DisplayKind kind, const Options& options,
                                       const Recording* recording) {
  switch (kind) {
    case DisplayKind::Web: break;  // no front end: the page runs in a browser
    case DisplayKind::Headless: {
      HeadlessOptions headless;
      headless.progress = options.fast && isatty(STDERR_FILENO) != 0;
      if (recording != nullptr) {
        headless.frames_written = [recording] { return recording->framesWritten(); };
      }
      return makeHeadlessFrontEnd(std::move(headless));
    }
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

std::vector<std::filesystem::path> bundledInterpreterPlaces() {
  return helperFilePlaces("zanfly-command");
}

std::string bundledInterpreterPath() {
  const auto places = bundledInterpreterPlaces();
  for (const auto& place : places) {
    std::error_code error;
    if (std::filesystem::exists(place, error)) {
      return place.string();
    }
  }
  return places.back().string();  // where an installed zanfly keeps it
}

DosSetup makeDosSetup(const Options& options, std::span<const std::string> host_environment,
                      CgaAdapter& adapter, KeyboardBuffer& keyboard, MachineClock& clock,
                      RunHints& hints) {
  DosSetup setup;
  setup.environment.assign(host_environment.begin(), host_environment.end());
  std::string bundled;
  if (!findInterpreterPath(setup.environment)) {
    // As DOS sets it at boot: the interpreter it started from.
    bundled = bundledInterpreterPath();
    setup.environment.push_back("COMSPEC=" + bundled);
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
  setup.loader->setOnStartFailed([&hints, bundled](const std::string& path, int error_number) {
    hints.add(!bundled.empty() && path == bundled && error_number == ENOENT
                  ? missingInterpreterHint(bundledInterpreterPlaces())
                  : interpreterNotStartedHint(path, error_number));
  });
  return setup;
}

}  // namespace zanfly
