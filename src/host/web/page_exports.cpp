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
  std::span<const float> samples;
  std::array<char, 64> key_text{};  // a keydown's code and key, written by the page
  std::string screen_text;          // the tests' reading of a screen
  std::vector<float> test_sound;    // the tests' rendering of the program's first moments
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

// Shows the page's start-up screen (until the next run starts).
EMSCRIPTEN_KEEPALIVE void zanfly_show_start_screen() {
  zanfly::Page& p = page();
  p.run.reset();
  zanfly::drawStartScreen(p.start_screen);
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

// Runs the machine's events that are due (the tone clock records the speaker's changes at
// their times), then renders the speaker's samples due since the last call (48,000 Hz mono);
// returns their count, zanfly_audio_samples their place. None when no run is going.
EMSCRIPTEN_KEEPALIVE int zanfly_audio() {
  zanfly::Page& p = page();
  if (!p.run) {
    p.samples = {};
    return 0;
  }
  if (!p.run->ended()) {
    p.run->clock().runDueEvents();
  }
  p.samples = p.run->sound().render(p.run->clock().now());
  return static_cast<int>(p.samples.size());
}
EMSCRIPTEN_KEEPALIVE const float* zanfly_audio_samples() {
  return page().samples.data();
}

// The speaker's changes the run's sound has rendered so far: the tones played (for the pace).
EMSCRIPTEN_KEEPALIVE double zanfly_test_speaker_changes() {
  zanfly::Page& p = page();
  return p.run ? static_cast<double>(p.run->sound().changesTaken()) : 0.0;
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

// The program's speaker for its first `ms` milliseconds on virtual time; returns the number of
// samples, zanfly_audio_samples their place (until the next call of either).
EMSCRIPTEN_KEEPALIVE int zanfly_test_program_sound(int ms) {
  zanfly::Page& p = page();
  p.test_sound =
      zanfly::programSound(zanfly::countsFromMilliseconds(static_cast<std::uint64_t>(ms)));
  p.samples = p.test_sound;
  return static_cast<int>(p.test_sound.size());
}
}
