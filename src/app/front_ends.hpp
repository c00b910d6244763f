// The host parts that depend on what has been built in: the front ends and the DOS layer.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "host/front_end.hpp"
#include "machine/program_loader.hpp"

namespace zanfly {

// The front end for `kind`; null for the headless display, which shows nothing while it runs.
// Throws OptionError when the kind cannot be had here.
std::unique_ptr<FrontEnd> makeFrontEnd(DisplayKind kind, const Options& options);

// DOS's environment and program loader for the run.
struct DosSetup {
  std::vector<std::string> environment;
  std::unique_ptr<ProgramLoader> loader;
};
DosSetup makeDosSetup(const Options& options, std::span<const std::string> host_environment);

}  // namespace zanfly
