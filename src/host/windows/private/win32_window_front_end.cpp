// The window: its class and messages, the picture painted, full screen, keys.
#include "host/windows/private/win32_window_front_end.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "host/windows/private/wide_text.hpp"
#include "host/windows/private/windows_keys.hpp"
#include "machine/cga_look.hpp"
#include "machine/indexed_picture.hpp"

namespace zanfly {
namespace {

constexpr const wchar_t* kClassName = L"zanfly";
// What the run's end says when the window was closed, and the status it ends with.
constexpr const char* kClosedReason = "the window was closed";
constexpr int kClosedExitStatus = 0;

// An 8-bit DIB's header with its colour table of up to 256 entries.
struct PaletteBitmapInfo {
  BITMAPINFOHEADER header;
  std::array<RGBQUAD, 256> colors;
};

class Win32WindowFrontEnd final : public FrontEnd {
 public:
  explicit Win32WindowFrontEnd(const WindowOptions& options)
      : wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &Win32WindowFrontEnd::windowProc;
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.lpszClassName = kClassName;
    ::RegisterClassExW(&window_class);  // registered once per process; a second time fails
    RECT work{0, 0, 1024, 768};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int fits =
        std::max(1, static_cast<int>(std::min((work.right - work.left) / kMonitorWidth,
                                              (work.bottom - work.top) / kMonitorHeight)));
    const int scale = options.scale > 0 ? std::min(options.scale, fits) : fits;
    RECT frame{0, 0, kMonitorWidth * scale, kMonitorHeight * scale};
    ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    const std::wstring title = wideFromUtf8(options.title);
    window_ = ::CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                nullptr, nullptr, instance, this);
    if (window_ == nullptr) {
      throw WindowUnavailable("no window could be made: " + windowsErrorText(::GetLastError()));
    }
    ::ShowWindow(window_, SW_SHOW);
    if (options.fullscreen) {
      toggleFullScreen();
    }
  }
  ~Win32WindowFrontEnd() override {
    if (window_ != nullptr) {
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      ::DestroyWindow(window_);
    }
  }
  Win32WindowFrontEnd(const Win32WindowFrontEnd&) = delete;
  Win32WindowFrontEnd& operator=(const Win32WindowFrontEnd&) = delete;

  void attach(KeyboardBuffer& keyboard, MachineClock& clock) override {
    keyboard_ = &keyboard;
    clock_ = &clock;
  }

  void present(const AdapterSnapshot& snapshot) override {
    picture_ = snapshot.picture(true);
    border_ = snapshot.borderColor();
    redraw_ = false;
    ::InvalidateRect(window_, nullptr, FALSE);
    ::UpdateWindow(window_);
  }

  void pumpInput(std::chrono::milliseconds timeout) override {
    HANDLE wake = wake_.get();
    ::MsgWaitForMultipleObjects(1, &wake, FALSE, static_cast<DWORD>(timeout.count()), QS_ALLINPUT);
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
      ::DispatchMessageW(&message);
    }
  }

  void wake() override { ::SetEvent(wake_.get()); }
  bool wantsRedraw() override { return redraw_; }

  void finish(const AdapterSnapshot& last) override { present(last); }

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32WindowFrontEnd*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      if (const auto handled = self->handle(message, w, l)) {
        return *handled;
      }
    }
    return ::DefWindowProcW(window, message, w, l);
  }

  std::optional<LRESULT> handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
      case WM_CLOSE:
        // The run stops; the window goes with the front end.
        if (clock_ != nullptr) {
          clock_->requestStop(kClosedReason, kClosedExitStatus);
        }
        return 0;
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: paint(); return 0;
      case WM_SIZE: ::InvalidateRect(window_, nullptr, FALSE); return 0;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: return keyDown(message, w, l);
      case WM_SYSCHAR:
      case WM_CHAR: return 0;  // the key was taken at its key-down
      default: return std::nullopt;
    }
  }

  std::optional<LRESULT> keyDown(UINT message, WPARAM w, LPARAM l) {
    const auto scan = static_cast<std::uint16_t>((l >> 16) & 0xFF);
    const bool extended = ((l >> 24) & 1) != 0;
    const bool alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
    if (w == VK_RETURN && alt) {
      toggleFullScreen();
      return 0;
    }
    std::array<BYTE, 256> keys{};
    ::GetKeyboardState(keys.data());
    std::array<wchar_t, 4> typed{};
    const int count = ::ToUnicode(static_cast<UINT>(w), scan, keys.data(), typed.data(),
                                  static_cast<int>(typed.size()), 0);
    WindowsKey key;
    key.virtual_key = static_cast<std::uint16_t>(w);
    key.scan_code = scan;
    key.extended = extended;
    key.character = count == 1 ? static_cast<char16_t>(typed[0]) : 0;
    key.state.shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    key.state.ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    key.state.alt = alt;
    key.state.num_lock = (::GetKeyState(VK_NUMLOCK) & 1) != 0;
    if (const auto pc_key = pcKeyOfWindowsKey(key); pc_key && keyboard_ != nullptr) {
      keyboard_->push(*pc_key);
    }
    if (message == WM_SYSKEYDOWN && w == VK_F4) {
      return std::nullopt;  // Alt+F4 closes the window as everywhere on Windows
    }
    return 0;
  }

  void paint() {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(window_, &paint);
    RECT client{};
    ::GetClientRect(window_, &client);
    const std::uint32_t border = cgaColorRgb(border_);
    HBRUSH brush = ::CreateSolidBrush(RGB(border >> 16, (border >> 8) & 0xFF, border & 0xFF));
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
    if (picture_.width > 0 && picture_.height > 0) {
      const MonitorArea area = monitorAreaWithin(client.right, client.bottom);
      PaletteBitmapInfo info{};
      info.header.biSize = sizeof info.header;
      info.header.biWidth = picture_.width;
      info.header.biHeight = -picture_.height;  // top row first
      info.header.biPlanes = 1;
      info.header.biBitCount = 8;
      info.header.biCompression = BI_RGB;
      info.header.biClrUsed = static_cast<DWORD>(picture_.palette.size());
      const std::vector<std::uint32_t> palette = paletteRgb(picture_);
      for (std::size_t i = 0; i < palette.size() && i < info.colors.size(); ++i) {
        info.colors[i] = RGBQUAD{static_cast<BYTE>(palette[i] & 0xFF),
                                 static_cast<BYTE>((palette[i] >> 8) & 0xFF),
                                 static_cast<BYTE>(palette[i] >> 16), 0};
      }
      // Rows of a DIB are whole 32-bit words: 640 and 320 pixels are.
      ::SetStretchBltMode(dc, COLORONCOLOR);  // nearest neighbour
      ::StretchDIBits(dc, area.x, area.y, area.width, area.height, 0, 0, picture_.width,
                      picture_.height, picture_.indices.data(),
                      reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    }
    ::EndPaint(window_, &paint);
  }

  void toggleFullScreen() {
    const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
    if (!full_screen_) {
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      placement_.length = sizeof placement_;
      ::GetWindowPlacement(window_, &placement_);
      ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
      ::SetWindowLongPtrW(window_, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
      const RECT& r = monitor.rcMonitor;
      ::SetWindowPos(window_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
      ::SetWindowLongPtrW(window_, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
      ::SetWindowPlacement(window_, &placement_);
      ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    full_screen_ = !full_screen_;
    redraw_ = true;
  }

  FileHandle wake_;
  HWND window_ = nullptr;
  KeyboardBuffer* keyboard_ = nullptr;
  MachineClock* clock_ = nullptr;
  IndexedPicture picture_;
  int border_ = 0;
  bool redraw_ = true;
  bool full_screen_ = false;
  WINDOWPLACEMENT placement_{};  // length set where it is read
};

}  // namespace

std::unique_ptr<FrontEnd> makeWin32WindowFrontEnd(const WindowOptions& options) {
  return std::make_unique<Win32WindowFrontEnd>(options);
}

}  // namespace zanfly
