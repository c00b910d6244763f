// DOS's program loader on Windows: the program file (the real cmd.exe that COMSPEC names, so
// that "cd c:\" and "dir" act on the real drives, which Windows keeps for every program) is
// started with CreateProcessW, its command line the program's path and the command tail as
// DOS hands it over, with the program's environment. Its standard output and error are one
// pipe whose bytes (the console's code page) go through the teletype onto the adapter; keys
// typed meanwhile go to its standard input, one at a time, each taken from the keyboard buffer
// once the child has read it. The child and all it starts live in a Job Object that is killed
// when it closes, so that nothing outlives the command, or the run.
//
// Ctrl-C and Ctrl-Break typed while it runs end it: Ctrl-Break to its process group first, then
// the whole job ended (TerminateJobObject), a step per press or two seconds after the first. A
// stop of the run sends the Ctrl-Break and ends the job 1.5 seconds later.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>

#include "encoding/cp437_unicode.hpp"
#include "host/command_process/child_program_loader.hpp"
#include "host/command_process/start_errors.hpp"
#include "host/windows/private/start_failure.hpp"
#include "host/windows/private/wide_text.hpp"
#include "machine/console_output.hpp"

namespace zanfly {
namespace {

using Clock = std::chrono::steady_clock;

// How long the console loop waits on the child when neither output nor keys come.
constexpr DWORD kConsolePollMs = 10;
constexpr std::size_t kOutputChunkBytes = 4096;
// From the first escape to the job's end, when no second press comes.
constexpr auto kEscapeStepWait = std::chrono::seconds(2);
// From a stop of the run to the job's end.
constexpr auto kStopStepWait = std::chrono::milliseconds(1500);
// Once the job is empty, output still in the pipe is read for at most this long.
constexpr auto kEndingWait = std::chrono::milliseconds(500);

// The command line Windows hands the program: its path quoted, then the tail's bytes as they
// are (cmd.exe reads "/C" and the command from it as COMMAND.COM read its tail).
std::wstring commandLineOf(const std::wstring& program, const std::vector<std::uint8_t>& tail) {
  std::wstring line = L"\"" + program + L"\"";
  if (tail.empty() || tail[0] == 0) {
    return line;
  }
  const std::size_t count = std::min<std::size_t>(tail[0], tail.size() - 1);
  std::string text;
  for (std::size_t i = 1; i <= count; ++i) {
    appendCp437AsUtf8(text, tail[i]);
  }
  return line + L" " + wideFromUtf8(text);
}

// "NAME=value" entries as a Unicode environment block.
std::wstring environmentBlockOf(std::span<const std::string> environment) {
  std::wstring block;
  for (const std::string& entry : environment) {
    if (entry.empty() || entry.find('=') == std::string::npos) {
      continue;
    }
    block += wideFromUtf8(entry);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

bool directoryOfExists(const std::wstring& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code error;
  return parent.empty() || std::filesystem::is_directory(parent, error);
}

// A pipe whose one end the child inherits.
struct Pipe {
  FileHandle read;
  FileHandle write;
};

std::optional<Pipe> makePipe(bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (::CreatePipe(&read, &write, &inherit, 0) == 0) {
    return std::nullopt;
  }
  Pipe pipe{FileHandle(read), FileHandle(write)};
  // Only the child's end is inherited.
  ::SetHandleInformation(child_reads ? pipe.write.get() : pipe.read.get(), HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

// The job that holds the child and everything it starts, ended when it closes.
FileHandle makeJob() {
  FileHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) {
    return job;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

// The console of one running child, from its start until it and its job have ended.
class Console {
 public:
  struct Parts {
    CgaAdapter& adapter;
    KeyboardBuffer& keyboard;
    MachineClock& clock;
    bool end_input_when_idle;
  };
  Console(const Parts& parts, Pipe& keys, Pipe& output, HANDLE process, DWORD process_id,
          HANDLE job)
      : parts_(parts),
        console_(parts.adapter, parts.clock),
        keys_(keys),
        output_(output),
        process_(process),
        process_id_(process_id),
        job_(job) {}

  void run() {
    for (;;) {
      const Clock::time_point now = Clock::now();
      // Machine time stands still while a command runs: keys typed meanwhile enter the buffer
      // here, at that time, for the child to read or for the program's later polls.
      parts_.keyboard.admitTyped();
      endOnEscapeOrStop(now);
      const bool child_ended = ::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
      forwardKeys(!child_ended);
      if (child_ended && jobAlive()) {
        // What the command left running ends with it.
        ::TerminateJobObject(job_, 1);
        hurrying_ = true;
      }
      const bool wind_down = child_ended && !jobAlive();
      if (wind_down && !gone_at_) {
        gone_at_ = now;
      }
      if (showPending()) {
        continue;  // a piece was drawn: keys, the escape and the stop are looked at again
      }
      const bool read_some = readOnce();
      // Once the child and its job are gone, the output is read to its end at the console's
      // pace (every writer has gone, so the pipe ends), but not at all once the run is being
      // stopped.
      if (wind_down && (!output_open_ || parts_.clock.stopRequested() ||
                        (!read_some && now - *gone_at_ >= kEndingWait))) {
        return;
      }
      if (!read_some && !wind_down) {
        parts_.clock.aboutToBlock();  // what was drawn shows while the console waits
        ::WaitForSingleObject(process_, kConsolePollMs);
      }
    }
  }

  // After run(): the last bytes drawn have their time too.
  void finish() {
    if (hurrying_) {
      return;
    }
    try {
      console_.finish();
    } catch (const MachineStopped&) {
      // The run is being stopped: the stop is seen by the caller's next wait.
    }
  }

 private:
  bool jobAlive() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (::QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &accounting,
                                    sizeof accounting, nullptr) == 0) {
      return false;
    }
    return accounting.ActiveProcesses > 0;
  }

  void endOnEscapeOrStop(Clock::time_point now) {
    while (parts_.keyboard.takeFirstWhere(isCommandEscapeKey)) {
      hurrying_ = true;
      if (!end_at_) {
        ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process_id_);
        end_at_ = now + kEscapeStepWait;
      } else {
        end_at_ = now;
      }
    }
    if (parts_.clock.stopRequested() && !stopping_) {
      stopping_ = true;
      hurrying_ = true;
      ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process_id_);
      end_at_ = std::min(end_at_.value_or(Clock::time_point::max()), now + kStopStepWait);
    }
    if (end_at_ && now >= *end_at_) {
      ::TerminateJobObject(job_, 1);
    }
  }

  // Keys go only to a running child; the one sent last is settled (read or not) either way.
  void forwardKeys(bool child_running) {
    if (input_ended_ || (!child_running && !key_in_flight_)) {
      return;
    }
    forwardKey();
    if (parts_.end_input_when_idle && !key_in_flight_ && !parts_.keyboard.hasKey()) {
      keys_.write.reset();  // the child reads the end of its input
      input_ended_ = true;
    }
  }

  void forwardKey() {
    if (key_in_flight_) {
      DWORD unread = 0;
      if (::PeekNamedPipe(keys_.read.get(), nullptr, 0, nullptr, &unread, nullptr) == 0 ||
          unread == 0) {
        parts_.keyboard.take();
        key_in_flight_ = false;
      }
      return;
    }
    const auto key = parts_.keyboard.peek();
    if (!key) {
      return;
    }
    const char byte = static_cast<char>(key->character);
    DWORD written = 0;
    if (byte == 0 || ::WriteFile(keys_.write.get(), &byte, 1, &written, nullptr) == 0 ||
        written != 1) {
      parts_.keyboard.take();  // an extended key sends nothing; a child that takes no keys none
      return;
    }
    key_in_flight_ = true;
  }

  // Reads one piece of what the child wrote, when there is some and what was read before has
  // been drawn. True when there was.
  bool readOnce() {
    if (!output_open_) {
      return false;
    }
    DWORD available = 0;
    if (::PeekNamedPipe(output_.read.get(), nullptr, 0, nullptr, &available, nullptr) == 0) {
      output_open_ = false;  // every writer has gone
      return false;
    }
    if (available == 0) {
      return false;
    }
    DWORD n = 0;
    const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(chunk_.size()));
    if (::ReadFile(output_.read.get(), chunk_.data(), want, &n, nullptr) == 0 || n == 0) {
      output_open_ = false;
      return false;
    }
    pending_.take(std::span(chunk_.data(), n));
    return true;
  }

  bool showPending() { return pending_.showNext(console_, hurrying_); }

  Parts parts_;
  ConsoleOutput console_;
  PendingOutput pending_;
  bool hurrying_ = false;  // the command is being ended: output is drawn at no pace
  Pipe& keys_;
  Pipe& output_;
  HANDLE process_;
  DWORD process_id_;
  HANDLE job_;
  std::array<std::uint8_t, kOutputChunkBytes> chunk_{};
  bool output_open_ = true;
  bool key_in_flight_ = false;
  bool input_ended_ = false;
  bool stopping_ = false;
  std::optional<Clock::time_point> end_at_;
  std::optional<Clock::time_point> gone_at_;
};

}  // namespace

std::string ChildProgramLoader::hostPathOf(const std::string& path) const {
  return path;  // Windows' drives are DOS's: a path names the same file on both
}

LoadOutcome ChildProgramLoader::loadAndRun(const LoadRequest& request) {
  clock_.throwIfStopped();
  LoadOutcome outcome;
  const std::string host_path = hostPathOf(request.path);
  const std::wstring program = wideFromUtf8(host_path);
  const auto fail = [&](DWORD windows_error) {
    const int error_number = errnoOfWindowsError(windows_error);
    if (on_start_failed_) {
      on_start_failed_(host_path, error_number);
    }
    outcome.started = false;
    outcome.platformError = dosErrorOfStartErrno(error_number, directoryOfExists(program));
    return outcome;
  };

  auto keys = makePipe(true);
  auto output = makePipe(false);
  FileHandle job = makeJob();
  if (!keys || !output || !job) {
    return fail(::GetLastError());
  }
  std::wstring command_line = commandLineOf(program, request.tail);
  std::wstring environment = environmentBlockOf(request.environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = keys->read.get();
  startup.hStdOutput = output->write.get();
  startup.hStdError = output->write.get();
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so that nothing it starts can escape it; a process group
  // of its own, for the Ctrl-Break of the escape.
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP;
  if (::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                       environment.data(), nullptr, &startup, &started) == 0) {
    return fail(::GetLastError());
  }
  const FileHandle process(started.hProcess);
  const FileHandle thread(started.hThread);
  if (::AssignProcessToJobObject(job.get(), process.get()) == 0) {
    const DWORD error = ::GetLastError();
    ::TerminateProcess(process.get(), 1);
    return fail(error);
  }
  ::ResumeThread(thread.get());
  outcome.started = true;
  output->write.reset();  // the pipe ends when the child's copies close

  Console console({adapter_, keyboard_, clock_, end_input_when_idle_}, *keys, *output,
                  process.get(), started.dwProcessId, job.get());
  console.run();
  console.finish();
  ::WaitForSingleObject(process.get(), INFINITE);
  job.reset();  // anything of the job still there ends now
  if (on_child_ended_) {
    on_child_ended_();
  }
  return outcome;
}

}  // namespace zanfly
