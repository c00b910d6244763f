// zanfly-command: the DOS command interpreter that zanfly starts through COMSPEC.
//   zanfly-command /C command text   runs one command ("/c" too; the text may come in pieces)
//   zanfly-command                   prompts ("C:\>") and runs lines from standard input until
//                                    EXIT or end of input
// DOS's drive table arrives on descriptor 3 and goes back there at the end (dos_link/dos_link);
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
#include "dos_link/dos_link.hpp"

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

// Lines from standard input as DOS's buffered input takes them: a line ends at CR, LF or CR LF
// (keys arrive with Enter as CR), backspace takes back the last byte, and when `echo` is set
// each byte is echoed as it is taken, as DOS echoes keys (a terminal echoes them itself).
class LineReader {
 public:
  explicit LineReader(bool echo) : echo_(echo) {}

  // The next line, without its end; empty at the end of input with nothing typed.
  std::optional<std::string> next() {
    std::string line;
    while (true) {
      if (pos_ == pending_.size() && !fill()) {
        if (line.empty()) {
          return std::nullopt;
        }
        echo("\r\n");
        return line;
      }
      char byte = pending_[pos_++];
      if (std::exchange(after_cr_, false) && byte == '\n') {
        continue;
      }
      if (byte == '\r' || byte == '\n') {
        after_cr_ = byte == '\r';
        echo("\r\n");
        return line;
      }
      if (byte == '\b') {
        if (!line.empty()) {
          line.pop_back();
          echo("\b \b");
        }
      } else if (static_cast<unsigned char>(byte) >= 0x20) {
        line += byte;
        echo(std::string_view(&byte, 1));
      }
    }
  }

 private:
  bool fill() {
    std::array<char, 512> buffer{};
    while (true) {
      ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return false;
      }
      pending_.assign(buffer.data(), static_cast<std::size_t>(got));
      pos_ = 0;
      return true;
    }
  }

  void echo(std::string_view bytes) const {
    if (echo_) {
      writeAllToFd(STDOUT_FILENO, bytes);
    }
  }

  bool echo_ = false;
  bool after_cr_ = false;
  std::string pending_;
  std::size_t pos_ = 0;
};

void runInteractive(CommandInterpreter& interpreter) {
  LineReader reader(::isatty(STDIN_FILENO) == 0);
  while (true) {
    writeAllToFd(STDOUT_FILENO, interpreter.prompt());
    std::optional<std::string> line = reader.next();
    if (!line) {
      writeAllToFd(STDOUT_FILENO, "\r\n");
      return;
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
