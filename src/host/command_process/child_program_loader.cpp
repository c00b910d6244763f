// The program loader in four steps: set-up (the descriptors and the drive table sent), spawn
// (the child in its own session), the console (its output shown, keys passed on, the escape and
// the stop, the table it writes back taken in as it comes), and the end (what it left behind
// ended, the child reaped, the table taken back).
#include "host/command_process/child_program_loader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "dos_link/dos_link.hpp"
#include "host/command_process/private/child_process.hpp"
#include "host/command_process/start_errors.hpp"
#include "machine/console_output.hpp"
#include "process/command_tail.hpp"

namespace zanfly {

struct ChildProgramLoader::Channels {
  LinkFd keys_parent;  // keys typed for the child
  LinkFd keys_child;   // kept, so that a key still unread when the child ends is seen as unread
  LinkFd output_parent;
  LinkFd output_child;
  LinkFd link_parent;  // the drive table
  LinkFd link_child;
  // The table the child writes back, read as it comes so that a child writing far more than a
  // table cannot block on a full link while the program waits for it to end.
  std::string table_bytes;
  bool table_too_long = false;
};

namespace {

using Clock = ChildProcess::Clock;

// How long the console loop sleeps in poll() when neither output nor keys come: keys typed for
// the child, the escape and a stop are looked at this often.
constexpr int kConsolePollMs = 10;
// Output is read and shown in pieces of this size, so that memory stays bounded however much the
// child writes.
constexpr std::size_t kOutputChunkBytes = 4096;
// A drive table is a few hundred bytes; anything longer than this is not one.
constexpr std::size_t kMaxTableBytes = 64 * 1024;
// What an output pipe holds when its size cannot be asked (Linux's default).
constexpr std::size_t kDefaultPipeBytes = 64 * 1024;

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

// The console of one running child, from its start until it and what it started have ended.
class Console {
 public:
  struct Parts {
    CgaAdapter& adapter;
    KeyboardBuffer& keyboard;
    MachineClock& clock;
    bool end_input_when_idle;
  };
  template <typename ChannelsT>
  Console(const Parts& parts, ChannelsT& channels, ChildProcess& child)
      : parts_(parts),
        output_(parts.adapter, parts.clock),
        keys_fd_(channels.keys_parent.get()),
        child_keys_fd_(channels.keys_child.get()),
        output_fd_(channels.output_parent.get()),
        link_fd_(channels.link_parent.get()),
        table_bytes_(channels.table_bytes),
        table_too_long_(channels.table_too_long),
        child_(child) {
    const int pipe_bytes = ::fcntl(output_fd_, F_GETPIPE_SZ);
    pipe_bytes_ = pipe_bytes > 0 ? static_cast<std::size_t>(pipe_bytes) : kDefaultPipeBytes;
  }

  void run() {
    for (;;) {
      const Clock::time_point now = Clock::now();
      // Machine time stands still while a command runs: keys typed meanwhile enter the buffer
      // here, at that time, for the child to read or for the program's later polls.
      parts_.keyboard.admitTyped();
      endOnEscapeOrStop(now);
      forwardKeys(!child_.ended());
      const bool wind_down = child_.ended() && (!child_.groupAlive() || child_.givenUp(now));
      if (wind_down && !gone_at_) {
        gone_at_ = now;
      }
      if (showPending()) {
        continue;  // a piece was drawn: keys, the escape and the stop are looked at again
      }
      const bool output_ready = readOnce(wind_down ? 0 : kConsolePollMs);
      // Once the child and its group are gone, the output is read to its end: what the pipe
      // held, at the console's pace, however long that takes, but no more than a moment longer
      // when a process outside the group keeps writing, and not at all once the run is being
      // stopped.
      if (wind_down && (!output_open_ || !output_ready || parts_.clock.stopRequested() ||
                        (now - *gone_at_ >= kEndingStepWait &&
                         (hurrying_ || read_since_gone_ >= pipe_bytes_)))) {
        return;
      }
    }
  }

  // After run(): the last bytes drawn have their time too.
  void finish() {
    if (hurrying_) {
      return;
    }
    try {
      output_.finish();
    } catch (const MachineStopped&) {
      // The run is being stopped: the stop is seen by the caller's next wait.
    }
  }

 private:
  // Every Ctrl-C and Ctrl-Break typed, wherever it stands in the buffer, is a step towards the
  // child's end; a stop of the run ends it too; processes an ended child left behind go.
  void endOnEscapeOrStop(Clock::time_point now) {
    while (parts_.keyboard.takeFirstWhere(isCommandEscapeKey)) {
      child_.escape(now);
      hurrying_ = true;
    }
    if (parts_.clock.stopRequested()) {
      child_.stop(now);
      hurrying_ = true;
    } else if (child_.ended() && child_.groupAlive()) {
      child_.endLeftovers(now);
      hurrying_ = true;
    }
    child_.tick(now);
  }

  // Keys go only to a running child; the one sent last is settled (read or not) either way.
  void forwardKeys(bool child_running) {
    if (input_ended_ || (!child_running && !key_in_flight_)) {
      return;
    }
    forwardKey();
    if (parts_.end_input_when_idle && !key_in_flight_ && !parts_.keyboard.hasKey()) {
      ::shutdown(keys_fd_, SHUT_WR);
      input_ended_ = true;
    }
  }

  // Sends the oldest waiting key to the child, or takes the one sent before out of the keyboard
  // buffer once the child has read it. One key at a time, and it leaves the keyboard buffer
  // only once the child has read it: keys the child never reads stay there for the program's
  // later polls.
  void forwardKey() {
    if (key_in_flight_) {
      int unread = 0;
      if (::ioctl(child_keys_fd_, FIONREAD, &unread) != 0 || unread == 0) {
        parts_.keyboard.take();
        key_in_flight_ = false;
      }
      return;
    }
    const auto key = parts_.keyboard.peek();
    if (!key) {
      return;
    }
    const char byte = byteOfKey(*key);
    if (byte == 0 || ::send(keys_fd_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
      parts_.keyboard
          .take();  // an extended key sends nothing; a child that takes no keys gets none
      return;
    }
    key_in_flight_ = true;
  }

  // Waits up to `timeout_ms` for output or table bytes and reads one piece of each that came.
  // True when output was there to read.
  bool readOnce(int timeout_ms) {
    std::array<pollfd, 2> watch{
        {{output_open_ ? output_fd_ : -1, POLLIN, 0}, {link_open_ ? link_fd_ : -1, POLLIN, 0}}};
    if (timeout_ms > 0) {
      parts_.clock.aboutToBlock();  // what was drawn shows while the console waits
    }
    if (::poll(watch.data(), watch.size(), timeout_ms) <= 0) {
      return false;
    }
    if (watch[1].revents != 0) {
      readTable();
    }
    if (watch[0].revents == 0) {
      return false;
    }
    const ssize_t n = ::read(output_fd_, chunk_.data(), chunk_.size());
    if (n > 0) {
      if (gone_at_) {
        read_since_gone_ += static_cast<std::size_t>(n);
      }
      pending_.take(std::span(chunk_.data(), static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      output_open_ = false;
    }
    return true;
  }

  bool showPending() { return pending_.showNext(output_, hurrying_); }

  void readTable() {
    std::array<char, 4096> bytes{};
    const ssize_t n = ::read(link_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      table_too_long_ =
          table_too_long_ || table_bytes_.size() + static_cast<std::size_t>(n) > kMaxTableBytes;
      if (!table_too_long_) {
        table_bytes_.append(bytes.data(), static_cast<std::size_t>(n));
      }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      link_open_ = false;
    }
  }

  Parts parts_;
  ConsoleOutput output_;
  PendingOutput pending_;
  bool hurrying_ = false;  // the command is being ended: output is drawn at no pace
  int keys_fd_;
  int child_keys_fd_;
  int output_fd_;
  int link_fd_;
  std::string& table_bytes_;
  bool& table_too_long_;
  ChildProcess& child_;
  std::array<std::uint8_t, kOutputChunkBytes> chunk_{};
  bool output_open_ = true;
  bool link_open_ = true;
  bool key_in_flight_ = false;
  bool input_ended_ = false;
  std::optional<Clock::time_point> gone_at_;
  std::size_t pipe_bytes_ = kDefaultPipeBytes;
  std::size_t read_since_gone_ = 0;
};

}  // namespace

std::vector<std::string> argumentsOfTail(const std::vector<std::uint8_t>& tail) {
  const std::optional<std::string> text = commandTextOfTail(tail);
  if (!text) {
    return {};
  }
  return {"/C", *text};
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

std::optional<ChildProgramLoader::Channels> ChildProgramLoader::openChannels() {
  auto link = createDosLink();
  std::array<int, 2> keys{-1, -1};
  std::array<int, 2> output{-1, -1};
  if (!link || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, keys.data()) != 0) {
    return std::nullopt;
  }
  Channels channels;
  channels.keys_parent = LinkFd(keys[0]);
  channels.keys_child = LinkFd(keys[1]);
  if (::pipe2(output.data(), O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  channels.output_parent = LinkFd(output[0]);
  channels.output_child = LinkFd(output[1]);
  channels.link_parent = std::move(link->parent_end);
  channels.link_child = std::move(link->child_end);
  sendDriveTable(channels.link_parent.get(), drives_);
  // The console never waits on either: it polls them.
  ::fcntl(channels.output_parent.get(), F_SETFL, O_NONBLOCK);
  ::fcntl(channels.link_parent.get(), F_SETFL, O_NONBLOCK);
  return channels;
}

void ChildProgramLoader::runConsole(Channels& channels, ChildProcess& child) {
  Console console({adapter_, keyboard_, clock_, end_input_when_idle_}, channels, child);
  console.run();
  console.finish();
}

void ChildProgramLoader::takeDriveTableBack(Channels& channels) {
  // What the child wrote before it ended and the console has not read yet; a process it left
  // behind holding the link open must not keep the program waiting for the link's end.
  std::array<char, 4096> bytes{};
  ssize_t n = 0;
  while (!channels.table_too_long &&
         (n = ::read(channels.link_parent.get(), bytes.data(), bytes.size())) > 0) {
    channels.table_too_long =
        channels.table_bytes.size() + static_cast<std::size_t>(n) > kMaxTableBytes;
    channels.table_bytes.append(bytes.data(), static_cast<std::size_t>(n));
  }
  if (channels.table_too_long) {
    return;
  }
  if (auto table = parseDriveTable(channels.table_bytes)) {
    drives_ = *table;
  }
}

LoadOutcome ChildProgramLoader::loadAndRun(const LoadRequest& request) {
  // A run being stopped starts no more commands (the second one would follow the first at once).
  clock_.throwIfStopped();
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

  auto channels = openChannels();
  if (!channels) {
    return fail(EMFILE);
  }
  std::vector<std::string> arguments{request.path};
  for (std::string& argument : argumentsOfTail(request.tail)) {
    arguments.push_back(std::move(argument));
  }
  const std::vector<std::string> environment(request.environment.begin(),
                                             request.environment.end());
  int error = 0;
  auto child = ChildProcess::spawn(host_path, arguments, environment,
                                   {channels->keys_child.get(), channels->output_child.get(),
                                    channels->link_child.get(), kChildLinkFd},
                                   error);
  if (!child) {
    return fail(error);
  }
  outcome.started = true;
  channels->output_child.reset();
  channels->link_child.reset();

  running_.store(true, std::memory_order_release);
  struct NotRunning {
    std::atomic<bool>& flag;
    ~NotRunning() { flag.store(false, std::memory_order_release); }
  } not_running{running_};
  runConsole(*channels, *child);
  child.reset();  // reaped; anything of its group still there is killed
  takeDriveTableBack(*channels);
  if (on_child_ended_) {
    on_child_ended_();
  }
  return outcome;
}

}  // namespace zanfly
