// The front ends zanfly.exe does not have yet: the console's and the window's. Asked for, each
// refuses in plain words that name the one it has (headless, with --record to keep the run).
#include <io.h>
#include <stdio.h>

#include "host/terminal/terminal_front_end.hpp"
#include "host/window/window_front_end.hpp"

namespace zanfly {

bool terminalFrontEndAvailable() {
  return ::_isatty(_fileno(stdin)) != 0 && ::_isatty(_fileno(stdout)) != 0;
}

std::string terminalFrontEndRefusal() {
  return "zanfly.exe has no console display yet: use --display headless (with --record DIR to "
         "keep what it shows)";
}

std::unique_ptr<FrontEnd> makeTerminalFrontEnd(TerminalPixels, std::optional<TerminalSymbols>) {
  throw std::runtime_error(terminalFrontEndRefusal());
}

std::unique_ptr<FrontEnd> makeWindowFrontEnd(const WindowOptions&) {
  throw WindowUnavailable(
      "zanfly.exe has no window yet: use --display headless (with --record DIR to keep what it "
      "shows)");
}

}  // namespace zanfly
