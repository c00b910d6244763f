// The window's pixels as the X server holds them (read with XGetImage from a connection of the
// test's own, as a screenshot would), under an Xvfb of the test's own: after the partial updates
// of pass after pass of the alarm, and of the reveal's lines, they equal a full redraw of the
// same picture pixel for pixel, at the window's default size and at a size the picture does not
// scale to by whole factors. Skipped where Xvfb is not installed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display_services.hpp"
#include "host/clock/real_clock.hpp"
#include "host/window/private/picture_scaler.hpp"
#include "host/window/private/sdl_window_front_end.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "prank/screen_texts.hpp"

// Xlib's headers last: their macros (None, Bool, Status) would change GoogleTest's names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace zanfly {
namespace {

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// An Xvfb on a display number it chooses itself, told through a pipe; ended with the object.
class OwnXvfb {
 public:
  OwnXvfb() {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's write end as descriptor 3 in Xvfb (dup2 clears close-on-exec); its errors
    // to /dev/null.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd",   "3",         "-screen",
                                     "0",    "1920x1080x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(fds[0]);
      return;
    }
    // The display number and a line end, once the server listens (bounded: a server that never
    // starts fails the test instead of hanging it).
    std::string number;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (number.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      pollfd readable{.fd = fds[0], .events = POLLIN, .revents = 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
        break;
      }
      char chunk[16];
      const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
      if (got <= 0) {
        break;
      }
      number.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (number.find('\n') != std::string::npos) {
      display_ = ":" + number.substr(0, number.find('\n'));
    }
  }
  ~OwnXvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  OwnXvfb(const OwnXvfb&) = delete;
  OwnXvfb& operator=(const OwnXvfb&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

class XWindowPixelsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (onPath("Xvfb")) {
      xvfb_ = std::make_unique<OwnXvfb>();  // the suite's server, for all its tests
    }
  }
  static void TearDownTestSuite() { xvfb_.reset(); }

  void SetUp() override {
    if (xvfb_ == nullptr) {
      GTEST_SKIP() << "Xvfb is not installed";
    }
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", xvfb_->display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    screenshots_.reset(XOpenDisplay(xvfb_->display().c_str()));
    ASSERT_TRUE(screenshots_) << "cannot connect to " << xvfb_->display();
    WindowOptions options;
    options.scale = 2;  // 1280x960, as on a screen of 1920x1080
    options.software_renderer = true;
    front_end_ = std::make_unique<SdlWindowFrontEnd>(options);
    front_end_->attach(keyboard_, clock_);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(front_end_->canvas()->window(), &info), SDL_TRUE);
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    window_ = info.info.x11.window;
    front_ends_display_ = info.info.x11.display;
  }
  void TearDown() override {
    if (front_end_) {
      front_end_->finish(CgaAdapter().snapshot());
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
  }

  // Takes the window's events (mapped, exposed) and presents the adapter.
  void present() {
    front_end_->pumpInput(std::chrono::milliseconds(0));
    front_end_->present(adapter_.snapshot());
    // Everything the front end sent is done with by the server before the screenshot is asked
    // for on the other connection.
    XSync(front_ends_display_, False);
  }

  // The window's pixels on the X server, 0xRRGGBB.
  Frame screenshot() {
    XWindowAttributes attributes{};
    XGetWindowAttributes(screenshots_.get(), window_, &attributes);
    Frame frame;
    XImage* image =
        XGetImage(screenshots_.get(), window_, 0, 0, static_cast<unsigned>(attributes.width),
                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
      return frame;
    }
    frame.width = attributes.width;
    frame.height = attributes.height;
    frame.pixels.reserve(static_cast<std::size_t>(frame.width * frame.height));
    // 32-bit pixels in this host's order are read as they are (XGetPixel is slow under the
    // sanitizers); any other layout through XGetPixel.
    const bool words = image->bits_per_pixel == 32 &&
                       image->byte_order == (SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst);
    for (int y = 0; y < frame.height; ++y) {
      const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
      for (int x = 0; x < frame.width; ++x) {
        std::uint32_t pixel = 0;
        if (words) {
          std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
        } else {
          pixel = static_cast<std::uint32_t>(XGetPixel(image, x, y));
        }
        frame.pixels.push_back(pixel & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
    return frame;
  }

  // Empty when the window on the server shows the adapter's picture as a full redraw would
  // (the picture scaled into the window's 4:3 area, the border's colour around it); else where
  // it differs.
  std::string differenceFromAFullRedraw() {
    const Frame shown = screenshot();
    const AdapterSnapshot snapshot = adapter_.snapshot();
    const Frame full = windowFrame(snapshot.picture(false), shown.width, shown.height,
                                   cgaColorRgb(snapshot.borderColor()));
    if (shown.pixels.empty()) {
      return "no screenshot";
    }
    std::size_t differing = 0;
    std::string first;
    for (std::size_t i = 0; i < full.pixels.size(); ++i) {
      if (shown.pixels[i] != full.pixels[i]) {
        if (differing++ == 0) {
          std::ostringstream where;
          where << "first at (" << i % static_cast<std::size_t>(full.width) << ", "
                << i / static_cast<std::size_t>(full.width) << "): " << std::hex << shown.pixels[i]
                << " instead of " << full.pixels[i];
          first = where.str();
        }
      }
    }
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ, " + first;
  }

  // One pass of the alarm as the program draws it: the mode set again (the screen cleared),
  // one circle, the warning.
  void drawAlarmPass(DisplayServices& display, int radius) {
    display.setScreenMode(2);
    display.drawCircle(250, 100, static_cast<float>(radius));
    display.locate(12, 25);
    display.printString(warningBanner());
    for (int i = 0; i < 3; ++i) {
      display.printNewline();
    }
    display.printString(warningText());
    display.printNewline();
  }

  // The alarm's passes from the first circle to the largest and round again, the window on the
  // server compared with a full redraw after every `every`th pass.
  void runTheAlarm(int every) {
    DisplayServices display(adapter_);
    display.initDisplay();
    display.setColor(2, 6, std::nullopt);
    display.clearScreen();
    int pass = 0;
    for (const int radius : {10, 11, 12, 13, 14, 15}) {  // the first passes, each compared
      drawAlarmPass(display, radius);
      present();
      ASSERT_EQ(differenceFromAFullRedraw(), "") << "radius " << radius;
    }
    for (int radius = 16; radius <= 300; ++radius) {
      drawAlarmPass(display, radius);
      present();
      int sent = 0;
      for (const SDL_Rect& rect : front_end_->canvas()->lastPresented()) {
        sent += rect.w * rect.h;
      }
      int width = 0;
      int height = 0;
      SDL_GetWindowSize(front_end_->canvas()->window(), &width, &height);
      ASSERT_LT(sent, width * height / 8) << "radius " << radius << ": a pass is sent in part";
      if (++pass % every == 0 || radius == 300) {
        ASSERT_EQ(differenceFromAFullRedraw(), "") << "radius " << radius;
      }
    }
    drawAlarmPass(display, 10);  // round again: the largest circle goes, the smallest comes
    present();
    ASSERT_EQ(differenceFromAFullRedraw(), "") << "round again";
    // The reveal: another mode and palette, then its lines one by one.
    display.setScreenMode(2);
    display.setWidth(40);
    display.setColor(2, 6, std::nullopt);
    present();
    ASSERT_EQ(differenceFromAFullRedraw(), "") << "the reveal's screen";
    for (const ByteString& line : {revealLine1(), revealLine2(), revealLine3()}) {
      display.printString(line);
      display.printNewline();
      present();
      ASSERT_EQ(differenceFromAFullRedraw(), "") << "a line of the reveal";
    }
  }

  static std::unique_ptr<OwnXvfb> xvfb_;
  std::unique_ptr<Display, DisplayCloser> screenshots_;
  CgaAdapter adapter_;
  KeyboardBuffer keyboard_;
  RealClock clock_;
  std::unique_ptr<SdlWindowFrontEnd> front_end_;
  ::Window window_ = 0;
  Display* front_ends_display_ = nullptr;
};

std::unique_ptr<OwnXvfb> XWindowPixelsTest::xvfb_;

TEST_F(XWindowPixelsTest, AfterEveryPartialUpdateTheWindowEqualsAFullRedraw) {
  present();
  ASSERT_EQ(front_end_->canvas()->rendererName(), "window surface");
  runTheAlarm(7);
}

TEST_F(XWindowPixelsTest, AtASizeOfNoWholeScaleThePartialUpdatesStillEqualAFullRedraw) {
  // 1003x717: bars at the sides, and picture rows and columns shown by uneven numbers of window
  // rows and columns.
  SDL_SetWindowSize(front_end_->canvas()->window(), 1003, 717);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int width = 0;
  int height = 0;
  while (std::chrono::steady_clock::now() < give_up) {
    front_end_->pumpInput(std::chrono::milliseconds(50));
    SDL_GetWindowSize(front_end_->canvas()->window(), &width, &height);
    XWindowAttributes attributes{};
    XGetWindowAttributes(screenshots_.get(), window_, &attributes);
    if (width == 1003 && height == 717 && attributes.width == 1003 && attributes.height == 717) {
      break;
    }
  }
  ASSERT_EQ(width, 1003);
  ASSERT_EQ(height, 717);
  runTheAlarm(11);
}

}  // namespace
}  // namespace zanfly
