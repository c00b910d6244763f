// The window front end under SDL's dummy video driver with the software renderer: the picture
// read back from the renderer, keys pushed as SDL events, and the closed window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/display_services.hpp"
#include "host/clock/real_clock.hpp"
#include "host/window/private/picture_scaler.hpp"
#include "host/window/private/sdl_window_front_end.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "prank/screen_texts.hpp"
#include "runtime/byte_string.hpp"

namespace zanfly {
namespace {

// Each test gets its own adapter, keyboard buffer, clock and front end. A test draws into adapter_
// and hands a snapshot to the front end or its canvas, then reads pixels or counters back. Input
// goes the other way: events pushed to SDL's queue are taken by pumpInput() and end up in
// keyboard_ or as a stop on clock_.
class WindowFrontEndTest : public testing::Test {
 protected:
  void SetUp() override {
    // SDL reads this hint when its video part starts, so it has to be set before the front end is
    // made.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    WindowOptions options;
    // Scale 1 is a 640x480 window, the size the pixel counts and coordinates in the tests build
    // on.
    options.scale = 1;
    options.software_renderer = true;
    front_end_ = std::make_unique<SdlWindowFrontEnd>(options);
    front_end_->attach(keyboard_, clock_);
  }
  // An ordinary end: the start-up screen back, cleared (a test may have finished already).
  void TearDown() override { front_end_->finish(CgaAdapter().snapshot()); }

  // Takes the events the window's opening queued (shown, exposed) and presents the adapter.
  void presentSettled() {
    // An exposed event left in the queue would ask for a redraw later and upset the tests that
    // expect none.
    front_end_->pumpInput(std::chrono::milliseconds(0));
    front_end_->present(adapter_.snapshot());
  }

  // Shows the adapter and reads back what the renderer drew, before it is presented.
  Frame shown() {
    const AdapterSnapshot snapshot = adapter_.snapshot();
    // Draws on the canvas directly, not through the front end's present(). Picture and border
    // colour come from one snapshot, so the bars always belong to the picture beside them.
    WindowCanvas& canvas = *front_end_->canvas();
    canvas.draw(snapshot.picture(false), cgaColorRgb(snapshot.borderColor()));
    Frame frame = canvas.readBack();
    canvas.present();
    return frame;
  }

  // Fills in the window id, which keyEvent() and textEvent() leave out. Text events go through
  // here too: SDL keeps windowID at the same place in both event structures. A failed ASSERT
  // leaves only this helper, and the calling test goes on.
  void pushEvent(SDL_Event event) {
    event.key.windowID = front_end_->canvas()->windowId();
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  // Pumps until the keyboard buffer holds `count` keys (bounded: the events are queued).
  std::vector<PcKey> keysAfterPumping(std::size_t count) {
    // At most 100 rounds of up to 10 ms: a key that never comes costs about a second and then
    // shows as a difference in the caller's comparison, not as a hang.
    for (int i = 0; i < 100 && keyboard_.size() < count; ++i) {
      front_end_->pumpInput(std::chrono::milliseconds(10));
      keyboard_.admitTyped();  // as the machine does where a wait ends
    }
    std::vector<PcKey> keys;
    // take() gives nothing once the buffer is empty, so this drains it, including keys beyond the
    // count asked for.
    while (const auto key = keyboard_.take()) {
      keys.push_back(*key);
    }
    return keys;
  }

  // Members are destroyed in reverse order: front_end_ stands last so that it goes before the
  // keyboard buffer and the clock it was attached to.
  CgaAdapter adapter_;
  KeyboardBuffer keyboard_;
  RealClock clock_;
  std::unique_ptr<SdlWindowFrontEnd> front_end_;
};

// How many window pixels the last present() sent.
int sentPixels(const WindowCanvas& canvas) {
  int pixels = 0;
  // Overlapping rectangles would be counted twice, so the sum is never less than the area really
  // covered.
  for (const SDL_Rect& rect : canvas.lastPresented()) {
    pixels += rect.w * rect.h;
  }
  return pixels;
}

// The program's first alarm pass: the two-colour mode, one circle and the two warning lines.
void drawFirstAlarmPass(CgaAdapter& adapter) {
  DisplayServices display(adapter);
  display.initDisplay();
  display.setColor(2, 6, std::nullopt);
  display.clearScreen();
  display.setScreenMode(2);
  display.drawCircle(250, 100, 10.0F);
  display.locate(12, 25);
  display.printString(warningBanner());
  for (int i = 0; i < 3; ++i) {
    display.printNewline();
  }
  display.printString(warningText());
  display.printNewline();
}

// The reveal's colours and its first line: brown on green in the four-colour mode.
void drawRevealStart(CgaAdapter& adapter) {
  DisplayServices display(adapter);
  display.initDisplay();
  display.setScreenMode(2);
  // Width 40 is what turns mode 2 into the four-colour mode. The colours come after it, and their
  // first number, 2, is the green background that the wide-window test looks for in the bars.
  display.setWidth(40);
  display.setColor(2, 6, std::nullopt);
  display.locate(5, 1);
  display.printString(revealLine1());
}

TEST_F(WindowFrontEndTest, TheFirstAlarmPassIsRenderedAsTheAdapterPictureScaledTo4To3) {
  drawFirstAlarmPass(adapter_);
  const Frame frame = shown();
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  // 640x480 is exactly 4:3, so there are no bars and the border colour given here does not show.
  // Each of the 200 picture rows covers 2.4 window rows on average.
  const Frame expected = windowFrame(adapter_.picture(), 640, 480, 0x000000);
  EXPECT_TRUE(frame.pixels == expected.pixels);
  // The comparison alone would also pass if nothing had been drawn, as both sides would be equally
  // blank.
  EXPECT_GT(std::count(frame.pixels.begin(), frame.pixels.end(), 0xFFFFFFu), 1000)
      << "the circle and the warning show white";
}

TEST_F(WindowFrontEndTest, PassAfterPassOnlyTheChangedPartIsSentAndTheWindowEqualsAFullRedraw) {
  drawFirstAlarmPass(adapter_);
  presentSettled();
  WindowCanvas& canvas = *front_end_->canvas();
  // The rings are added one over another without clearing, so each present() has only the newest
  // ring to send, first small ones and then large ones.
  for (const int radius : {11, 12, 60, 61}) {
    {
      // The block ends the edit before the snapshot below is taken.
      CgaAdapter::Edit edit(adapter_);
      for (int degree = 0; degree < 720; ++degree) {
        // 720 half-degree steps make one full turn, close enough together to leave no gaps at
        // radius 61.
        const double angle = degree * 3.14159265 / 360.0;
        // Picture rows are 2.4 times as tall as columns are wide, so the height is flattened by
        // 0.42: radius 60 reaches 60 columns but 25 rows, and 25 * 2.4 is again 60 window pixels.
        edit.setPixel(250 + static_cast<int>(radius * std::cos(angle)),
                      100 + static_cast<int>(radius * 0.42 * std::sin(angle)), 1);
      }
    }
    front_end_->present(adapter_.snapshot());
    const int sent = sentPixels(canvas);
    EXPECT_GT(sent, 0);
    // The limit is 15360 of the window's 307200 pixels.
    EXPECT_LT(sent, 640 * 480 / 20) << "a ring sends little more than its pixels";
    // Compared with the whole picture, not just the ring, so that a changed pixel left out of the
    // sent parts is noticed.
    const Frame expected = windowFrame(adapter_.picture(), 640, 480, 0x000000);
    EXPECT_TRUE(canvas.readBack().pixels == expected.pixels) << "radius " << radius;
  }
  front_end_->present(adapter_.snapshot());  // no change: nothing is sent
  EXPECT_TRUE(canvas.lastPresented().empty());
  {
    CgaAdapter::Edit edit(adapter_);  // the restart: the whole picture
    edit.fillPixels(0, 0, 639, 199, 0);
  }
  front_end_->present(adapter_.snapshot());
  EXPECT_TRUE(canvas.readBack().pixels == windowFrame(adapter_.picture(), 640, 480, 0).pixels);
}

TEST_F(WindowFrontEndTest, TheRevealFillsTheBarsOfAWideWindowWithItsGreenBackground) {
  drawRevealStart(adapter_);
  SDL_Window* window = SDL_GetWindowFromID(front_end_->canvas()->windowId());
  // The 4:3 area of a 900x480 window is 640 wide, which leaves (900 - 640) / 2 = 130 columns on
  // each side. The pixel (10, 10) checked below lies in the left bar.
  SDL_SetWindowSize(window, 900, 480);
  const Frame frame = shown();
  ASSERT_EQ(frame.width, 900);
  const Frame expected = windowFrame(adapter_.picture(), 900, 480, cgaColorRgb(2));
  EXPECT_TRUE(frame.pixels == expected.pixels);
  // A fixed value, because the comparison above takes the colour from cgaColorRgb() on both sides.
  EXPECT_EQ(frame.at(10, 10), 0x00AA00u) << "the bar shows the background colour";
}

TEST_F(WindowFrontEndTest, ADoubleSizeWindowRepeatsEachColumnTwice) {
  // The dummy driver's screen is 1024x768: a window made twice as big by hand.
  SDL_SetWindowSize(SDL_GetWindowFromID(front_end_->canvas()->windowId()), 1280, 960);
  front_end_->pumpInput(std::chrono::milliseconds(0));
  drawFirstAlarmPass(adapter_);
  const Frame frame = shown();
  ASSERT_EQ(frame.width, 1280);
  ASSERT_EQ(frame.height, 960);
  const RgbImage picture = rgbImage(adapter_.picture());
  for (int x = 0; x < 1280; ++x) {
    // The row is chosen by the centre of the window row: (2 * 500 + 1) * 200 / 1920 is 104 in
    // whole numbers, and picture row 104 covers window rows from 499.2 to 504.
    ASSERT_EQ(frame.at(x, 500), picture.rgbAt(x / 2, (2 * 500 + 1) * 200 / (2 * 960)));
  }
}

TEST_F(WindowFrontEndTest, AScaleLargerThanTheScreenHoldsOpensTheLargestThatFits) {
  // The assignment below makes the new front end before it destroys the old one, so the old window
  // has to be ended first.
  front_end_->finish(adapter_.snapshot());
  WindowOptions options;
  options.scale = 16;  // 10240x7680
  options.software_renderer = true;
  front_end_ = std::make_unique<SdlWindowFrontEnd>(options);
  SDL_Rect screen{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &screen), 0) << SDL_GetError();
  const Frame frame = shown();
  EXPECT_LE(frame.width, screen.w);
  EXPECT_LE(frame.height, screen.h);
  // On a 1024x768 screen scale 2 would need 1280x960, so the window opens at scale 1 and is 640
  // wide.
  EXPECT_EQ(frame.width, 640 * fittingScale(screen.w, screen.h));
  // Said after the end, as the terminal's left-out rows are; a scale that fits says nothing.
  front_end_->finish(adapter_.snapshot());
  const std::string notice = front_end_->endNotice();
  // rfind() with position 0 looks only at the start of the text, so 0 means that the notice begins
  // with these words.
  EXPECT_EQ(notice.rfind("--scale 16 (10240x7680) did not fit the screen's ", 0), 0U) << notice;
  EXPECT_NE(notice.find("the window opened at " + std::to_string(fittingScale(screen.w, screen.h))),
            std::string::npos)
      << notice;
  options.scale = 1;
  front_end_ = std::make_unique<SdlWindowFrontEnd>(options);
  EXPECT_EQ(front_end_->endNotice(), "");
}

SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = sym;
  // The modifiers travel in the event itself: pushing an event does not change SDL's own modifier
  // state.
  event.key.keysym.mod = mod;
  return event;
}

SDL_Event textEvent(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // The bound keeps a long text out of the array's last byte; a short one is ended and padded with
  // zeros by strncpy.
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

TEST_F(WindowFrontEndTest, PushedKeyEventsReachTheKeyboardBufferAsPcKeys) {
  struct Typed {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    Uint16 mod;
    const char* text;  // null: the key types no text
    PcKey key;
  };
  // The first number of a key is its character code, or 0 where it has none, and the second its
  // scan code. Alt+X stays {0, 45} although a text event "x" follows it, Ctrl+C gives 3 without
  // any text, and the two UTF-8 bytes of the last row become the single code 0x82 with the scan
  // code of E.
  const Typed typed[] = {
      {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, "a", {97, 30}},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, "A", {65, 30}},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, nullptr, {13, 28}},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, nullptr, {27, 1}},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, " ", {32, 57}},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, nullptr, {0, 59}},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, nullptr, {0, 84}},
      {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, nullptr, {0, 72}},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, nullptr, {0, 115}},
      {SDL_SCANCODE_X, SDLK_x, KMOD_LALT, "x", {0, 45}},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, nullptr, {3, 46}},
      {SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, nullptr, {0, 134}},
      {SDL_SCANCODE_E, SDLK_e, KMOD_NONE, "\xC3\xA9", {0x82, 18}},
  };
  std::vector<PcKey> expected;
  for (const Typed& key : typed) {
    // SDL reports a typed character as a key-down and then a separate text event, so they are
    // pushed in that order.
    pushEvent(keyEvent(SDL_KEYDOWN, key.scancode, key.sym, key.mod));
    if (key.text != nullptr) {
      pushEvent(textEvent(key.text));
    }
    pushEvent(keyEvent(SDL_KEYUP, key.scancode, key.sym, key.mod));
    expected.push_back(key.key);
  }
  const std::vector<PcKey> keys = keysAfterPumping(expected.size());
  EXPECT_TRUE(keys == expected);
}

TEST_F(WindowFrontEndTest, ClosingTheWindowStopsTheMachineAtItsNextWait) {
  std::atomic<bool> stopped{false};
  std::string reason;
  int status = -1;
  std::jthread machine([&] {
    try {
      // The condition never comes true and the wait has no end, so only a stop can bring this
      // thread out, as an exception.
      clock_.waitFor([] { return false; }, kForever);
    } catch (const MachineStopped& stop) {
      reason = stop.what();
      status = stop.exitStatus();
      stopped = true;
    }
  });
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = front_end_->canvas()->windowId();
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  front_end_->pumpInput(std::chrono::milliseconds(1000));
  // The join comes before the checks because reason and status are plain variables written by the
  // other thread.
  machine.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(reason, SdlWindowFrontEnd::kClosedReason);
  EXPECT_EQ(status, 0);
  // Keys typed but not yet admitted are let in first, so that they would be counted too.
  keyboard_.admitTyped();
  EXPECT_EQ(keyboard_.size(), 0u) << "no key reaches the program for the close";
}

TEST_F(WindowFrontEndTest, NothingIsRedrawnInAGraphicsModeUntilTheWindowNeedsIt) {
  drawFirstAlarmPass(adapter_);
  presentSettled();
  front_end_->pumpInput(std::chrono::milliseconds(0));
  EXPECT_FALSE(front_end_->wantsRedraw());
  SDL_Event exposed{};
  exposed.type = SDL_WINDOWEVENT;
  exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
  exposed.window.windowID = front_end_->canvas()->windowId();
  ASSERT_EQ(SDL_PushEvent(&exposed), 1);
  front_end_->pumpInput(std::chrono::milliseconds(100));
  EXPECT_TRUE(front_end_->wantsRedraw());
}

TEST_F(WindowFrontEndTest, APictureIsUploadedOnlyWhenItChanged) {
  drawFirstAlarmPass(adapter_);
  presentSettled();
  // The first present() has already uploaded, so only the difference from here on counts.
  const std::uint64_t uploads = front_end_->canvas()->uploads();
  front_end_->present(adapter_.snapshot());  // a redraw: an exposed window
  EXPECT_EQ(front_end_->canvas()->uploads(), uploads);
  adapter_.setMode(3);  // another picture
  front_end_->present(adapter_.snapshot());
  EXPECT_EQ(front_end_->canvas()->uploads(), uploads + 1);
}

TEST_F(WindowFrontEndTest, AVisibleTextCursorAsksForARedrawWhenItBlinks) {
  adapter_.setMode(3);
  presentSettled();
  // The first present() may fall in either half of the blink, so the test waits for a change from
  // whichever state it met.
  const bool shown = front_end_->cursorShownInLastPresent();
  // The wait ends by itself at the cursor's next change: about an eighth of a second. Other
  // redraws (a late window event) show the cursor as it is and the wait goes on.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int redraws = 0;
  while (front_end_->cursorShownInLastPresent() == shown &&
         std::chrono::steady_clock::now() < give_up) {
    front_end_->pumpInput(std::chrono::milliseconds(1000));
    if (front_end_->wantsRedraw()) {
      front_end_->present(adapter_.snapshot());
      ++redraws;
    }
  }
  EXPECT_NE(front_end_->cursorShownInLastPresent(), shown);
  // One redraw is the blink itself; the others leave room for late window events.
  EXPECT_LE(redraws, 3) << "no redraws without a reason";
}

TEST_F(WindowFrontEndTest, AltEnterSwitchesBetweenFullScreenAndAWindow) {
  ASSERT_FALSE(front_end_->canvas()->fullscreen());
  for (const bool full_screen : {true, false}) {
    pushEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT));
    pushEvent(keyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT));
    front_end_->pumpInput(std::chrono::milliseconds(100));
    EXPECT_EQ(front_end_->canvas()->fullscreen(), full_screen);
    EXPECT_TRUE(front_end_->wantsRedraw());
    // Presenting here settles this switch, so the next round's wantsRedraw() answers for its own.
    front_end_->present(adapter_.snapshot());
  }
  keyboard_.admitTyped();
  EXPECT_EQ(keyboard_.size(), 0u) << "Alt+Enter types no key";
}

TEST_F(WindowFrontEndTest, AWakeFromAnotherThreadEndsTheWaitAtOnce) {
  presentSettled();
  const auto start = std::chrono::steady_clock::now();
  std::jthread waker([this] { front_end_->wake(); });
  // The wake may come before this wait begins and must still end it. Sixty seconds against the
  // limit of thirty below tells a woken wait from one that ran out, even on a slow machine.
  front_end_->pumpInput(std::chrono::seconds(60));
  waker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// The screen a program leaves with text on it (an error report) stays until a key, a click, the
// window's close or a stop; an empty one closes the window at once.
TEST_F(WindowFrontEndTest, ALastScreenWithTextStaysUntilAKeyOrAClick) {
  DisplayServices display(adapter_);
  display.initDisplay();
  display.locate(2, 1);
  display.printString(ByteString::fromAscii("Error 5 at pgm-ctr: 50"));
  front_end_->finish(CgaAdapter().snapshot());  // one window at a time
  for (const Uint32 type : {Uint32{SDL_KEYDOWN}, Uint32{SDL_MOUSEBUTTONDOWN}}) {
    std::atomic<bool> finished{false};
    std::atomic<bool> held{false};
    std::atomic<bool> window_open{false};
    std::jthread user([&] {
      // SDL's event queue is made with the window: nothing is pushed before it is there.
      window_open.wait(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // finish() must still be waiting after 300 ms; had it returned already, finished would be
      // true and held false.
      held = !finished;  // nobody pressed anything yet
      SDL_Event event{};
      event.type = type;
      SDL_PushEvent(&event);
    });
    auto front_end =
        std::make_unique<SdlWindowFrontEnd>(WindowOptions{.scale = 1, .software_renderer = true});
    front_end->attach(keyboard_, clock_);
    // The flag is set before the notify, and wait(false) looks at its value first, so the user
    // thread goes on even if it starts waiting later.
    window_open = true;
    window_open.notify_one();
    // Blocks this thread, which takes the events itself, until the key or click from the user
    // thread arrives.
    front_end->finish(adapter_.snapshot());
    finished = true;
    user.join();
    EXPECT_TRUE(held) << "event " << type;
    EXPECT_EQ(front_end->canvas(), nullptr);
    EXPECT_EQ(keyboard_.size(), 0u) << "the dismissing key reaches no program";
  }
}

TEST_F(WindowFrontEndTest, AHeldLastScreenEndsByAStopAndAnEmptyOneAtOnce) {
  DisplayServices display(adapter_);
  display.initDisplay();
  display.setScreenMode(2);
  display.locate(2, 1);
  display.printString(ByteString::fromAscii("Error 5 at pgm-ctr: 20"));
  std::jthread signal([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    clock_.requestStop("stopped by the test");
  });
  // Nobody presses a key here: the stop requested after 200 ms is what ends the wait.
  front_end_->finish(adapter_.snapshot());  // a graphics screen's text is read glyph by glyph
  signal.join();
  EXPECT_EQ(front_end_->canvas(), nullptr);

  auto front_end =
      std::make_unique<SdlWindowFrontEnd>(WindowOptions{.scale = 1, .software_renderer = true});
  // A clock without a stop request: with clock_, already stopped, the test could not tell that the
  // empty screen alone closes the window.
  RealClock running;
  front_end->attach(keyboard_, running);
  front_end->finish(CgaAdapter().snapshot());
  EXPECT_EQ(front_end->canvas(), nullptr);
}

// Uses no fixture, because the fixture's SetUp() would have started SDL's video before the first
// check.
TEST(WindowFrontEnd, VideoRunsOnlyWhileTheWindowFrontEndLives) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  WindowOptions options;
  options.software_renderer = true;
  std::unique_ptr<FrontEnd> front_end = makeWindowFrontEnd(options);
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  front_end->finish(CgaAdapter().snapshot());
  // The front end object still exists here, so it is finish() that ends SDL's video, not the
  // destructor.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace
}  // namespace zanfly
