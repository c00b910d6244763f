// When a front end shows each picture: the run loop takes a snapshot as soon as the adapter
// changed, and the pacer holds it until its machine time is heard (the sound device's played
// position), so that picture and sound reach the user together however much the device
// buffers. With nothing heard (no sound device, a device resting, virtual time) a snapshot is
// due at once. Pure: machine times in, snapshots out; the run loop's thread only.
#pragma once

#include <optional>
#include <vector>

#include "machine/cga_adapter.hpp"
#include "machine/machine_time.hpp"

namespace zanfly {

class FramePacer {
 public:
  // The adapter as it was at machine time `at` (snapshots come in machine-time order).
  void push(MachineTime at, AdapterSnapshot snapshot);
  // The newest snapshot due when machine time `heard` is heard (nullopt: nothing is heard,
  // every snapshot is due), with the older due ones dropped unseen; nullopt when none is due.
  std::optional<AdapterSnapshot> takeDue(std::optional<MachineTime> heard);
  // How much machine time must still be heard, after `heard`, before the next snapshot is due;
  // nullopt when none waits (or nothing is heard, and every one is due at once).
  std::optional<MachineTime> untilNext(std::optional<MachineTime> heard) const;
  bool empty() const { return waiting_.empty(); }

  // A snapshot to bring up to date (CgaAdapter::update) and push: one given back or passed over,
  // whose storage is reused and whose tiles the update mostly leaves as they are; else a new one.
  AdapterSnapshot spare();
  // A snapshot no longer needed (the one shown before), for spare().
  void giveBack(AdapterSnapshot snapshot);

 private:
  struct Waiting {
    MachineTime at = 0;
    AdapterSnapshot snapshot;
  };
  static constexpr std::size_t kMostSpares = 4;
  std::vector<Waiting> waiting_;  // oldest first; a few at most
  std::vector<AdapterSnapshot> spares_;
};

}  // namespace zanfly
