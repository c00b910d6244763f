// The window front end's machinery behind makeWindowFrontEnd(): the canvas, the key
// translator, the cursor blink and the way a closed window, or a lost X connection, stops the
// machine.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "host/front_end.hpp"
#include "host/window/private/key_translator.hpp"
#include "host/window/private/window_canvas.hpp"
#include "host/window/private/x_connection_watch.hpp"
#include "host/window/window_front_end.hpp"

namespace zanfly {

class SdlWindowFrontEnd final : public FrontEnd {
 public:
  // The reason given to the machine clock when the window is closed.
  static constexpr const char* kClosedReason = "the window was closed";
  // The reason given when the window's X connection was lost (the window killed, the X server
  // gone): a stop like a closed window's, with the same exit status.
  static constexpr const char* kConnectionLostReason = "the connection to the X display was lost";
  // The program's exit status in every case, a closed window included.
  static constexpr int kClosedExitStatus = 0;

  explicit SdlWindowFrontEnd(const WindowOptions& options);
  ~SdlWindowFrontEnd() override;

  void attach(KeyboardBuffer& keyboard, MachineClock& clock) override;
  void present(const AdapterSnapshot& snapshot) override;
  void pumpInput(std::chrono::milliseconds timeout) override;
  bool wantsRedraw() override;
  // Shows `last` until a key, a click, the window's close or a stop when it holds text (an error
  // report, what a command left); closes at once when it shows nothing.
  void finish(const AdapterSnapshot& last) override;
  // A --scale the screen could not hold, said after the end.
  std::string endNotice() override { return size_notice_; }

  // Any thread. Ends the main thread's pumpInput() wait at once, so that a run loop can wait
  // long when nothing happens and still present a change without delay (the machine thread
  // calls it when the adapter changes). SDL's event queue may be written from any thread.
  void wake() override;

  // For tests: the canvas (empty after finish()).
  WindowCanvas* canvas() { return canvas_.get(); }
  // Whether the last present() showed the cursor in its visible phase.
  bool cursorShownInLastPresent() const { return cursor_shown_; }
  // Whether the window's X connection is watched for its loss (an X11 window).
  bool watchesXConnection() const { return x_watch_ && x_watch_->watching(); }
  // Whether the window's connection was lost: from then on nothing is shown and no SDL video
  // call is made; pumpInput() only waits (for wake() or its timeout).
  bool connectionLost() const { return lost_; }

 private:
  using HostClock = std::chrono::steady_clock;

  void handle(const SDL_Event& event);
  // After the run: `last` shown until a key or a click (dismissed_), the window's close or a
  // stop, the connection's loss.
  void holdLastScreen(const AdapterSnapshot& last);
  // Main thread, from inside the X call that found the connection gone.
  void onConnectionLost();
  // Waits at most `wait_ms` for the X connection to have something (when it is watched and not
  // lost) or for wake(); returns at once when SDL already holds events. Whether X may have sent
  // something (or SDL held events): else only a wake or the timeout ended the wait.
  bool waitForXOrWake(int wait_ms);
  // After a lost connection: the window's SDL objects are kept, never given back, since every
  // way SDL gives them back talks to the dead display (it would wait for ever for the window's
  // end, or Xlib would exit at the display's close). The process ends soon after.
  void abandonLostWindow();
  void apply(const KeyAction& action);
  // Whether the last snapshot shows a blinking cursor, and the phase it is in now.
  bool cursorBlinks() const;
  bool cursorShownNow() const;
  MachineTime countsSinceStart() const;

  std::unique_ptr<WindowCanvas> canvas_;
  KeptPicture picture_;      // the adapter's picture as last drawn
  std::string size_notice_;  // the canvas's, kept past finish()
  // Destroyed before the canvas, whose end closes the display it watches.
  std::unique_ptr<XConnectionWatch> x_watch_;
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
  bool lost_ = false;
  bool holding_ = false;  // the last screen is held: a key or a click dismisses it
  bool dismissed_ = false;
  // What wake() writes to while the X connection is watched (SDL's own wake-up would go through
  // a second X connection, which could find the loss on another thread, where nothing watches).
  struct WakeFd {
    WakeFd();
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;
    int fd = -1;
  };
  WakeFd wake_fd_;
};

}  // namespace zanfly
