// Running a command line through the shell for the tests that start the real programs: its
// exit status and everything it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zanfly::testing {

struct ShellRun {
  int status = -1;     // the exit status, or -1 when it did not exit normally
  std::string output;  // what it printed; the caller routes standard error as it likes
};

inline ShellRun runShell(const std::string& command) {
  ShellRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    run.output.append(buffer, n);
  }
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace zanfly::testing
