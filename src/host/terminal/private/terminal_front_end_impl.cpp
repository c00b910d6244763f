// The terminal front end: presenting, pumping keys, and the end of the session.
#include "host/terminal/private/terminal_front_end_impl.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

#include "host/grid_index.hpp"
#include "host/last_screen.hpp"
#include "host/terminal/private/pixel_frames.hpp"
#include "host/terminal/private/terminal_sequences.hpp"
#include "host/terminal/terminal_front_end.hpp"
#include "machine/cp437_font.hpp"

namespace zanfly {
namespace {

// Asked once at the start, after the kitty graphics query where pixels are to be decided: the
// cell size in pixels and the kitty keyboard flags (only some terminals answer each), then the
// double-width probe, and the primary device attributes, which every terminal answers, last.
constexpr std::string_view kCellSizeAndFlagsQueries =
    sequences::JoinedSequence<sequences::kCellSizeQuery, sequences::kKeyboardFlagsQuery>::value;
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(int input_fd, int output_fd, ColorDepth depth,
                                   TerminalPixels pixels, bool kitty_terminal,
                                   TerminalSymbols symbols, bool ask_colors, bool in_multiplexer)
    : session_(input_fd, output_fd),
      canvas_(cp437Font(), depth, symbols),
      environment_depth_(depth) {
  terminal_.depth = depth;
  terminal_.pixels = pixels;
  std::string queries;
  if (pixels == TerminalPixels::kAuto) {
    terminal_.pixels = kitty_terminal ? TerminalPixels::kKitty : TerminalPixels::kNone;
    terminal_.pixels_undecided = !kitty_terminal;
  }
  if (terminal_.pixels_undecided && !in_multiplexer) {
    queries += kittyGraphicsQuery();
    decoder_.expectKittyGraphicsReply();
  }
  queries += kCellSizeAndFlagsQueries;
  // Spaces on the cleared screen: invisible either way. The line goes back to single width.
  probe_columns_ = session_.size().columns / 2 + 1;
  queries += sequences::cursorTo(1, 1);
  queries += sequences::kDoubleWidthLine;
  queries += std::string(static_cast<std::size_t>(probe_columns_), ' ');
  queries += sequences::kCursorPositionQuery;
  queries += sequences::kSingleWidthLine;
  queries += sequences::cursorTo(1, 1);
  decoder_.expectCursorPositionReply();
  if (ask_colors && (depth == ColorDepth::k16 || depth == ColorDepth::k256)) {
    queries += sequences::kColorQueries;
    decoder_.expectColorReplies();
  }
  queries += sequences::kDeviceAttributesQuery;
  session_.write(queries);
}

void TerminalFrontEnd::attach(KeyboardBuffer& keyboard, MachineClock& clock) {
  keyboard_ = &keyboard;
  clock_ = &clock;
}

std::int64_t TerminalFrontEnd::now_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

bool TerminalFrontEnd::wantsRedraw() {
  std::lock_guard lock(mutex_);
  return redraw_ ||
         (frame_owed_ && std::chrono::steady_clock::now() - last_frame_ >= owed_interval_);
}

bool TerminalFrontEnd::showsPixels(const AdapterSnapshot& snapshot) const {
  return terminal_.pixels != TerminalPixels::kNone && snapshot.info.graphics;
}

void TerminalFrontEnd::present(const AdapterSnapshot& snapshot) {
  std::lock_guard lock(mutex_);
  if (finished_) {
    return;
  }
  const bool pixels = showsPixels(snapshot);
  const auto now = std::chrono::steady_clock::now();
  const auto interval = pixels ? kPixelFrameInterval : kFrameInterval;
  if (now - last_frame_ < interval && !redraw_) {
    // A pixel frame owed waits half an interval longer than it must: while the pictures keep
    // coming, the next one sends it (the alarm's, 55 ms apart, every 110 ms), so that an owed
    // frame costs no wake-up of its own; when they stop, it goes at most 150 ms after the last.
    owed_interval_ = pixels ? interval + interval / 2 : interval;
    if (!frame_owed_) {
      // The main thread's wait ends in time to send it, unless a present sends it first.
      session_.wakeAt(last_frame_ + owed_interval_);
    }
    frame_owed_ = true;
    return;
  }
  if (frame_owed_) {
    session_.wakeAt(std::nullopt);  // sent here
  }
  frame_owed_ = false;
  last_frame_ = now;
  if (pixels) {
    presentPixels(snapshot);
  } else {
    presentCells(snapshot);
  }
}

std::pair<int, int> TerminalFrontEnd::cellPixels() const {
  const TerminalSize size = session_.size();
  const TerminalSize pixels = session_.pixelSize();
  if (pixels.columns > 0 && pixels.rows > 0) {
    return {pixels.columns / size.columns, pixels.rows / size.rows};
  }
  if (terminal_.cell_size.width_px > 0 && terminal_.cell_size.height_px > 0) {
    return {terminal_.cell_size.width_px, terminal_.cell_size.height_px};
  }
  return {8, 16};
}

void TerminalFrontEnd::presentPixels(const AdapterSnapshot& snapshot) {
  const bool redraw = redraw_;  // the terminal may have lost what it showed (a resize)
  redraw_ = false;
  const TerminalSize size = session_.size();
  const auto [cell_width, cell_height] = cellPixels();
  const bool kitty = terminal_.pixels == TerminalPixels::kKitty;
  const PicturePlacement place =
      placePicture(size.columns, size.rows, cell_width, cell_height, kitty ? 0 : kMaxSixelWidth_px);
  std::string bytes(sequences::kCursorHidden);
  const int border = snapshot.borderColor();
  // The margin in the colour the terminal shows for the border, the picture's border pixels
  // in the same, where the terminal does not show the CGA colour itself.
  std::optional<std::pair<int, std::uint32_t>> margin;
  if (!kitty) {
    if (const auto shown = shownRgb(terminal_.depth, border, ansi_, color_replies_.palette);
        shown && *shown != cgaColorRgb(border)) {
      margin.emplace(border, *shown);
    }
  }
  const bool whole = redraw || !picture_shown_ || place != placed_ || border != placed_border_ ||
                     margin != sent_margin_;
  if (whole) {
    // The cells or the last picture go; the picture takes their place on the monitor's border.
    std::string pen = "0";
    if (terminal_.depth != ColorDepth::kNoColor) {
      pen += ';';
      appendSgrColor(pen, terminal_.depth, border, true, ansi_);
    }
    bytes += std::string(sequences::kCsi) + pen + "m";
    bytes += sequences::kClearScreen;
  }
  placed_ = place;
  placed_border_ = border;
  // The adapter's picture, drawn again where it changed; sixel sends it scaled to the
  // placement, scaling only what it sends.
  kept_.update(snapshot, false);
  const IndexedPicture& picture = kept_.picture();
  if (whole || sent_.width != picture.width || sent_.height != picture.height ||
      !appendChangedPixels(bytes, place, cell_width, cell_height, margin)) {
    bytes += sequences::cursorTo(place.row + 1, place.column + 1);
    bytes += kitty ? kittyImage(picture, place.columns, place.rows)
                   : scaledSixelImage(picture, place.width_px, place.height_px,
                                      {0, 0, place.width_px, place.height_px}, margin);
  }
  copyChangedTiles(picture, kept_.changed(), sent_);
  sent_margin_ = margin;
  picture_shown_ = true;
  canvas_.invalidate();  // cells drawn again later repaint the whole screen
  if (session_.write(bytes)) {
    bytes_written_ += bytes.size();
  }
}

bool TerminalFrontEnd::appendChangedPixels(
    std::string& bytes, const PicturePlacement& place, int cell_width, int cell_height,
    const std::optional<std::pair<int, std::uint32_t>>& margin) const {
  // kitty edits its image in the adapter's own pixels, in one box; a sixel image starts at a
  // cell's corner, so sixel sends runs of changed cells (a ring's two arcs in each row of
  // cells, not the chord between them).
  constexpr int kSixelJoinCells = 3;
  const IndexedPicture& picture = kept_.picture();
  if (picture.palette != sent_.palette) {
    return false;  // every pixel of a colour changed
  }
  const std::size_t whole = gridSize(picture.height, picture.width);
  if (terminal_.pixels == TerminalPixels::kKitty) {
    const std::optional<PixelBox> box = changedBox(sent_, picture, 1, 1, kept_.changed());
    if (!box) {
      return true;
    }
    if (gridSize(box->height, box->width) * 2 > whole) {
      return false;  // most of it (a cleared screen): the whole picture then
    }
    bytes += kittyEditImage(cropPicture(picture, *box), box->x, box->y);
    return true;
  }
  const std::vector<PixelBox> runs =
      changedScaledCellRuns(sent_, picture, place.width_px, place.height_px, cell_width,
                            cell_height, kSixelJoinCells, kept_.changed());
  std::size_t area = 0;
  for (const PixelBox& run : runs) {
    area += gridSize(run.height, run.width);
  }
  if (area * 2 > gridSize(place.height_px, place.width_px)) {
    return false;
  }
  for (const PixelBox& run : runs) {
    bytes += sequences::cursorTo(place.row + run.y / cell_height + 1,
                                 place.column + run.x / cell_width + 1);
    bytes += scaledSixelImage(picture, place.width_px, place.height_px, run, margin);
  }
  return true;
}

void TerminalFrontEnd::presentCells(const AdapterSnapshot& snapshot) {
  if (redraw_) {
    redraw_ = false;
    canvas_.invalidate();
  }
  if (picture_shown_) {
    picture_shown_ = false;
    canvas_.invalidate();
    if (terminal_.pixels == TerminalPixels::kKitty) {
      session_.write(kittyDeleteImage());
    }
  }
  const std::string& bytes = canvas_.render(snapshot, session_.size());
  if (bytes.empty()) {
    return;
  }
  if (session_.write(bytes)) {
    bytes_written_ += bytes.size();
  } else {
    canvas_.invalidate();  // part of the frame may be missing: repaint when it can be written
  }
}

void TerminalFrontEnd::pumpInput(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::int64_t wait_ms = timeout.count();  // a frame owed ends it through the session's timer
  if (const auto due = decoder_.flushDue_ms()) {
    wait_ms = std::max<std::int64_t>(0, std::min(wait_ms, *due - now_ms()));
  }
  // Input is not read while the terminal is lent to the shell: reading it from the background
  // would stop the process (SIGTTIN).
  const bool with_input = !input_gone_ && session_.taken();
  lock.unlock();  // the machine thread may present meanwhile
  const TerminalSession::Ready ready = session_.wait(static_cast<int>(wait_ms), with_input);
  lock.lock();
  if (ready.woken && session_.takeWakeups()) {
    redraw_ = true;
  }
  if (ready.input) {
    readInput();
  }
  std::vector<TerminalInput> inputs;
  decoder_.flush(now_ms(), inputs);
  handle(inputs);
}

void TerminalFrontEnd::readInput() {
  std::array<char, 4096> bytes{};
  const ssize_t count = ::read(session_.inputFd(), bytes.data(), bytes.size());
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
    return;
  }
  if (count <= 0) {
    // The terminal went away: nobody can press a key any more. Closing the terminal is the
    // user's way to quit, as closing the window is: the program's status, 0, as there.
    input_gone_ = true;
    if (clock_ != nullptr) {
      clock_->requestStop("the terminal was closed", 0);
    }
    return;
  }
  std::vector<TerminalInput> inputs;
  decoder_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(count)), now_ms(), inputs);
  handle(inputs);
}

void TerminalFrontEnd::handle(std::vector<TerminalInput>& inputs) {
  for (const auto& input : inputs) {
    if (const auto* key = std::get_if<PcKey>(&input)) {
      if (keyboard_ != nullptr) {
        keyboard_->type(*key);
      }
    } else {
      handleReply(input);
    }
  }
  inputs.clear();
}

void TerminalFrontEnd::handleReply(const TerminalInput& input) {
  if (std::holds_alternative<KeyboardFlagsReply>(input) && !terminal_.keyboard_flags_pushed) {
    terminal_.keyboard_flags_pushed = true;
    session_.pushKeyboardFlags(sequences::kKeyboardFlagsPush);
  } else if (const auto* position = std::get_if<CursorPositionReply>(&input)) {
    if (probe_columns_ > 0) {
      // A double-width line holds half the columns: the cursor stopped at its end.
      terminal_.double_width_lines = position->column < probe_columns_;
      canvas_.setDoubleWidthLines(terminal_.double_width_lines);
      probe_columns_ = 0;
      redraw_ = true;
    }
  } else if (const auto* kitty = std::get_if<KittyGraphicsReply>(&input)) {
    terminal_.kitty_graphics = kitty->ok;
  } else if (const auto* cell_size = std::get_if<CellSizeReply>(&input)) {
    terminal_.cell_size = *cell_size;
  } else if (const auto* capability = std::get_if<CapabilityReply>(&input)) {
    if (capability->known && (capability->name == "RGB" || capability->name == "Tc")) {
      color_replies_.direct = true;
    } else if (capability->known && capability->name == "colors") {
      const std::string& value = capability->value;
      std::from_chars(value.data(), value.data() + value.size(), color_replies_.colors);
    }
  } else if (const auto* pen = std::get_if<PenStateReply>(&input)) {
    color_replies_.direct =
        color_replies_.direct || (pen->valid && penHoldsDirectColor(pen->parameters));
  } else if (const auto* entry = std::get_if<PaletteColorReply>(&input)) {
    if (entry->index >= 0 && entry->index < 16) {
      color_replies_.palette[static_cast<std::size_t>(entry->index)] = entry->rgb;
    }
  } else if (const auto* attributes = std::get_if<DeviceAttributesReply>(&input)) {
    terminal_.attributes_answered = true;
    // Every colour reply came before this one.
    const ColorDepth depth = colorDepthFromReplies(environment_depth_, color_replies_);
    const AnsiMap ansi =
        depth == ColorDepth::k16 ? ansiMapOfPalette(color_replies_.palette) : standardAnsiMap();
    canvas_.setColors(depth, ansi);
    if (depth != terminal_.depth || ansi != ansi_) {
      ansi_ = ansi;
      terminal_.depth = depth;
      redraw_ = true;
    }
    // Attribute 4: sixel graphics. Kitty's protocol, where the terminal has it, is exact too
    // and cheaper to send.
    const bool sixel = std::find(attributes->attributes.begin(), attributes->attributes.end(), 4) !=
                       attributes->attributes.end();
    if (terminal_.pixels_undecided && (terminal_.kitty_graphics || sixel)) {
      terminal_.pixels = terminal_.kitty_graphics ? TerminalPixels::kKitty : TerminalPixels::kSixel;
      redraw_ = true;
    }
    terminal_.pixels_undecided = false;
  }
}

void TerminalFrontEnd::finish(const AdapterSnapshot& last) {
  if (finished_) {
    return;
  }
  finished_ = true;
  awaitOwedReply();
  if (picture_shown_ && terminal_.pixels == TerminalPixels::kKitty) {
    session_.write(kittyDeleteImage());
  }
  session_.giveBack();
  // The screen the program left (an error report, what a command left) stays on the normal
  // screen, as DOS left it to the prompt; a run stopped from outside leaves none.
  const std::string text =
      clock_ != nullptr && clock_->stopRequested() ? std::string() : lastScreenText(last);
  if (!text.empty()) {
    session_.write(text);
  }
}

void TerminalFrontEnd::awaitOwedReply() {
  // Terminals answer within a few milliseconds; one that never answers costs this much.
  constexpr std::int64_t kReplyWait_ms = 250;
  keyboard_ = nullptr;  // keys typed now come too late for the program
  const std::int64_t deadline = now_ms() + kReplyWait_ms;
  while (!terminal_.attributes_answered && !input_gone_ && session_.taken() &&
         now_ms() < deadline) {
    pollfd input{session_.inputFd(), POLLIN, 0};
    if (::poll(&input, 1, static_cast<int>(deadline - now_ms())) > 0) {
      readInput();
    }
  }
}

bool terminalFrontEndAvailable() {
  return ::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0;
}

std::string terminalFrontEndRefusal() {
  const std::string term = environment("TERM");
  if (term.empty() || term == "dumb") {
    return "this terminal (TERM=" + (term.empty() ? std::string("unset") : term) +
           ") cannot place the cursor: use --display window or --display headless";
  }
  return {};
}

std::unique_ptr<FrontEnd> makeTerminalFrontEnd(TerminalPixels pixels,
                                               std::optional<TerminalSymbols> symbols) {
  const ColorDepth depth = colorDepthFromEnvironment(environment("NO_COLOR"),
                                                     environment("COLORTERM"), environment("TERM"));
  const bool kitty =
      !environment("KITTY_WINDOW_ID").empty() || environment("TERM") == "xterm-kitty";
  // Kitty draws the block elements and sextants itself, whatever the font.
  const TerminalSymbols chosen = symbols.value_or(TerminalSymbols{true, true, kitty});
  // The Linux console takes the questions' strings for text of its own.
  const std::string term = environment("TERM");
  const bool ask_colors = term.rfind("linux", 0) != 0;
  const bool multiplexer = !environment("TMUX").empty() || !environment("STY").empty() ||
                           term.starts_with("tmux") || term.starts_with("screen");
  return std::make_unique<TerminalFrontEnd>(STDIN_FILENO, STDOUT_FILENO, depth, pixels, kitty,
                                            chosen, ask_colors, multiplexer);
}

}  // namespace zanfly
