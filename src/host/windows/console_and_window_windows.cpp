// The front ends zanfly.exe offers behind the shared ports: the console's (a Windows console
// through its virtual-terminal mode) and the window's (Win32, StretchDIBits).
#include <io.h>
#include <stdio.h>

#include "host/terminal/terminal_front_end.hpp"
#include "host/window/window_front_end.hpp"
#include "host/windows/private/console_front_end.hpp"
#include "host/windows/private/wide_text.hpp"
#include "host/windows/private/win32_window_front_end.hpp"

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

bool graphicalDisplayAvailable() {
  return true;
}

std::unique_ptr<FrontEnd> makeWindowFrontEnd(const WindowOptions& options) {
  return makeWin32WindowFrontEnd(options);
}

}  // namespace zanfly
