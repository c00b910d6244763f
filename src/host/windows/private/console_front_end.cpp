// The console: taken in the constructor, given back once; presenting through the canvas; keys.
#include "host/windows/private/console_front_end.hpp"

#include <array>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

#include "host/command_process/exit_signals.hpp"
#include "host/terminal/private/terminal_canvas.hpp"
#include "host/windows/private/wide_text.hpp"
#include "host/windows/private/windows_keys.hpp"
#include "machine/cp437_font.hpp"

namespace zanfly {
namespace {

// The alternate screen, the host cursor hidden, autowrap off; and back.
constexpr std::string_view kTake = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[2J";
constexpr std::string_view kGiveBack = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// What the console was found in, put back by giveBack() and by the exit hook (the console's
// close event). One console front end at a time.
struct SavedConsole {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  UINT output_code_page = 0;
  UINT input_code_page = 0;
  CONSOLE_CURSOR_INFO cursor{};
  std::atomic<bool> taken{false};
};
SavedConsole saved;

void writeAll(HANDLE output, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ==
            0 ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

void giveConsoleBack() {
  if (!saved.taken.exchange(false)) {
    return;
  }
  writeAll(saved.output, kGiveBack);
  ::SetConsoleMode(saved.output, saved.output_mode);
  ::SetConsoleMode(saved.input, saved.input_mode);
  ::SetConsoleOutputCP(saved.output_code_page);
  ::SetConsoleCP(saved.input_code_page);
  ::SetConsoleCursorInfo(saved.output, &saved.cursor);
}

// Ctrl-Break comes as a console event even with the console's own handling of Ctrl-C off: it
// is a key for the program, as on the PC. (Handlers added later are asked first.)
std::atomic<KeyboardBuffer*> break_keyboard{nullptr};
BOOL WINAPI onBreak(DWORD event) {
  if (event != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  if (KeyboardBuffer* keyboard = break_keyboard.load()) {
    keyboard->push(PcKey{0, 0});
    return TRUE;
  }
  return FALSE;
}

class ConsoleFrontEnd final : public FrontEnd {
 public:
  explicit ConsoleFrontEnd(TerminalSymbols symbols)
      : canvas_(cp437Font(), ColorDepth::kTrueColor, symbols),
        wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    if (::GetConsoleMode(input, &input_mode) == 0 || ::GetConsoleMode(output, &output_mode) == 0) {
      throw std::runtime_error("standard input and output must both be a console");
    }
    if (saved.taken.load()) {
      throw std::runtime_error("the console is already taken");
    }
    if (::SetConsoleMode(output, output_mode | ENABLE_PROCESSED_OUTPUT |
                                     ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                     DISABLE_NEWLINE_AUTO_RETURN) == 0) {
      throw std::runtime_error(
          "this console has no virtual-terminal mode (Windows 10 or later has it): use --display "
          "window or headless");
    }
    saved.input = input;
    saved.output = output;
    saved.input_mode = input_mode;
    saved.output_mode = output_mode;
    saved.output_code_page = ::GetConsoleOutputCP();
    saved.input_code_page = ::GetConsoleCP();
    ::GetConsoleCursorInfo(output, &saved.cursor);
    saved.taken = true;
    input_ = input;
    output_ = output;
    // Keys as they are pressed: no line editing, no echo, Ctrl-C as a key; size changes told.
    ::SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    addExitHook(giveConsoleBack);
    writeAll(output_, kTake);
  }
  ~ConsoleFrontEnd() override { giveBack(); }
  ConsoleFrontEnd(const ConsoleFrontEnd&) = delete;
  ConsoleFrontEnd& operator=(const ConsoleFrontEnd&) = delete;

  void attach(KeyboardBuffer& keyboard, MachineClock& clock) override {
    keyboard_ = &keyboard;
    clock_ = &clock;
    break_keyboard = &keyboard;
    ::SetConsoleCtrlHandler(onBreak, TRUE);
  }

  void present(const AdapterSnapshot& snapshot) override {
    if (finished_) {
      return;
    }
    redraw_ = false;
    const std::string bytes = canvas_.render(snapshot, size());
    if (!bytes.empty()) {
      writeAll(output_, bytes);
    }
  }

  void pumpInput(std::chrono::milliseconds timeout) override {
    const std::array<HANDLE, 2> handles{input_, wake_.get()};
    const DWORD ready =
        ::WaitForMultipleObjects(2, handles.data(), FALSE, static_cast<DWORD>(timeout.count()));
    if (ready == WAIT_OBJECT_0) {
      readInput();
    }
  }

  void wake() override { ::SetEvent(wake_.get()); }
  bool wantsRedraw() override { return redraw_; }

  void finish(const AdapterSnapshot&) override {
    finished_ = true;
    giveBack();
  }

  std::string endNotice() override { return canvas_.leftOut(); }

 private:
  TerminalSize size() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(output_, &info) == 0) {
      return {};
    }
    return {info.srWindow.Right - info.srWindow.Left + 1,
            info.srWindow.Bottom - info.srWindow.Top + 1};
  }

  void readInput() {
    std::array<INPUT_RECORD, 64> records{};
    DWORD count = 0;
    if (::ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &count) ==
        0) {
      return;
    }
    for (DWORD i = 0; i < count; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        canvas_.invalidate();
        redraw_ = true;
      } else if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0) {
        keyDown(record.Event.KeyEvent);
      }
    }
  }

  void keyDown(const KEY_EVENT_RECORD& event) {
    const DWORD control = event.dwControlKeyState;
    WindowsKey key;
    key.virtual_key = event.wVirtualKeyCode;
    key.scan_code = event.wVirtualScanCode;
    key.extended = (control & ENHANCED_KEY) != 0;
    key.character = static_cast<char16_t>(event.uChar.UnicodeChar);
    key.state.shift = (control & SHIFT_PRESSED) != 0;
    key.state.ctrl = (control & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    key.state.alt = (control & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    key.state.num_lock = (control & NUMLOCK_ON) != 0;
    const auto pc_key = pcKeyOfWindowsKey(key);
    if (!pc_key || keyboard_ == nullptr) {
      return;
    }
    for (WORD i = 0; i < std::max<WORD>(event.wRepeatCount, 1); ++i) {
      keyboard_->push(*pc_key);
    }
  }

  void giveBack() {
    ::SetConsoleCtrlHandler(onBreak, FALSE);
    break_keyboard = nullptr;
    giveConsoleBack();
    removeExitHook(giveConsoleBack);
  }

  TerminalCanvas canvas_;
  FileHandle wake_;
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  KeyboardBuffer* keyboard_ = nullptr;
  MachineClock* clock_ = nullptr;
  bool redraw_ = true;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<FrontEnd> makeConsoleFrontEnd(std::optional<TerminalSymbols> symbols) {
  return std::make_unique<ConsoleFrontEnd>(symbols.value_or(TerminalSymbols{}));
}

}  // namespace zanfly
