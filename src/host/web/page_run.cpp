// Building the machine for one run in the page, and the page's start-up screen.
#include "host/web/page_run.hpp"

#include <cstdio>
#include <span>

#include "host/web/memory_drive.hpp"
#include "machine/bios_teletype.hpp"
#include "process/process_start.hpp"

namespace zanfly {

PageRun::PageRun()
    : keyboard_([this] { clock_.notify(); }),
      speaker_([this] { return clock_.now(); }),
      drives_(makeMemoryDrive()),
      environment_{"COMSPEC=" + std::string(kInterpreterDosPath), "PATH=C:\\DOS;C:\\UTIL",
                   "PROMPT=$P$G"},
      loader_(drives_, adapter_, keyboard_, clock_, std::string(kInterpreterDosPath)) {
  loader_.setOnProgramEnded([this] { command_screen_ = adapter_.snapshot(); });
}

int PageRun::run() {
  int status = 1;
  try {
    ProcessMachine machine{clock_, adapter_, keyboard_, speaker_, environment_, &loader_, &outbox_};
    status = runProcess(machine).exitStatus;
  } catch (const MachineStopped& stopped) {
    std::fprintf(stderr, "zanfly: %s\n", stopped.what());
    status = stopped.exitStatus();
  }
  ended_ = true;
  return status;
}

void drawStartScreen(CgaAdapter& adapter, bool touch) {
  adapter.setMode(3);
  const std::string_view kAsk =
      touch ? "Tap the screen to continue . . ." : "Press any key to continue . . .";
  BiosTeletype(adapter).write(
      std::span(reinterpret_cast<const std::uint8_t*>(kAsk.data()), kAsk.size()));
}

}  // namespace zanfly
