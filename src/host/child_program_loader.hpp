// DOS's program loader on the host: the program file is started as a real child process,
// directly (never through a shell), with the program's environment, the command tail as
// arguments, the drive table handed over on a private link, and its console on the emulated
// screen: what it writes to standard output and error goes through the teletype onto the
// adapter, keys typed meanwhile go to its standard input. Nothing it writes reaches the host's
// terminal.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "machine/cga_adapter.hpp"
#include "machine/dos_drives.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/machine_clock.hpp"
#include "machine/program_loader.hpp"

namespace zanfly {

// The child's arguments for a command tail: "/C" and the command text as one argument, or none
// for an empty tail.
std::vector<std::string> argumentsOfTail(const std::vector<std::uint8_t>& tail);

class ChildProgramLoader final : public ProgramLoader {
 public:
  // All references outlive the loader. `drives` is DOS's drive table, which children change.
  ChildProgramLoader(DriveTable& drives, CgaAdapter& adapter, KeyboardBuffer& keyboard,
                     MachineClock& clock)
      : drives_(drives), adapter_(adapter), keyboard_(keyboard), clock_(clock) {}

  LoadOutcome loadAndRun(const LoadRequest& request) override;

  // Called on the machine thread each time a child has ended (the recorder takes a frame).
  void setOnChildEnded(std::function<void()> hook) { on_child_ended_ = std::move(hook); }

  // Called on the machine thread when a program file could not be started, with its host path
  // and the host's errno (the program sees DOS's error code as always).
  void setOnStartFailed(std::function<void(const std::string& host_path, int error_number)> hook) {
    on_start_failed_ = std::move(hook);
  }

  // Under virtual time no key can arrive while a child runs (machine time stands still): once
  // the keys already typed are read, the child's input ends, so that a child waiting for more
  // cannot keep a run from ending.
  void setEndInputWhenIdle(bool end) { end_input_when_idle_ = end; }

  // The host path of the program file: a DOS path ("C:\COMMAND.COM") through the drive table,
  // anything else as the host path it is.
  std::string hostPathOf(const std::string& path) const;

 private:
  // Sends the oldest waiting key to the child, or takes the one sent before out of the keyboard
  // buffer once the child has read it.
  void forwardKey(int keys_fd, int child_keys_fd, bool& in_flight);

  DriveTable& drives_;
  CgaAdapter& adapter_;
  KeyboardBuffer& keyboard_;
  MachineClock& clock_;
  std::function<void()> on_child_ended_;
  std::function<void(const std::string&, int)> on_start_failed_;
  bool end_input_when_idle_ = false;
};

}  // namespace zanfly
