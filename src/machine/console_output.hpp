// The console as a program's output reaches the screen: each byte through the firmware's
// teletype, taking the machine time that the period's PC took for it (teletype_costs.hpp), so
// that a listing takes as long to appear as it did there. Every interpreter's output goes
// through it, whichever loader started the interpreter.
#pragma once

#include <cstdint>
#include <span>

#include "machine/bios_teletype.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/machine_clock.hpp"

namespace zanfly {

class ConsoleOutput {
 public:
  // The console waits for the work already done only once it is this far ahead of machine time:
  // a front end shows at most one picture per display refresh, so the bytes of one refresh are
  // drawn together and the wait between them is one wait, not one per byte. Under virtual time
  // where the waits fall depends only on the bytes, never on how they were read.
  static constexpr MachineTime kPaceStepCounts = kDisplayRefreshCounts;

  // Both references outlive the console.
  ConsoleOutput(CgaAdapter& adapter, MachineClock& clock) : teletype_(adapter), clock_(clock) {}

  // Machine thread. Draws `bytes` one by one; before a byte whose turn comes a pace step or more
  // after machine time, waits for its turn. Throws MachineStopped as the clock's waits do.
  void write(std::span<const std::uint8_t> bytes);

  // Machine thread. The same in pieces, for a caller that looks at other things between them:
  // waits for the turn if the console is a pace step or more ahead, then draws bytes from the
  // front of `bytes` until it is that far ahead again or they run out. Returns how many it drew
  // (at least one of a non-empty `bytes`).
  std::size_t writeSome(std::span<const std::uint8_t> bytes);

  // Machine thread. Draws `bytes` at once, taking no machine time (output of no program the
  // period's PC ran, such as what processes left behind write while they are ended).
  void writeAtOnce(std::span<const std::uint8_t> bytes) { teletype_.write(bytes); }

  // Machine thread. Waits until everything written so far has had its time.
  void finish();

  // The machine time at which the work written so far is done.
  MachineTime busyUntil() const { return busy_until_; }
  std::uint64_t bells() const { return teletype_.bells(); }

 private:
  BiosTeletype teletype_;
  MachineClock& clock_;
  MachineTime busy_until_ = 0;
};

}  // namespace zanfly
