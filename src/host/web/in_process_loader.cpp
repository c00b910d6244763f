// Starting the bundled interpreter in-process, and the failures of a start.
#include "host/web/in_process_loader.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <span>

#include "command/interpreter.hpp"
#include "host/command_process/start_errors.hpp"
#include "machine/console_output.hpp"
#include "machine/dos_errors.hpp"

namespace zanfly {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;

// The interpreter's output at the console's pace; it goes on once the output has had its time.
void show(CgaAdapter& adapter, MachineClock& clock, std::string_view bytes) {
  ConsoleOutput console(adapter, clock);
  console.write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  console.finish();
}

std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

}  // namespace

std::string InProcessLoader::readLine() {
  std::string line;
  for (;;) {
    clock_.waitFor([this] { return keyboard_.hasKey(); }, kForever);
    const std::optional<PcKey> key = keyboard_.take();
    if (!key || key->character == 0) {
      continue;  // extended keys type nothing at the prompt
    }
    if (key->character == kEnter) {
      show(adapter_, clock_, "\r\n");
      return line;
    }
    if (key->character == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        show(adapter_, clock_, "\b \b");
      }
    } else if (key->character >= 0x20) {
      line += static_cast<char>(key->character);
      show(adapter_, clock_, std::string_view(line).substr(line.size() - 1));
    }
  }
}

LoadOutcome InProcessLoader::loadAndRun(const LoadRequest& request) {
  LoadOutcome outcome;
  const std::optional<DosPath> file = drives_.resolve(request.path);
  if (!file || file->parts.empty()) {
    outcome.platformError = file ? kDosAccessDenied : kDosInvalidDrive;
    return outcome;
  }
  // DOS looks the file up on the drive; the interpreter's own code does the same for its paths.
  DosPath folder = *file;
  folder.parts.pop_back();
  struct stat info {};
  const std::string host_path = drives_.hostPath(*file);
  if (::stat(host_path.c_str(), &info) != 0) {
    struct stat folder_info {};
    const std::string folder_path = drives_.hostPath(folder);
    outcome.platformError = dosErrorOfStartErrno(
        errno, ::stat(folder_path.c_str(), &folder_info) == 0 && S_ISDIR(folder_info.st_mode));
    return outcome;
  }
  if (S_ISDIR(info.st_mode)) {
    outcome.platformError = kDosAccessDenied;  // a directory cannot be run
    return outcome;
  }
  const std::optional<DosPath> interpreter = drives_.resolve(interpreter_path_);
  if (!interpreter || upperCase(drives_.hostPath(*interpreter)) != upperCase(host_path)) {
    outcome.platformError = kDosInvalidFormat;  // a file of the drive that is not a program
    return outcome;
  }
  outcome.started = true;
  CommandInterpreter command(drives_);
  if (const std::optional<std::string> text = commandTextOfTail(request.tail)) {
    command.runLine(*text);
    show(adapter_, clock_, command.takeOutput());
  } else {
    for (bool go_on = true; go_on;) {
      show(adapter_, clock_, command.prompt());
      go_on = command.runLine(readLine());
      show(adapter_, clock_, command.takeOutput());
      if (go_on) {
        show(adapter_, clock_, "\r\n");
      }
    }
  }
  drives_ = command.table();
  if (on_ended_) {
    on_ended_();
  }
  return outcome;
}

}  // namespace zanfly
