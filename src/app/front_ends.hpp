// The host parts that depend on what has been built in: the front ends and the DOS layer.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/run_hints.hpp"
#include "host/command_process/child_program_loader.hpp"
#include "host/front_end.hpp"
#include "host/recording/recording.hpp"
#include "machine/dos_drives.hpp"

namespace zanfly {

// Throws OptionError when the front end for `kind` plainly cannot start here (a terminal front
// end without a terminal), before anything else is opened.
void checkFrontEnd(DisplayKind kind);

// The front end for `kind`; the headless one shows `recording`'s progress (may be null) on a
// terminal under virtual time. Throws OptionError when the kind cannot be had here.
std::unique_ptr<FrontEnd> makeFrontEnd(DisplayKind kind, const Options& options,
                                       const Recording* recording);

// Where zanfly looks for its bundled interpreter, zanfly-command: beside its own program file,
// then in the directory that an installation keeps it in, relative to that.
std::vector<std::filesystem::path> bundledInterpreterPlaces();
// The first of those places that holds a file; the installed place when none does.
std::string bundledInterpreterPath();

// DOS for the run: the environment (the host's, with a COMSPEC entry naming the bundled
// interpreter when the host has none), the drive table and the program loader.
struct DosSetup {
  std::vector<std::string> environment;
  std::unique_ptr<DriveTable> drives;
  std::unique_ptr<ChildProgramLoader> loader;
};
// A program file that cannot be started gives `hints` a line saying why. Throws OptionError for
// a --drive that names no directory.
DosSetup makeDosSetup(const Options& options, std::span<const std::string> host_environment,
                      CgaAdapter& adapter, KeyboardBuffer& keyboard, MachineClock& clock,
                      RunHints& hints);

}  // namespace zanfly
