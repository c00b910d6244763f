// zanfly.exe's window under Windows (here Wine): closing it stops the run with status 0, a key
// message types the PC key, and the picture is painted at 4:3 inside the border's colour.
#include <gtest/gtest.h>

#include <string>

#include "host/window/window_front_end.hpp"
#include "host/windows/private/wide_text.hpp"
#include "machine/cga_look.hpp"

namespace zanfly {
namespace {

// This process's window: the tests run side by side, each window titled with its process.
std::string windowTitle() {
  return "zanfly test " + std::to_string(::GetCurrentProcessId());
}
HWND zanflyWindow() {
  return ::FindWindowW(L"zanfly", wideFromUtf8(windowTitle()).c_str());
}

class WindowsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowOptions options;
    options.scale = 1;
    options.title = windowTitle();
    try {
      front_end_ = makeWindowFrontEnd(options);
    } catch (const WindowUnavailable& error) {
      GTEST_SKIP() << "no window here: " << error.what();
    }
    front_end_->attach(keyboard_, clock_);
    window_ = zanflyWindow();
    ASSERT_NE(window_, nullptr);
  }

  VirtualClock clock_;
  KeyboardBuffer keyboard_;
  std::unique_ptr<FrontEnd> front_end_;
  HWND window_ = nullptr;
};

TEST_F(WindowsWindow, ClosingItStopsTheRunWithStatusZero) {
  ::PostMessageW(window_, WM_CLOSE, 0, 0);
  front_end_->pumpInput(std::chrono::milliseconds(500));
  ASSERT_TRUE(clock_.stopRequested());
  try {
    clock_.throwIfStopped();
    FAIL() << "the clock did not stop";
  } catch (const MachineStopped& stopped) {
    EXPECT_EQ(stopped.exitStatus(), 0);
    EXPECT_STREQ(stopped.what(), "the window was closed");
  }
}

TEST_F(WindowsWindow, AKeyMessageTypesThePcKey) {
  // F1: a key whose code does not hang on the keyboard layout.
  ::PostMessageW(window_, WM_KEYDOWN, VK_F1, static_cast<LPARAM>(0x3B) << 16 | 1);
  front_end_->pumpInput(std::chrono::milliseconds(500));
  const auto key = keyboard_.peek();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->character, 0);
  EXPECT_EQ(key->scan, 59);
}

TEST_F(WindowsWindow, ThePictureIsPaintedAtFourToThreeInsideTheBorder) {
  // A wide window: the picture (a cleared text screen, black) in its middle at 4:3, the border's
  // colour (red) to the left and right.
  RECT frame{0, 0, 800, 400};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       0);
  ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  CgaAdapter adapter;
  adapter.setMode(kModeText40);
  adapter.setBorder(4);
  front_end_->present(adapter.snapshot());
  front_end_->pumpInput(std::chrono::milliseconds(200));
  RECT client{};
  ::GetClientRect(window_, &client);
  const MonitorArea area = monitorAreaWithin(client.right, client.bottom);
  ASSERT_GT(area.x, 2) << "the window is not wider than 4:3: " << client.right << "x"
                       << client.bottom;
  HDC dc = ::GetDC(window_);
  const COLORREF left = ::GetPixel(dc, area.x - 2, client.bottom / 2);
  const COLORREF inside = ::GetPixel(dc, area.x + 2, client.bottom / 2);
  const COLORREF right = ::GetPixel(dc, area.x + area.width + 1, client.bottom / 2);
  ::ReleaseDC(window_, dc);
  EXPECT_EQ(left, RGB(0xAA, 0, 0)) << "the border";
  EXPECT_EQ(inside, RGB(0, 0, 0)) << "the picture";
  EXPECT_EQ(right, RGB(0xAA, 0, 0)) << "the border";
}

}  // namespace
}  // namespace zanfly
