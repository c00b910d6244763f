// The window front end: presents snapshots scaled to 4:3, waits for SDL's events without
// spinning, feeds the keyboard buffer, blinks the cursor and stops the machine when the window
// is closed.
#include "host/window/private/sdl_window_front_end.hpp"

#include <SDL.h>

#include <algorithm>
#include <climits>

#include "machine/cga_look.hpp"

namespace zanfly {

std::unique_ptr<FrontEnd> makeWindowFrontEnd(const WindowOptions& options) {
  return std::make_unique<SdlWindowFrontEnd>(options);
}

SdlWindowFrontEnd::SdlWindowFrontEnd(const WindowOptions& options) {
  // Ctrl-C in the terminal that started us belongs to the launcher, not to SDL's event queue.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A full-screen window stays when another window takes the focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  canvas_ = std::make_unique<WindowCanvas>(options);
  wake_event_ = SDL_RegisterEvents(1);
  SDL_StartTextInput();
}

void SdlWindowFrontEnd::wake() {
  if (wake_event_ == static_cast<std::uint32_t>(-1)) {
    return;
  }
  SDL_Event event{};
  event.type = wake_event_;
  SDL_PushEvent(&event);
}

SdlWindowFrontEnd::~SdlWindowFrontEnd() = default;

void SdlWindowFrontEnd::attach(KeyboardBuffer& keyboard, MachineClock& clock) {
  keyboard_ = &keyboard;
  clock_ = &clock;
}

void SdlWindowFrontEnd::present(const AdapterSnapshot& snapshot) {
  if (!canvas_) {
    return;
  }
  text_mode_ = !snapshot.info.graphics;
  cursor_hidden_ = snapshot.cursor_hidden;
  cursor_shown_ = cursorBlinks() && cursorShownNow();
  canvas_->draw(snapshot.picture(cursor_shown_), cgaColorRgb(snapshot.borderColor()));
  canvas_->present();
  redraw_ = false;
}

void SdlWindowFrontEnd::pumpInput(std::chrono::milliseconds timeout) {
  if (!canvas_) {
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
  if (SDL_WaitEventTimeout(&event, wait_ms) != 0) {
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
  return redraw_ || (cursorBlinks() && cursorShownNow() != cursor_shown_);
}

void SdlWindowFrontEnd::finish(const AdapterSnapshot& /*last*/) {
  canvas_.reset();
}

void SdlWindowFrontEnd::handle(const SDL_Event& event) {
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
        case SDL_WINDOWEVENT_SHOWN: redraw_ = true; break;
        default: break;
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The renderer's device was lost (a driver update, a GPU reset): its textures are gone.
      canvas_->dropTexture();
      redraw_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET: redraw_ = true; break;
    default: break;
  }
  for (const KeyAction& action : translator_.translate(event)) {
    apply(action);
  }
}

void SdlWindowFrontEnd::apply(const KeyAction& action) {
  if (const PcKey* key = std::get_if<PcKey>(&action)) {
    if (keyboard_ != nullptr) {
      keyboard_->push(*key);
    }
  } else if (std::holds_alternative<ToggleFullscreen>(action)) {
    canvas_->setFullscreen(!canvas_->fullscreen());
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
