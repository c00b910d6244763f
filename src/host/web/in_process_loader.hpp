// DOS's program loader in a web page, where no child process can exist: the program file that
// COMSPEC names is looked up on the in-memory drive as DOS would look it up, and when it is the
// interpreter's file the bundled command interpreter's own code runs in-process on DOS's drive
// table, its output going through the teletype onto the adapter from the cursor on, its keys
// (interactive use, an empty command tail) read from the keyboard buffer. A missing file or one
// that is not a program fails to start with DOS's error code, as a real start would.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/cga_adapter.hpp"
#include "machine/dos_drives.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/machine_clock.hpp"
#include "machine/program_loader.hpp"
#include "process/command_tail.hpp"  // commandTextOfTail

namespace zanfly {

class InProcessLoader final : public ProgramLoader {
 public:
  // All references outlive the loader. `drives` is DOS's drive table, which the interpreter
  // changes; `interpreter_path` the DOS path of the file that runs the bundled interpreter.
  InProcessLoader(DriveTable& drives, CgaAdapter& adapter, KeyboardBuffer& keyboard,
                  MachineClock& clock, std::string interpreter_path)
      : drives_(drives),
        adapter_(adapter),
        keyboard_(keyboard),
        clock_(clock),
        interpreter_path_(std::move(interpreter_path)) {}

  LoadOutcome loadAndRun(const LoadRequest& request) override;

  // Called each time the interpreter has ended (the page's tests keep the screen it left).
  void setOnProgramEnded(std::function<void()> hook) { on_ended_ = std::move(hook); }

 private:
  // The line typed at the interpreter's prompt, echoed as DOS echoes keys; empty when the run
  // was stopped.
  std::string readLine();

  DriveTable& drives_;
  CgaAdapter& adapter_;
  KeyboardBuffer& keyboard_;
  MachineClock& clock_;
  std::string interpreter_path_;
  std::function<void()> on_ended_;
};

}  // namespace zanfly
