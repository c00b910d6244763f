// DOS's program loader on the host: the program file is started as a real child process,
// directly (never through a shell), in a session of its own (no controlling terminal), with the
// program's environment, the command tail as arguments, the drive table handed over on a
// private link, and its console on the emulated screen: what it writes to standard output and
// error goes through the console (the teletype, at the period's pace) onto the adapter, keys
// typed meanwhile go to its standard input. Nothing it writes reaches the host's terminal.
//
// Ctrl-C and Ctrl-Break typed while it runs end it, as DOS's own Ctrl-C handling ended a
// program: SIGINT to its process group, then SIGTERM, then SIGKILL, a step per press or every
// two seconds. A stop of the run ends it too (SIGTERM, SIGKILL 1.5 seconds later). Neither waits
// on the child in a call that could block.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/cga_adapter.hpp"
#include "machine/console_output.hpp"
#include "machine/dos_drives.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/machine_clock.hpp"
#include "machine/program_loader.hpp"

namespace zanfly {

class ChildProcess;

// The child's arguments for a command tail: "/C" and the command text (commandTextOfTail) as one
// argument, or none for a tail without a command.
std::vector<std::string> argumentsOfTail(const std::vector<std::uint8_t>& tail);

// A host program ends its lines with a bare line feed; the console takes it as a new line, as a
// terminal's output processing does (onlcr): a line feed that no carriage return came before
// gets one. DOS line ends (carriage return, line feed) pass as they are.
class HostLineEnds {
 public:
  // `out` becomes `bytes` translated; the state carries over from call to call.
  void translate(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

 private:
  bool after_carriage_return_ = false;
};

// A command's output read and not yet drawn: the console draws it a piece at a time, at its pace
// (about one display refresh of its work, waiting for its turn first), or all of it at once once
// the command is being ended (the escape, a stop, what an ended child left behind), so that
// nothing holds the end up.
class PendingOutput {
 public:
  // What the host read, its line ends translated, replaces what was drawn.
  void take(std::span<const std::uint8_t> bytes) {
    line_ends_.translate(bytes, pending_);
    start_ = 0;
  }

  // Draws the next piece; a stop of the run met while waiting sets `hurrying`. False when
  // nothing was left to draw.
  bool showNext(ConsoleOutput& console, bool& hurrying);

 private:
  HostLineEnds line_ends_;
  std::vector<std::uint8_t> pending_;  // drawn from start_ on
  std::size_t start_ = 0;
};

// Whether `key` is the user's escape from a running command: Ctrl-C (character 3) or
// Ctrl-Break (character and scan code 0).
bool isCommandEscapeKey(PcKey key);

class ChildProgramLoader final : public ProgramLoader {
 public:
  // All references outlive the loader. `drives` is DOS's drive table, which children change.
  ChildProgramLoader(DriveTable& drives, CgaAdapter& adapter, KeyboardBuffer& keyboard,
                     MachineClock& clock)
      : drives_(drives), adapter_(adapter), keyboard_(keyboard), clock_(clock) {}

  // Throws MachineStopped, starting nothing, when the run is being stopped.
  LoadOutcome loadAndRun(const LoadRequest& request) override;

  // Any thread. Whether a child is running (from its start until loadAndRun returns).
  bool running() const { return running_.load(std::memory_order_acquire); }

  // Called on the machine thread each time a child has ended (the recorder takes a frame).
  void setOnChildEnded(std::function<void()> hook) { on_child_ended_ = std::move(hook); }

  // Called on the machine thread when a program file could not be started, with its host path
  // and the host's errno (the program sees DOS's error code as always).
  void setOnStartFailed(std::function<void(const std::string& host_path, int error_number)> hook) {
    on_start_failed_ = std::move(hook);
  }

  // Under virtual time no scripted key can arrive while a child waits for input (machine time
  // moves only while its output is drawn): once the keys already typed are read, the child's input
  // ends, so that a child waiting for more cannot keep a run from ending.
  void setEndInputWhenIdle(bool end) { end_input_when_idle_ = end; }

  // The host path of the program file: a DOS path ("C:\COMMAND.COM") through the drive table,
  // anything else as the host path it is.
  std::string hostPathOf(const std::string& path) const;

 private:
  struct Channels;  // the console's and the drive table's descriptors, both ends

  // Set-up: the descriptors, with the drive table written to the child's end of the link.
  std::optional<Channels> openChannels();
  // The console: output onto the screen, keys to the child, the escape and the stop, the drive
  // table taken in, until the child and what it started have ended.
  void runConsole(Channels& channels, ChildProcess& child);
  // The table the child wrote back, when it is one, becomes DOS's.
  void takeDriveTableBack(Channels& channels);

  DriveTable& drives_;
  CgaAdapter& adapter_;
  KeyboardBuffer& keyboard_;
  MachineClock& clock_;
  std::function<void()> on_child_ended_;
  std::function<void(const std::string&, int)> on_start_failed_;
  bool end_input_when_idle_ = false;
  std::atomic<bool> running_{false};
};

}  // namespace zanfly
