// Starting the child, running its console, and taking the drive table back.
#include "host/child_program_loader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "host/dos_link.hpp"
#include "host/start_errors.hpp"
#include "machine/bios_teletype.hpp"

namespace zanfly {
namespace {

// How long the console loop sleeps in poll() when neither output nor keys come: keys typed for
// the child are looked at this often.
constexpr int kConsolePollMs = 10;
// Output is read and shown in pieces of this size, so that memory stays bounded however much the
// child writes.
constexpr std::size_t kOutputChunkBytes = 4096;

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

bool directoryOfExists(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  struct stat info {};
  return parent.empty() || (::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

// The byte a key sends to the child's standard input, as DOS's console hands it over (Enter as
// CR); 0 for extended keys, which send nothing.
char byteOfKey(PcKey key) {
  return static_cast<char>(key.character);
}

}  // namespace

std::vector<std::string> argumentsOfTail(const std::vector<std::uint8_t>& tail) {
  if (tail.empty() || tail[0] < 3 || tail.size() < static_cast<std::size_t>(tail[0]) + 1) {
    return {};
  }
  const std::size_t count = tail[0];
  std::string flag(tail.begin() + 1, tail.begin() + 3);
  std::string text(tail.begin() + 4, tail.begin() + static_cast<std::ptrdiff_t>(count) + 1);
  return {flag, text};
}

void ChildProgramLoader::forwardKey(int keys_fd, int child_keys_fd, bool& in_flight) {
  // One key at a time, and it leaves the keyboard buffer only once the child has read it: keys
  // the child never reads stay there for the program's later polls. The parent keeps a copy of
  // the child's end, so a key still unread when the child ends is seen as unread.
  if (in_flight) {
    int unread = 0;
    if (::ioctl(child_keys_fd, FIONREAD, &unread) != 0 || unread == 0) {
      keyboard_.take();
      in_flight = false;
    }
    return;
  }
  const auto key = keyboard_.peek();
  if (!key) {
    return;
  }
  const char byte = byteOfKey(*key);
  if (byte == 0 || ::send(keys_fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
    keyboard_.take();  // an extended key sends nothing; a child that cannot take keys gets none
    return;
  }
  in_flight = true;
}

std::string ChildProgramLoader::hostPathOf(const std::string& path) const {
  const bool dos_form =
      path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  if (!dos_form) {
    return path;
  }
  const auto resolved = drives_.resolve(path);
  if (!resolved) {
    return path;
  }
  return drives_.hostPath(*resolved);
}

LoadOutcome ChildProgramLoader::loadAndRun(const LoadRequest& request) {
  LoadOutcome outcome;
  const std::string host_path = hostPathOf(request.path);
  const auto fail = [&](int error_number) {
    if (on_start_failed_) {
      on_start_failed_(host_path, error_number);
    }
    outcome.started = false;
    outcome.platformError = dosErrorOfStartErrno(error_number, directoryOfExists(host_path));
    return outcome;
  };

  auto link = createDosLink();
  int console_in[2] = {-1, -1};
  int console_out[2] = {-1, -1};
  if (!link || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, console_in) != 0) {
    return fail(EMFILE);
  }
  LinkFd keys_parent(console_in[0]);
  LinkFd keys_child(console_in[1]);
  if (::pipe2(console_out, O_CLOEXEC) != 0) {
    return fail(EMFILE);
  }
  LinkFd output_parent(console_out[0]);
  LinkFd output_child(console_out[1]);
  sendDriveTable(link->parent_end.get(), drives_);

  SpawnActions actions;
  posix_spawn_file_actions_adddup2(&actions.actions, keys_child.get(), 0);
  posix_spawn_file_actions_adddup2(&actions.actions, output_child.get(), 1);
  posix_spawn_file_actions_adddup2(&actions.actions, output_child.get(), 2);
  posix_spawn_file_actions_adddup2(&actions.actions, link->child_end.get(), kChildLinkFd);
  // The child starts with default signal handling and nothing blocked, whatever the front end
  // set up for itself.
  SpawnAttributes attributes;
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes.attributes, &all);
  posix_spawnattr_setsigmask(&attributes.attributes, &none);
  posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> arguments{request.path};
  for (std::string& argument : argumentsOfTail(request.tail)) {
    arguments.push_back(std::move(argument));
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environment(request.environment.begin(), request.environment.end());
  std::vector<char*> envp;
  for (std::string& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, host_path.c_str(), &actions.actions,
                                    &attributes.attributes, argv.data(), envp.data());
  if (spawned != 0) {
    return fail(spawned);
  }
  outcome.started = true;
  output_child.reset();
  link->child_end.reset();

  BiosTeletype teletype(adapter_);
  std::array<std::uint8_t, kOutputChunkBytes> chunk{};
  bool output_open = true;
  bool exited = false;
  bool stop_sent = false;
  bool key_in_flight = false;
  bool input_ended = false;
  while (output_open) {
    if (!input_ended) {
      forwardKey(keys_parent.get(), keys_child.get(), key_in_flight);
      if (end_input_when_idle_ && !key_in_flight && !keyboard_.hasKey()) {
        ::shutdown(keys_parent.get(), SHUT_WR);
        input_ended = true;
      }
    }
    if (clock_.stopRequested() && !stop_sent) {
      ::kill(pid, SIGTERM);  // the run is being stopped: the child goes with it
      stop_sent = true;
    }
    pollfd watch{output_parent.get(), POLLIN, 0};
    const int ready = ::poll(&watch, 1, exited ? 0 : kConsolePollMs);
    if (ready > 0) {
      const ssize_t n = ::read(output_parent.get(), chunk.data(), chunk.size());
      if (n > 0) {
        teletype.write(std::span(chunk.data(), static_cast<std::size_t>(n)));
        continue;
      }
      if (n == 0 || errno != EINTR) {
        output_open = false;
      }
    } else if (ready == 0 && exited) {
      output_open = false;  // ended, and a process it left behind keeps the output open
    }
    if (!exited) {
      int status = 0;
      exited = ::waitpid(pid, &status, WNOHANG) == pid;
    }
  }
  while (!exited) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, 0);
    exited = done == pid || (done < 0 && errno != EINTR);
  }
  // The child wrote its table before it ended; a process it left behind holding the link open
  // must not keep the program waiting for the end of the link.
  ::fcntl(link->parent_end.get(), F_SETFL, O_NONBLOCK);
  if (auto table = receiveDriveTable(link->parent_end.get())) {
    drives_ = *table;
  }
  if (on_child_ended_) {
    on_child_ended_();
  }
  return outcome;
}

}  // namespace zanfly
