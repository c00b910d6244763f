// Ending a private tmux server that a test started (tmux -L NAME): the server goes, and so does
// the socket file it leaves behind.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "support/shell_run.hpp"

namespace zanfly::testing {

// `tmux` is the command that reaches the server, such as "tmux -L zanfly-test-123".
inline void killTmuxServer(const std::string& tmux) {
  std::string socket_path =
      runShell(tmux + " display-message -p '#{socket_path}' 2>/dev/null").output;
  runShell(tmux + " kill-server 2>/dev/null");
  socket_path = socket_path.substr(0, socket_path.find('\n'));
  if (!socket_path.empty()) {
    std::error_code ignored;
    std::filesystem::remove(socket_path, ignored);
  }
}

}  // namespace zanfly::testing
