// The window front end: presents snapshots scaled to 4:3, waits for SDL's events without
// spinning, feeds the keyboard buffer, blinks the cursor and stops the machine when the window
// is closed or its X connection is lost; at the end it keeps a last screen that holds text
// until a key, a click or the window's close.
#include "host/window/private/sdl_window_front_end.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/last_screen.hpp"
#include "machine/cga_look.hpp"

namespace zanfly {
namespace {

// A lost window's SDL objects: reachable from here until the process ends (so that no leak is
// reported), and never destroyed.
WindowCanvas* g_abandoned_canvas = nullptr;
XConnectionWatch* g_abandoned_watch = nullptr;

}  // namespace

SdlWindowFrontEnd::WakeFd::WakeFd() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd < 0) {
    throw WindowUnavailable(std::string("cannot make an event descriptor: ") +
                            std::strerror(errno));
  }
}

SdlWindowFrontEnd::WakeFd::~WakeFd() {
  ::close(fd);
}

std::unique_ptr<FrontEnd> makeWindowFrontEnd(const WindowOptions& options) {
  return std::make_unique<SdlWindowFrontEnd>(options);
}

SdlWindowFrontEnd::SdlWindowFrontEnd(const WindowOptions& options) {
  // Ctrl-C in the terminal that started us belongs to the launcher, not to SDL's event queue.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A full-screen window stays when another window takes the focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  canvas_ = std::make_unique<WindowCanvas>(options);
  size_notice_ = canvas_->sizeNotice();
  x_watch_ = std::make_unique<XConnectionWatch>(canvas_->window(), [this] { onConnectionLost(); });
  wake_event_ = SDL_RegisterEvents(1);
  SDL_StartTextInput();
}

void SdlWindowFrontEnd::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_fd_.fd, &one, sizeof one);
  if (watchesXConnection() || wake_event_ == static_cast<std::uint32_t>(-1)) {
    return;
  }
  SDL_Event event{};
  event.type = wake_event_;
  SDL_PushEvent(&event);
}

SdlWindowFrontEnd::~SdlWindowFrontEnd() {
  abandonLostWindow();
}

void SdlWindowFrontEnd::attach(KeyboardBuffer& keyboard, MachineClock& clock) {
  keyboard_ = &keyboard;
  clock_ = &clock;
  if (lost_) {
    clock_->requestStop(kConnectionLostReason, kClosedExitStatus);
  }
}

void SdlWindowFrontEnd::onConnectionLost() {
  lost_ = true;
  if (clock_ != nullptr) {
    clock_->requestStop(kConnectionLostReason, kClosedExitStatus);
  }
}

bool SdlWindowFrontEnd::waitForXOrWake(int wait_ms) {
  const bool x_watched = !lost_ && watchesXConnection();
  if (x_watched) {
    // Events Xlib has read already (while presenting) would not make the socket readable.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      return true;
    }
  }
  std::array<pollfd, 2> fds{};
  fds[0] = {.fd = wake_fd_.fd, .events = POLLIN, .revents = 0};
  fds[1] = {.fd = x_watched ? x_watch_->connectionFd() : -1, .events = POLLIN, .revents = 0};
  const int ready = ::poll(fds.data(), fds.size(), wait_ms);
  if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wake_fd_.fd, &count, sizeof count);
  }
  // A failed poll is taken as news from X, which the next pump then reads (or finds gone).
  return ready < 0 || fds[1].revents != 0;
}

void SdlWindowFrontEnd::abandonLostWindow() {
  if (!lost_) {
    return;
  }
  if (canvas_) {
    g_abandoned_canvas = canvas_.release();
  }
  if (x_watch_) {
    g_abandoned_watch = x_watch_.release();
  }
}

void SdlWindowFrontEnd::present(const AdapterSnapshot& snapshot) {
  if (!canvas_ || lost_) {
    return;
  }
  text_mode_ = !snapshot.info.graphics;
  cursor_hidden_ = snapshot.cursor_hidden;
  cursor_shown_ = cursorBlinks() && cursorShownNow();
  picture_.update(snapshot, cursor_shown_);
  canvas_->draw(picture_.picture(), picture_.changed(), cgaColorRgb(snapshot.borderColor()));
  canvas_->present();
  redraw_ = false;
}

void SdlWindowFrontEnd::pumpInput(std::chrono::milliseconds timeout) {
  if (!canvas_) {
    return;
  }
  if (lost_) {
    waitForXOrWake(
        static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX)));
    return;
  }
  auto wait = timeout;
  if (cursorBlinks()) {
    // Wake for the cursor's next change so that it blinks on time.
    const auto to_blink = std::chrono::milliseconds(
        millisecondsFromCounts(countsToNextCursorBlink(countsSinceStart())) + 1);
    wait = std::min(wait, to_blink);
  }
  const int wait_ms =
      static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INT_MAX));
  SDL_Event event;
  if (watchesXConnection()) {
    if (waitForXOrWake(wait_ms)) {
      while (!lost_ && SDL_PollEvent(&event) != 0) {
        handle(event);
      }
    } else {
      // Nothing came from X since the pump before the wait (a wake, the timeout): SDL's queue is
      // read without pumping X once more.
      while (!lost_ && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handle(event);
      }
    }
  } else if (SDL_WaitEventTimeout(&event, wait_ms) != 0) {
    handle(event);
    while (SDL_PollEvent(&event) != 0) {
      handle(event);
    }
  }
  for (const KeyAction& action : translator_.flush()) {
    apply(action);
  }
}

bool SdlWindowFrontEnd::wantsRedraw() {
  if (lost_) {
    return false;
  }
  return redraw_ || (cursorBlinks() && cursorShownNow() != cursor_shown_);
}

void SdlWindowFrontEnd::finish(const AdapterSnapshot& last) {
  // The screen the program left, when it shows anything, stays for the user to read, as DOS
  // left it for the next program; a run stopped from outside leaves none.
  if (canvas_ && !lost_ && clock_ != nullptr && !clock_->stopRequested() &&
      !lastScreenText(last).empty()) {
    holdLastScreen(last);
  }
  abandonLostWindow();
  x_watch_.reset();
  canvas_.reset();
}

void SdlWindowFrontEnd::holdLastScreen(const AdapterSnapshot& last) {
  // A stop (a signal) is looked at this often.
  constexpr std::chrono::milliseconds kHeldLook{100};
  keyboard_ = nullptr;  // keys typed now come too late for the program
  holding_ = true;
  present(last);
  while (!dismissed_ && !lost_ && !clock_->stopRequested()) {
    pumpInput(kHeldLook);
    if (!dismissed_ && !lost_ && wantsRedraw()) {
      present(last);
    }
  }
  holding_ = false;
}

void SdlWindowFrontEnd::handle(const SDL_Event& event) {
  if (holding_ && (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN)) {
    dismissed_ = true;
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      if (clock_ != nullptr) {
        clock_->requestStop(kClosedReason, kClosedExitStatus);
      }
      return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          if (clock_ != nullptr) {
            clock_->requestStop(kClosedReason, kClosedExitStatus);
          }
          return;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          redraw_ = true;
          canvas_->invalidate();
          break;
        default: break;
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The renderer's device was lost (a driver update, a GPU reset): its textures are gone.
      canvas_->dropTexture();
      redraw_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = true;
      canvas_->invalidate();
      break;
    default: break;
  }
  for (const KeyAction& action : translator_.translate(event)) {
    apply(action);
  }
}

void SdlWindowFrontEnd::apply(const KeyAction& action) {
  if (const PcKey* key = std::get_if<PcKey>(&action)) {
    if (keyboard_ != nullptr) {
      keyboard_->type(*key);
    }
  } else if (std::holds_alternative<ToggleFullscreen>(action)) {
    canvas_->setFullscreen(!canvas_->fullscreen());
    canvas_->invalidate();
    redraw_ = true;
  }
}

bool SdlWindowFrontEnd::cursorBlinks() const {
  return text_mode_ && !cursor_hidden_;
}

bool SdlWindowFrontEnd::cursorShownNow() const {
  return cursorShownAt(countsSinceStart());
}

MachineTime SdlWindowFrontEnd::countsSinceStart() const {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(HostClock::now() - start_);
  return countsFromNanoseconds(
      static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0)));
}

}  // namespace zanfly
