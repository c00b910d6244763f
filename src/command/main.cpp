// zanfly-command: the DOS command interpreter that zanfly starts through COMSPEC.
//   zanfly-command /C command text   runs one command ("/c" too; the text may come in pieces)
//   zanfly-command                   prompts ("C:\>") and runs lines from standard input until
//                                    EXIT or end of input
// DOS's drive table arrives on descriptor 3 and goes back there at the end (host/dos_link);
// without it the interpreter runs on its own: C: is "/" and its current directory is the host's
// working directory. Output is code page 437 with CR LF line ends on standard output, and
// nothing else is ever written. The exit status is always 0.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command/host_dir.hpp"
#include "command/interpreter.hpp"
#include "host/dos_link.hpp"

namespace zanfly {
namespace {

// The command text after "/C" (either case, with or without a space after it), the words
// after it joined by spaces; empty when there is no "/C" and the interpreter is to prompt.
std::optional<std::string> commandText(const std::vector<std::string_view>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].size() < 2 || args[i][0] != '/' || (args[i][1] != 'C' && args[i][1] != 'c')) {
      continue;
    }
    std::string text(args[i].substr(2));
    for (std::size_t k = i + 1; k < args.size(); ++k) {
      if (!text.empty()) {
        text += ' ';
      }
      text += args[k];
    }
    return text;
  }
  return std::nullopt;
}

DriveTable standaloneTable() {
  DriveTable table;
  std::array<char, 4096> cwd{};
  if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
    std::optional<std::string> root = canonicalHostPath(table.mapping('C')->host_root);
    if (root) {
      table.mapDrive('C', *root);
      table.setCurrentDirectory('C', table.dosDirectoryOf('C', cwd.data()));
    }
  }
  return table;
}

void writeOut(CommandInterpreter& interpreter) {
  // A closed screen loses the output, never the drive table: the write errors are ignored.
  writeAllToFd(STDOUT_FILENO, interpreter.takeOutput());
}

std::optional<std::string> readLine(std::string& pending) {
  while (true) {
    std::size_t end = pending.find('\n');
    if (end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    std::array<char, 512> buffer{};
    ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      if (pending.empty()) {
        return std::nullopt;
      }
      return std::exchange(pending, {});
    }
    pending.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

void runInteractive(CommandInterpreter& interpreter) {
  // A terminal echoes what is typed; from anything else the line is echoed as DOS echoes keys.
  const bool echo = ::isatty(STDIN_FILENO) == 0;
  std::string pending;
  while (true) {
    writeAllToFd(STDOUT_FILENO, interpreter.prompt());
    std::optional<std::string> line = readLine(pending);
    if (!line) {
      writeAllToFd(STDOUT_FILENO, "\r\n");
      return;
    }
    if (echo) {
      writeAllToFd(STDOUT_FILENO, line->substr(0, line->find('\r')) + "\r\n");
    }
    bool go_on = interpreter.runLine(*line);
    writeOut(interpreter);
    if (!go_on) {
      return;
    }
    writeAllToFd(STDOUT_FILENO, "\r\n");
  }
}

int run(const std::vector<std::string_view>& args) {
  // Output to a closed screen must fail as an error, not end the program before the table
  // goes back.
  ::signal(SIGPIPE, SIG_IGN);
  std::optional<DriveTable> linked = readChildDriveTable();
  CommandInterpreter interpreter(linked ? *linked : standaloneTable());
  if (std::optional<std::string> text = commandText(args)) {
    interpreter.runLine(*text);
    writeOut(interpreter);
  } else {
    runInteractive(interpreter);
  }
  if (linked) {
    writeChildDriveTable(interpreter.table());
  }
  return 0;
}

}  // namespace
}  // namespace zanfly

int main(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  return zanfly::run(args);
}
