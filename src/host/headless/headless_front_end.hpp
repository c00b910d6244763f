// The headless front end: shows nothing while the program runs, takes no input, and turns the
// signals that ask a process to end (SIGINT, SIGTERM, SIGHUP) into a stop request, so that a
// run stopped from outside still ends through the launcher's one path (a recording finished up
// to that moment). On a terminal it can show the progress of a long run on standard error.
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

// One at a time: the signal handlers live in one fixed place. They are installed on attach()
// and the previous ones put back when the front end goes.
std::unique_ptr<FrontEnd> makeHeadlessFrontEnd(HeadlessOptions options);

}  // namespace zanfly
