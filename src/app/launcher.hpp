// The launcher: builds the emulated machine and the host parts that the options ask for, runs
// the program on the machine thread while the front end runs on this one, and ends with the
// program's exit status.
#pragma once

#include <span>
#include <string>

#include "app/options.hpp"

namespace zanfly {

// `environment` is the host's environment, entries "NAME=value". Returns the exit status.
int runLauncher(const Options& options, std::span<const std::string> environment);

}  // namespace zanfly
