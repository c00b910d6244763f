// The page's interface to the machine: plain C functions that the page's script calls (through
// emscripten's module object). The page runs one program at a time; between runs it shows the
// start-up screen or the screen the last run left. Every function runs on the page's one thread,
// while the machine is asleep in one of its waits or has not started.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/web/page_run.hpp"
#include "host/web/page_test_hooks.hpp"
#include "host/web/private/dom_keys.hpp"
#include "host/web/private/page_picture.hpp"
#include "machine/cga_look.hpp"

namespace zanfly {
namespace {

struct Page {
  WebClock page_clock;  // the start-up screen's cursor blinks on it
  CgaAdapter start_screen;
  std::unique_ptr<PageRun> run;
  std::uint64_t shown_change = ~std::uint64_t{0};
  int shown_blink = -1;
  bool cursor_shown = false;
  RgbaPicture picture;
  std::vector<double> messages;     // the forecast's messages the page takes
  std::array<char, 64> key_text{};  // a keydown's code and key, written by the page
  std::string screen_text;          // the tests' reading of a screen
};

// The page's one machine and what it shows: the module's state between the page's calls, which
// reach it only through the functions below.
Page& page() {
  static Page instance;
  return instance;
}

CgaAdapter& shownAdapter(Page& p) {
  return p.run ? p.run->adapter() : p.start_screen;
}

MachineTime shownTime(Page& p) {
  return p.run ? p.run->clock().now() : p.page_clock.now();
}

}  // namespace
}  // namespace zanfly

using zanfly::page;

extern "C" {

// Shows the page's start-up screen (until the next run starts); `touch` non-zero asks for a tap
// (a device with a touch screen alone) instead of a key.
EMSCRIPTEN_KEEPALIVE void zanfly_show_start_screen(int touch) {
  zanfly::Page& p = page();
  p.run.reset();
  zanfly::drawStartScreen(p.start_screen, touch != 0);
  p.shown_change = ~std::uint64_t{0};
}

// Starts a run of the program, machine time 0 now, and returns its exit status when it has
// ended (the page calls it asynchronously: it sleeps wherever the program waits).
EMSCRIPTEN_KEEPALIVE int zanfly_run() {
  zanfly::Page& p = page();
  try {
    p.run = std::make_unique<zanfly::PageRun>();
    p.shown_change = ~std::uint64_t{0};
    return p.run->run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zanfly: %s\n", error.what());
    return 1;
  }
}

// The width and the height of the 4:3 area the screen takes in a window of `width` x `height`
// device pixels: the monitor's one fit.
EMSCRIPTEN_KEEPALIVE int zanfly_monitor_width(int width, int height) {
  return zanfly::monitorAreaWithin(width, height).width;
}
EMSCRIPTEN_KEEPALIVE int zanfly_monitor_height(int width, int height) {
  return zanfly::monitorAreaWithin(width, height).height;
}

// Whether zanfly_frame would draw something new: the screen changed, or the cursor blinked.
EMSCRIPTEN_KEEPALIVE int zanfly_frame_due() {
  zanfly::Page& p = page();
  const int blink = zanfly::cursorShownAt(shownTime(p)) ? 1 : 0;
  return shownAdapter(p).changeCounter() != p.shown_change || blink != p.shown_blink ? 1 : 0;
}

// Milliseconds until the cursor of the screen shown last next turns on or off; -1 when that
// screen shows no cursor.
EMSCRIPTEN_KEEPALIVE double zanfly_ms_to_next_blink() {
  zanfly::Page& p = page();
  if (!p.cursor_shown) {
    return -1.0;
  }
  const zanfly::MachineTime counts = zanfly::countsToNextCursorBlink(shownTime(p));
  return static_cast<double>(zanfly::nanosecondsFromCounts(counts)) / 1e6;
}

// Renders the screen into the RGBA picture when it changed (or the cursor blinked) since the
// last call; returns 1 then, else 0. zanfly_frame_pixels/width/height describe the picture.
EMSCRIPTEN_KEEPALIVE int zanfly_frame() {
  zanfly::Page& p = page();
  zanfly::CgaAdapter& adapter = shownAdapter(p);
  const int blink = zanfly::cursorShownAt(shownTime(p)) ? 1 : 0;
  const std::uint64_t change = adapter.changeCounter();
  if (change == p.shown_change && blink == p.shown_blink) {
    return 0;
  }
  const zanfly::AdapterSnapshot snapshot = adapter.snapshot();
  const bool cursor_shows = !snapshot.info.graphics && !snapshot.cursor_hidden;
  p.cursor_shown = cursor_shows;
  if (snapshot.change_count == p.shown_change && !cursor_shows) {
    p.shown_blink = blink;
    return 0;  // only the blink phase moved, and no cursor shows
  }
  zanfly::drawRgba(snapshot, blink == 1, p.picture);
  p.shown_change = snapshot.change_count;
  p.shown_blink = blink;
  return 1;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* zanfly_frame_pixels() {
  return page().picture.rgba.data();
}
EMSCRIPTEN_KEEPALIVE int zanfly_frame_width() {
  return page().picture.width;
}
EMSCRIPTEN_KEEPALIVE int zanfly_frame_height() {
  return page().picture.height;
}
// The rows the last zanfly_frame changed (the rest of the picture is as before).
EMSCRIPTEN_KEEPALIVE int zanfly_frame_changed_top() {
  return page().picture.changed_top;
}
EMSCRIPTEN_KEEPALIVE int zanfly_frame_changed_rows() {
  return page().picture.changed_rows;
}
// A key typed on the PC's keyboard: its character code and scan code (character 0 for an
// extended key). Returns 0 when no run takes keys or the buffer is full.
EMSCRIPTEN_KEEPALIVE int zanfly_key(int character, int scan) {
  zanfly::Page& p = page();
  if (!p.run || p.run->ended()) {
    return 0;
  }
  return p.run->keyboard().push(
             zanfly::PcKey{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)})
             ? 1
             : 0;
}

// The tone output's forecast since the last call, for the audio worklet: SpeakerOutbox's
// messages of four numbers each. Returns how many numbers; zanfly_speaker_messages_at gives
// their place (until the next call).
EMSCRIPTEN_KEEPALIVE int zanfly_speaker_messages() {
  zanfly::Page& p = page();
  p.messages.clear();
  if (p.run) {
    const std::span<const double> pending = p.run->sound().pending();
    p.messages.assign(pending.begin(), pending.end());
    p.run->sound().taken();
  }
  return static_cast<int>(p.messages.size());
}
EMSCRIPTEN_KEEPALIVE const double* zanfly_speaker_messages_at() {
  return page().messages.data();
}

// The tones the run has queued so far (for the pace).
EMSCRIPTEN_KEEPALIVE double zanfly_test_tones_queued() {
  zanfly::Page& p = page();
  return p.run ? static_cast<double>(p.run->sound().tonesQueued()) : 0.0;
}

// The page's clock (milliseconds) at the run's machine time 0; -1 when no run has started.
EMSCRIPTEN_KEEPALIVE double zanfly_run_start_ms() {
  zanfly::Page& p = page();
  return p.run ? p.run->clock().startMs() : -1.0;
}

// Machine time of the run (or of the page, between runs) in milliseconds.
EMSCRIPTEN_KEEPALIVE double zanfly_now_ms() {
  zanfly::Page& p = page();
  return static_cast<double>(zanfly::millisecondsFromCounts(zanfly::shownTime(p)));
}
}

// ---- keys by name, and the hooks of the page's tests ----

extern "C" {

// Where the page writes a keydown's DOM `code` and `key`, each ending in a zero byte (ASCII;
// a `key` of any other characters is written empty), for zanfly_key_event.
EMSCRIPTEN_KEEPALIVE char* zanfly_key_event_buffer() {
  return page().key_text.data();
}

// The keydown whose code and key the page wrote into zanfly_key_event_buffer, with the shift
// keys held (non-zero: held) and Num Lock's state, through the keyboard model. Returns 0 when
// the key puts nothing in the buffer, no run takes keys, or the buffer is full.
EMSCRIPTEN_KEEPALIVE int zanfly_key_event(int shift, int ctrl, int alt, int num_lock) {
  char* text = zanfly_key_event_buffer();
  text[63] = '\0';
  const std::string_view code(text);
  const std::size_t key_at = std::min<std::size_t>(code.size() + 1, 63);
  const std::string_view key(text + key_at);
  const std::optional<zanfly::PcKey> pc_key = zanfly::pcKeyOfDomKey(
      code, key, zanfly::ShiftState{shift != 0, ctrl != 0, alt != 0, num_lock != 0});
  return pc_key ? zanfly_key(pc_key->character, pc_key->scan) : 0;
}

// The text of the screen as the last command of the run left it ("" before any).
EMSCRIPTEN_KEEPALIVE const char* zanfly_test_command_screen() {
  zanfly::Page& p = page();
  p.screen_text =
      p.run && p.run->commandScreen() ? zanfly::screenText(*p.run->commandScreen()) : "";
  return p.screen_text.c_str();
}

// The forecast of the program's speaker for its first `ms` milliseconds on virtual time (no
// keys), as zanfly_speaker_messages gives it; zanfly_speaker_messages_at gives its place.
EMSCRIPTEN_KEEPALIVE int zanfly_test_program_forecast(int ms) {
  zanfly::Page& p = page();
  p.messages =
      zanfly::programForecast(zanfly::countsFromMilliseconds(static_cast<std::uint64_t>(ms)));
  return static_cast<int>(p.messages.size());
}
}
