// The headless front end: shows nothing while the program runs and takes no input (a run stopped
// from outside ends through the launcher's stop signals, like any other). On a terminal it can
// show the progress of a long run on standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/front_end.hpp"

namespace zanfly {

struct HeadlessOptions {
  // Show machine time done (and frames written) on standard error while the run lasts, erased
  // at its end. The launcher asks for it when standard error is a terminal and time is virtual.
  bool progress = false;
  // Frames written so far, for the progress line; may be empty.
  std::function<std::uint64_t()> frames_written;
};

std::unique_ptr<FrontEnd> makeHeadlessFrontEnd(HeadlessOptions options);

}  // namespace zanfly
