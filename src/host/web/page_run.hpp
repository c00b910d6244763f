// One run of the program in the page: the emulated PC and DOS as the native launcher builds
// them (the page's clock, the adapter, the keyboard buffer, the speaker timeline and its forecast
// for the audio worklet, the in-memory C: drive, the in-process interpreter behind COMSPEC), and
// the process run to its exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/web/in_process_loader.hpp"
#include "host/web/speaker_outbox.hpp"
#include "host/web/web_clock.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/speaker_timeline.hpp"

namespace zanfly {

class PageRun {
 public:
  // Machine time 0 is now. Throws std::runtime_error when the in-memory drive cannot be made.
  PageRun();
  PageRun(const PageRun&) = delete;
  PageRun& operator=(const PageRun&) = delete;

  // Runs the process to its exit and returns its exit status; a stop from outside gives the
  // stop's status. Sleeps (through the page's event loop) wherever the program waits.
  int run();

  WebClock& clock() { return clock_; }
  CgaAdapter& adapter() { return adapter_; }
  KeyboardBuffer& keyboard() { return keyboard_; }
  SpeakerOutbox& sound() { return outbox_; }
  bool ended() const { return ended_; }
  // The screen as the last command left it (for the page's tests), if a command ran.
  const std::optional<AdapterSnapshot>& commandScreen() const { return command_screen_; }

 private:
  WebClock clock_;
  CgaAdapter adapter_;
  KeyboardBuffer keyboard_;
  SpeakerTimeline speaker_;
  SpeakerOutbox outbox_;
  DriveTable drives_;
  std::vector<std::string> environment_;
  InProcessLoader loader_;
  bool ended_ = false;
  std::optional<AdapterSnapshot> command_screen_;
};

// The page's own start-up screen, in the text mode of the program's era: a line that asks for
// a key, or on a touch screen for a tap (the act that lets the page start its sound), the
// cursor blinking after it.
void drawStartScreen(CgaAdapter& adapter, bool touch);

}  // namespace zanfly
