// Opening the web page: the opener started as a child of its own session, its output going
// nowhere, so that neither it nor the browser it starts can write on the user's terminal.
#include "host/command_process/web_page_opener.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace zanfly {
namespace {

// An opener that has not failed within this long has handed the page on (a browser it started
// in the foreground may keep it running until the browser ends).
constexpr std::chrono::milliseconds kOpenerWait{3000};
constexpr std::chrono::milliseconds kOpenerPoll{50};

bool graphicalDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return true;
    }
  }
  return false;
}

// Starts xdg-open on `url`; -1 when it cannot be started.
pid_t startOpener(const std::string& url) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    return -1;
  }
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                     fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string program = "xdg-open";
  std::string argument = url;
  std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv.data(), environ) != 0) {
    pid = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// True unless the opener ended with a failure within kOpenerWait.
bool openerTookIt(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kOpenerWait;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (ended < 0 && errno != EINTR) {
      return false;
    }
    std::this_thread::sleep_for(kOpenerPoll);
  }
  return true;  // still running: it has the page
}

}  // namespace

std::string fileUrl(const std::filesystem::path& path) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path.string()) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

std::filesystem::path firstExisting(const std::vector<std::filesystem::path>& places) {
  for (const auto& place : places) {
    std::error_code error;
    if (std::filesystem::is_regular_file(place, error)) {
      return place;
    }
  }
  return {};
}

bool openWebPage(const std::filesystem::path& page, std::FILE* out) {
  const std::string url = fileUrl(page);
  if (graphicalDisplay()) {
    if (const pid_t pid = startOpener(url); pid > 0 && openerTookIt(pid)) {
      std::fprintf(out, "zanfly: opened %s\n", url.c_str());
      return true;
    }
  }
  std::fprintf(out, "zanfly: open %s in a web browser\n", url.c_str());
  return false;
}

}  // namespace zanfly
