// Starting the bundled interpreter in-process, and the failures of a start.
#include "host/web/in_process_loader.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <span>

#include "command/interpreter.hpp"
#include "host/command_process/start_errors.hpp"
#include "machine/bios_teletype.hpp"

namespace zanfly {
namespace {

constexpr std::uint16_t kInvalidFormat = 11;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;

void show(CgaAdapter& adapter, std::string_view bytes) {
  BiosTeletype(adapter).write(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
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

std::optional<std::string> commandTextOfTail(const std::vector<std::uint8_t>& tail) {
  if (tail.empty() || tail.size() < static_cast<std::size_t>(tail[0]) + 1) {
    return std::nullopt;
  }
  const std::string bytes(tail.begin() + 1, tail.begin() + 1 + tail[0]);
  if (bytes.size() < 2 || bytes[0] != '/' || (bytes[1] != 'C' && bytes[1] != 'c')) {
    return std::nullopt;
  }
  return bytes.size() > 2 && bytes[2] == ' ' ? bytes.substr(3) : bytes.substr(2);
}

std::string InProcessLoader::readLine() {
  std::string line;
  for (;;) {
    clock_.waitFor([this] { return keyboard_.hasKey(); }, kForever);
    const std::optional<PcKey> key = keyboard_.take();
    if (!key || key->character == 0) {
      continue;  // extended keys type nothing at the prompt
    }
    if (key->character == kEnter) {
      show(adapter_, "\r\n");
      return line;
    }
    if (key->character == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        show(adapter_, "\b \b");
      }
    } else if (key->character >= 0x20) {
      line += static_cast<char>(key->character);
      show(adapter_, std::string_view(line).substr(line.size() - 1));
    }
  }
}

LoadOutcome InProcessLoader::loadAndRun(const LoadRequest& request) {
  LoadOutcome outcome;
  const std::optional<DosPath> file = drives_.resolve(request.path);
  if (!file || file->parts.empty()) {
    outcome.platformError = file ? dosErrorOfStartErrno(EACCES, true) : 15;  // invalid drive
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
    outcome.platformError = dosErrorOfStartErrno(EACCES, true);
    return outcome;
  }
  const std::optional<DosPath> interpreter = drives_.resolve(interpreter_path_);
  if (!interpreter || upperCase(drives_.hostPath(*interpreter)) != upperCase(host_path)) {
    outcome.platformError = kInvalidFormat;  // a file of the drive that is not a program
    return outcome;
  }
  outcome.started = true;
  CommandInterpreter command(drives_);
  if (const std::optional<std::string> text = commandTextOfTail(request.tail)) {
    command.runLine(*text);
    show(adapter_, command.takeOutput());
  } else {
    for (bool go_on = true; go_on;) {
      show(adapter_, command.prompt());
      go_on = command.runLine(readLine());
      show(adapter_, command.takeOutput());
      if (go_on) {
        show(adapter_, "\r\n");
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
