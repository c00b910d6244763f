// The emulated CGA-class display adapter: modes 0 to 7 (cga_modes.hpp), text cells, the pixel
// plane, the colour state (border, background, palette, intensity) and the cursor; how they look
// is in cga_look.hpp. The machine thread changes it; a front end on another thread copies a
// snapshot under a short lock and draws from that.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "machine/cga_look.hpp"
#include "machine/cga_modes.hpp"
#include "machine/indexed_picture.hpp"

namespace zanfly {

struct TextCell {
  std::uint8_t character = 0x20;
  std::uint8_t attribute = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink

  friend bool operator==(const TextCell&, const TextCell&) = default;
};

// The cursor's scan lines, first and last, counted from the top of the character cell.
struct CursorShape {
  std::uint8_t first_line = 6;
  std::uint8_t last_line = 7;

  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// A cell position counted from 0, row 0 at the top.
struct CellPosition {
  int row = 0;
  int column = 0;

  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

// Everything a front end needs to draw the screen, copied in one go.
struct AdapterSnapshot {
  AdapterKind kind = AdapterKind::Color;
  AdapterMode mode = kModeText80;
  AdapterModeInfo info;
  std::vector<TextCell> cells;       // rows * columns, row by row; empty in graphics modes
  std::vector<std::uint8_t> pixels;  // pixel_width * pixel_height; empty in text modes
  ColorState colors;
  CellPosition cursor;
  CursorShape cursor_shape;
  bool cursor_hidden = false;
  std::uint64_t change_count = 0;
  // Which adapter it was taken of (0: none, a snapshot made by hand), and for each of the
  // screen's tiles (8x8 pixels, a character cell in text modes; info.rows x info.columns, row
  // by row) the change count of the first snapshot of the adapter that showed it as it is here,
  // and for each row of tiles the latest of its tiles'. Empty in a snapshot made by hand.
  std::uint64_t adapter = 0;
  std::vector<std::uint64_t> tile_changes;
  std::vector<std::uint64_t> tile_row_changes;

  // The CGA colour (0 to 15) of the monitor border around the picture (see cga_look.hpp).
  int borderColor() const { return zanfly::borderColor(mode, colors); }
  // The colours of text attribute `attribute` on this adapter.
  AttributeColors attributeColors(std::uint8_t attribute) const {
    return zanfly::attributeColors(kind, attribute);
  }
  // The CGA colour of pixel value `value` in this graphics mode.
  CgaColor pixelColor(std::uint8_t value) const { return zanfly::pixelColor(mode, colors, value); }
  // The screen as it shows, indexed (indexed_picture.hpp): 640x200 for 80-column text modes and
  // mode 6, 320x200 for 40-column text modes and modes 4 and 5. Blinking characters are drawn in
  // their visible phase. The cursor is drawn only when `show_cursor` is set, it is not hidden
  // and the mode is a text mode.
  IndexedPicture picture(bool show_cursor = false) const;
  // Sets `out` to the tiles that may differ from those of the snapshot of adapter `adapter`
  // with change count `since` (its pixels or cells; the colours and cursor are for the caller
  // to compare): those changed after it, or all of them when that snapshot was of another
  // adapter, is newer, or either was made by hand.
  void changedTilesSince(std::uint64_t adapter, std::uint64_t since, ChangedTiles& out) const;
};

// A front end's picture of the adapter, kept from one snapshot to the next: each update draws
// again only the tiles the snapshot changed since the one drawn last, and the cells the cursor
// left or came to (everything for a snapshot of another adapter or mode, or one made by hand),
// and tells which it drew.
class KeptPicture {
 public:
  // The picture becomes `snapshot.picture(show_cursor)`; changed() the tiles drawn again.
  void update(const AdapterSnapshot& snapshot, bool show_cursor);
  const IndexedPicture& picture() const { return picture_; }
  const ChangedTiles& changed() const { return changed_; }

  // Where a picture shows the text cursor: its cell, and the lines of the cell it covers.
  struct Cursor {
    bool drawn = false;
    CellPosition at;
    int first_line = 0;
    int last_line = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
  };

 private:
  IndexedPicture picture_;
  ChangedTiles changed_;
  std::uint64_t adapter_ = 0;  // the snapshot drawn last (0: none yet)
  std::uint64_t change_count_ = 0;
  Cursor cursor_;
};

class CgaAdapter {
 public:
  // `startup_mode` defaults to 3 (7 on a monochrome adapter); one the adapter cannot show
  // throws std::invalid_argument. The screen starts cleared with the cursor visible.
  explicit CgaAdapter(AdapterKind kind = AdapterKind::Color,
                      std::optional<std::uint16_t> startup_mode = std::nullopt,
                      CellPosition cursor = {}, CursorShape cursor_shape = {});
  CgaAdapter(const CgaAdapter&) = delete;
  CgaAdapter& operator=(const CgaAdapter&) = delete;

  AdapterKind kind() const { return kind_; }
  bool canShow(std::uint16_t mode) const;
  std::uint16_t mode() const;
  AdapterModeInfo modeInfo() const;

  // Switches to `mode`: clears the screen (spaces with attribute 7, or pixels 0), resets the
  // colour state and puts the cursor, visible, at the top-left corner. Returns false, changing
  // nothing, when the adapter cannot show the mode. Switching to the mode in force switches too.
  bool setMode(std::uint16_t mode);

  ColorState colors() const;
  void setBorder(std::uint8_t color);           // 0 to 15
  void setBackgroundColor(std::uint8_t color);  // 0 to 15
  void setPalette(std::uint8_t palette);        // 0 or 1
  void setIntensity(bool on);

  CellPosition cursorPosition() const;
  void setCursorPosition(CellPosition position);
  CursorShape cursorShape() const;
  void setCursorShape(CursorShape shape);
  bool cursorHidden() const;
  void setCursorHidden(bool hidden);
  // Position, shape and visibility in one change.
  void placeCursor(CellPosition position, CursorShape shape, bool hidden);

  // Reads for tests and services; positions outside the screen give a blank cell or pixel 0.
  TextCell cell(int row, int column) const;
  std::uint8_t pixel(int x, int y) const;

  // Any thread: a copy of everything needed to draw, under the adapter's short lock.
  AdapterSnapshot snapshot() const;
  // Any thread: brings `kept` (a snapshot kept between pictures, of this adapter or not) to what
  // snapshot() would give now, copying under the lock only the tiles changed since it was
  // taken (all of them for one of another adapter or mode), into its storage as it is.
  void update(AdapterSnapshot& kept) const;
  IndexedPicture picture(bool show_cursor = false) const { return snapshot().picture(show_cursor); }
  // Any thread, lock-free: grows with every visible change.
  std::uint64_t changeCounter() const { return change_count_.load(std::memory_order_acquire); }
  // Listeners are called on the changing thread (with the adapter's lock held: they must only
  // signal, never call the adapter) at the first visible change after each snapshot(), whoever
  // took it, so that a front end or a recorder can wait until there is something to show. Each
  // listener hears of the first change after each of its own snapshots, and perhaps of more.
  // Added and removed only while nothing changes the adapter (before the machine runs, after
  // it has stopped); at most kMaxChangeListeners at a time.
  using ChangeListenerId = std::uint64_t;
  static constexpr std::size_t kMaxChangeListeners = 4;
  ChangeListenerId addChangeListener(std::function<void()> listener);
  // Unknown ids are ignored.
  void removeChangeListener(ChangeListenerId id);

  // A batch of screen changes under one lock (a glyph, a circle, a clear). Hold it only for the
  // length of one service operation; never call the adapter's own methods while it lives.
  class Edit {
   public:
    explicit Edit(CgaAdapter& adapter);
    ~Edit();
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    const AdapterModeInfo& info() const { return adapter_.info_; }
    std::uint16_t mode() const { return adapter_.mode_; }

    // Text modes. Positions outside the grid are ignored (reads give a blank cell).
    void setCell(int row, int column, TextCell cell);
    TextCell cell(int row, int column) const;
    void fillCells(TextCell cell);

    // Graphics modes. The value is ANDed with the mode's pixel mask; positions outside the
    // plane are ignored (reads give 0).
    void setPixel(int x, int y, std::uint8_t value);
    std::uint8_t pixel(int x, int y) const;
    // Every pixel of the inclusive rectangle, cut to the plane.
    void fillPixels(int left, int top, int right, int bottom, std::uint8_t value);
    // Graphics modes: the 8x8 cell at (row, column) drawn opaque with the code page 437 glyph
    // of `character`, its pixels in `color` and the rest of the cell 0.
    void drawGlyph(int row, int column, std::uint8_t character, std::uint8_t color);

    // Rows top + 1 to bottom (inclusive, counted from 0) move up one row, row top is lost, and
    // row bottom is blanked: spaces with `blank_attribute` in text modes, pixels 0 otherwise.
    void scrollRowsUp(int top, int bottom, std::uint8_t blank_attribute);

   private:
    CgaAdapter& adapter_;
    std::unique_lock<std::mutex> lock_;
    bool changed_ = false;
  };

 private:
  void switchMode(std::uint16_t mode);  // with the lock held
  // With the lock held, in an edit: tiles `top` to `bottom` and `left` to `right` (inclusive,
  // inside the grid) were written, for the next snapshot to compare; `inked`: with pixels not 0.
  void markTiles(int top, int left, int bottom, int right, bool inked);
  // With the lock held, before a snapshot is copied: the tiles written since the last snapshot
  // whose contents differ from what it showed take this change count.
  void noteChangedTiles() const;
  void changed() {
    change_count_.fetch_add(1, std::memory_order_acq_rel);
    if (!listeners_.empty() && !change_told_.exchange(true, std::memory_order_acq_rel)) {
      for (const auto& [id, listener] : listeners_) {
        listener();
      }
    }
  }

  const AdapterKind kind_;
  mutable std::mutex mutex_;
  AdapterMode mode_ = kModeText80;
  AdapterModeInfo info_;
  std::vector<TextCell> cells_;
  std::vector<std::uint8_t> pixels_;
  ColorState colors_;
  CellPosition cursor_;
  CursorShape cursor_shape_;
  bool cursor_hidden_ = false;
  std::atomic<std::uint64_t> change_count_{0};
  const std::uint64_t id_;  // this adapter's number among all made in the process, from 1
  // The tiles (info_.rows x info_.columns) written since the last snapshot, and per tile
  // (graphics modes) whether it may hold pixels that are not 0, so that a screen cleared again
  // writes only those. A mode switch of another geometry writes them all.
  mutable ChangedTiles written_;
  std::vector<std::uint8_t> tile_inked_;
  // The screen as the last snapshot showed it, at change count seen_count_, and per tile and
  // row of tiles the count of the first snapshot that showed it as it is (AdapterSnapshot's
  // tile_changes): a tile written and written back between two snapshots did not change.
  mutable std::vector<TextCell> seen_cells_;
  mutable std::vector<std::uint8_t> seen_pixels_;
  mutable std::uint64_t seen_count_ = 0;
  mutable std::vector<std::uint64_t> tile_changes_;
  mutable std::vector<std::uint64_t> tile_row_changes_;
  mutable ChangedTiles copied_;  // update()'s: the tiles it copies
  std::vector<std::pair<ChangeListenerId, std::function<void()>>> listeners_;
  ChangeListenerId next_listener_id_ = 1;
  // The listener heard of a change that no snapshot has taken yet.
  mutable std::atomic<bool> change_told_{false};
};

}  // namespace zanfly
