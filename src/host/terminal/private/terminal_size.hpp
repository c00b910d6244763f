// The size of the terminal in character cells, as the tty reports it and the canvas lays out
// for.
#pragma once

namespace zanfly {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

}  // namespace zanfly
