// The front ends zanfly.exe offers behind the shared ports: the console's (a Windows console
// through its virtual-terminal mode). The window is not in zanfly.exe yet: asked for, it refuses
// in plain words that name the displays it has.
#include <io.h>
#include <stdio.h>

#include "host/terminal/terminal_front_end.hpp"
#include "host/window/window_front_end.hpp"
#include "host/windows/private/console_front_end.hpp"
#include "host/windows/private/wide_text.hpp"

namespace zanfly {

bool terminalFrontEndAvailable() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
         ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::string terminalFrontEndRefusal() {
  return {};
}

std::unique_ptr<FrontEnd> makeTerminalFrontEnd(TerminalPixels,
                                               std::optional<TerminalSymbols> symbols) {
  return makeConsoleFrontEnd(symbols);
}

std::unique_ptr<FrontEnd> makeWindowFrontEnd(const WindowOptions&) {
  throw WindowUnavailable(
      "zanfly.exe has no window yet: use --display terminal in a console, or --display headless "
      "(with --record DIR to keep what it shows)");
}

}  // namespace zanfly
