// The window front end's machinery behind makeWindowFrontEnd(): the canvas, the key
// translator, the cursor blink and the way a closed window stops the machine.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "host/front_end.hpp"
#include "host/window/private/key_translator.hpp"
#include "host/window/private/window_canvas.hpp"
#include "host/window/window_front_end.hpp"

namespace zanfly {

class SdlWindowFrontEnd final : public FrontEnd {
 public:
  // The reason given to the machine clock when the window is closed.
  static constexpr const char* kClosedReason = "the window was closed";
  // The program's exit status in every case, a closed window included.
  static constexpr int kClosedExitStatus = 0;

  explicit SdlWindowFrontEnd(const WindowOptions& options);
  ~SdlWindowFrontEnd() override;

  void attach(KeyboardBuffer& keyboard, MachineClock& clock) override;
  void present(const AdapterSnapshot& snapshot) override;
  void pumpInput(std::chrono::milliseconds timeout) override;
  bool wantsRedraw() override;
  void finish(const AdapterSnapshot& last) override;

  // Any thread. Ends the main thread's pumpInput() wait at once, so that a run loop can wait
  // long when nothing happens and still present a change without delay (the machine thread
  // calls it when the adapter changes). SDL's event queue may be written from any thread.
  void wake() override;

  // For tests: the canvas (empty after finish()).
  WindowCanvas* canvas() { return canvas_.get(); }
  // Whether the last present() showed the cursor in its visible phase.
  bool cursorShownInLastPresent() const { return cursor_shown_; }

 private:
  using HostClock = std::chrono::steady_clock;

  void handle(const SDL_Event& event);
  void apply(const KeyAction& action);
  // Whether the last snapshot shows a blinking cursor, and the phase it is in now.
  bool cursorBlinks() const;
  bool cursorShownNow() const;
  MachineTime countsSinceStart() const;

  std::unique_ptr<WindowCanvas> canvas_;
  KeyTranslator translator_;
  KeyboardBuffer* keyboard_ = nullptr;
  MachineClock* clock_ = nullptr;
  const HostClock::time_point start_ = HostClock::now();
  bool redraw_ = false;
  bool text_mode_ = false;
  bool cursor_hidden_ = true;
  bool cursor_shown_ = false;
  // The event type that wake() pushes; (Uint32)-1 when SDL had none left to give.
  std::uint32_t wake_event_ = static_cast<std::uint32_t>(-1);
};

}  // namespace zanfly
