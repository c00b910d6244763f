// The terminal front end's implementation of the FrontEnd port: presents snapshots through the
// canvas or a pixel protocol, pumps keys through the decoder into the keyboard buffer, and gives
// the terminal back at the end, printing the program's last screen's text on the normal screen.
//
// At the start it asks the terminal, invisibly on the cleared alternate screen, what it can do:
// the kitty graphics query, the cell size in pixels (where the window size does not say), the
// kitty keyboard flags, whether DEC double-width lines work (a double-width line of spaces one
// longer than such a line holds, then the cursor position: on a working terminal the cursor
// stopped at the line's end), where the environment does not settle the colours what the
// terminal has (direct colour as the RGB and Tc capabilities, or as the pen's state read back
// after setting a direct colour; the number of colours; its palette's 16 colours), and the device
// attributes last, which every terminal answers.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/clock/real_clock.hpp"
#include "host/front_end.hpp"
#include "host/terminal/private/key_decoder.hpp"
#include "host/terminal/private/pixel_frames.hpp"
#include "host/terminal/private/terminal_canvas.hpp"
#include "host/terminal/private/terminal_capabilities.hpp"
#include "host/terminal/private/terminal_session.hpp"
#include "host/terminal/terminal_front_end.hpp"

namespace zanfly {

class TerminalFrontEnd final : public FrontEnd {
 public:
  // `kitty_terminal`: the environment says the terminal is kitty (for TerminalPixels::kAuto).
  // `ask_colors`: the terminal may be asked about its colours (not the Linux console, which
  // would show the questions). `in_multiplexer`: the terminal is tmux's or screen's, which take
  // the kitty graphics query (an APC string) as the pane's title and pass no kitty graphics on:
  // it is not asked.
  TerminalFrontEnd(int input_fd, int output_fd, ColorDepth depth, TerminalPixels pixels,
                   bool kitty_terminal, TerminalSymbols symbols = {}, bool ask_colors = true,
                   bool in_multiplexer = false);

  void attach(KeyboardBuffer& keyboard, MachineClock& clock) override;
  void present(const AdapterSnapshot& snapshot) override;
  // The frame goes out by one non-blocking write from whichever thread presents it.
  bool presentsOnMachineThread() const override { return true; }
  void pumpInput(std::chrono::milliseconds timeout) override;
  void wake() override { session_.wake(); }
  bool wantsRedraw() override;
  void finish(const AdapterSnapshot& last) override;
  std::string endNotice() override { return canvas_.leftOut(); }

  // Bytes written to the terminal so far (for the output-rate figures).
  std::uint64_t bytesWritten() const { return bytes_written_.load(); }

 private:
  // One display refresh (59.92 Hz): frames come no faster.
  static constexpr std::chrono::microseconds kFrameInterval =
      std::chrono::ceil<std::chrono::microseconds>(displayRefreshInterval());
  // Whole pictures are big (a 773x579 sixel frame of the alarm is about 14 KB, a kitty palette
  // PNG frame 2 KB and half a millisecond of encoding): no more than 10 a second.
  static constexpr std::chrono::microseconds kPixelFrameInterval{100'000};

  std::int64_t now_ms() const;
  void handle(std::vector<TerminalInput>& inputs);
  void readInput();
  // Before giving the terminal back: waits a moment for a reply still owed to our queries, so
  // that it does not land on the shell's command line.
  void awaitOwedReply();
  // Whether `snapshot` shows through the pixel protocol.
  bool showsPixels(const AdapterSnapshot& snapshot) const;
  void presentPixels(const AdapterSnapshot& snapshot);
  // What turns the picture last sent into the kept picture (both placed at `place`, the kept
  // one changed in its changed tiles only): kitty's image edited where it changed, or sixel
  // images of the changed cells. False when most of it changed (or its colours did), and the
  // whole picture must go instead; true with nothing appended when nothing changed.
  bool appendChangedPixels(std::string& bytes, const PicturePlacement& place, int cell_width,
                           int cell_height,
                           const std::optional<std::pair<int, std::uint32_t>>& margin) const;
  void handleReply(const TerminalInput& input);
  // The cell size in pixels: the window size's pixel fields, else the cell size reply, else a
  // guess of 8x16 (a picture of about the right size).
  std::pair<int, int> cellPixels() const;
  void presentCells(const AdapterSnapshot& snapshot);

  // Held while a frame is presented and while input is handled (not while input is waited for):
  // the machine thread may present while the main thread waits.
  std::mutex mutex_;
  TerminalSession session_;
  TerminalCanvas canvas_;
  KeyDecoder decoder_;
  KeyboardBuffer* keyboard_ = nullptr;
  MachineClock* clock_ = nullptr;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool redraw_ = false;
  // A present() came sooner than one display refresh (a pixel frame: kPixelFrameInterval) after
  // the last frame: the frame is owed, and sent by a present() or a redraw owed_interval_ after
  // the last.
  bool frame_owed_ = false;
  std::chrono::microseconds owed_interval_ = kFrameInterval;
  std::chrono::steady_clock::time_point last_frame_{};
  bool input_gone_ = false;
  bool finished_ = false;
  TerminalCapabilities terminal_;  // what the terminal can do, as far as it has told
  bool picture_shown_ = false;     // the last frame was a picture
  int probe_columns_ = 0;          // the double-width probe's line length; 0 when answered
  PicturePlacement placed_;        // where the last picture went
  std::optional<std::pair<int, std::uint32_t>> sent_margin_;  // the sixel margin it was sent with
  KeptPicture kept_;        // the adapter's picture at the last picture frame
  IndexedPicture sent_;     // the adapter's picture the terminal shows (before the kept one's last
                            // update: the two differ in its changed tiles only)
  int placed_border_ = -1;  // the border colour around it
  ColorDepth environment_depth_ = ColorDepth::k16;  // as the environment says
  ColorReplies color_replies_;                      // what the terminal answered so far
  AnsiMap ansi_ = standardAnsiMap();                // in 16 colours, the terminal's own
  std::atomic<std::uint64_t> bytes_written_{0};
};

}  // namespace zanfly
