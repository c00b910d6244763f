// The sixel encoder, kitty image commands and the picture's place on the terminal (the 4:3 fit
// and the scaling are the machine's, machine/cga_look.hpp and machine/picture_scaling.hpp).
#include "host/terminal/private/pixel_frames.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "host/grid_index.hpp"
#include "host/recording/png_writer.hpp"
#include "machine/cga_adapter.hpp"

namespace zanfly {
namespace {

// Our image's id in the terminal: "ZAN", unlikely to be another program's.
constexpr int kKittyImageId = 0x5A414E;
constexpr int kKittyQueryId = 0x5A414F;

void appendNumber(std::string& out, int value) {
  std::array<char, 12> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

void appendRun(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!';
    appendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// The run-length encoded sixels of one colour across a band, without the blank tail.
void appendSixels(std::string& out, const std::vector<std::uint8_t>& bits) {
  std::size_t length = bits.size();
  while (length > 0 && bits[length - 1] == 0) {
    --length;
  }
  for (std::size_t at = 0; at < length;) {
    std::size_t end = at;
    while (end < length && bits[end] == bits[at]) {
      ++end;
    }
    appendRun(out, static_cast<char>(63 + bits[at]), static_cast<int>(end - at));
    at = end;
  }
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

}  // namespace

PicturePlacement placePicture(int columns, int rows, int cell_width_px, int cell_height_px,
                              int max_width_px) {
  PicturePlacement place;
  columns = std::max(columns, 1);
  rows = std::max(rows - 1, 1);
  cell_width_px = std::max(cell_width_px, 1);
  cell_height_px = std::max(cell_height_px, 1);
  const int area_width = columns * cell_width_px;
  const int area_height = rows * cell_height_px;
  const int fit_width = max_width_px > 0 ? std::min(area_width, max_width_px) : area_width;
  const MonitorArea fit = monitorAreaWithin(fit_width, area_height);
  place.width_px = fit.width;
  place.height_px = fit.height;
  place.column = (area_width - place.width_px) / 2 / cell_width_px;
  place.row = (area_height - place.height_px) / 2 / cell_height_px;
  // The cells whose sizes come nearest to the picture's.
  place.rows = std::clamp((place.height_px + cell_height_px / 2) / cell_height_px, 1, rows);
  place.columns = std::clamp(
      (place.rows * cell_height_px * 4 / 3 + cell_width_px / 2) / cell_width_px, 1, columns);
  return place;
}

std::string kittyGraphicsQuery() {
  // One RGB pixel sent directly, query only: nothing is stored or shown.
  return "\x1b_Gi=" + std::to_string(kKittyQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
}

std::string sixelImage(const IndexedPicture& picture,
                       std::optional<std::pair<int, std::uint32_t>> margin) {
  return scaledSixelImage(picture, picture.width, picture.height,
                          {0, 0, picture.width, picture.height}, margin);
}

std::string scaledSixelImage(const IndexedPicture& picture, int width, int height,
                             const PixelBox& box,
                             std::optional<std::pair<int, std::uint32_t>> margin) {
  // Each pixel under its CGA colour's number, which is also its colour register. A picture
  // without pixels shows its first colour (black without a palette) everywhere.
  std::array<std::uint8_t, 256> color_of{};
  for (std::size_t i = 0; i < picture.palette.size() && i < color_of.size(); ++i) {
    color_of[i] = picture.palette[i] & 15;
  }
  if (picture.palette.empty()) {
    color_of[0] = kCgaBlack & 15;
  }
  const bool empty = picture.width <= 0 || picture.height <= 0;
  const std::uint8_t blank = 0;
  // The source column of each of the part's columns, and the source row of each of its rows.
  std::vector<int> column_of(static_cast<std::size_t>(std::max(box.width, 0)), 0);
  std::vector<const std::uint8_t*> row_of(static_cast<std::size_t>(std::max(box.height, 0)),
                                          &blank);
  for (int x = 0; x < box.width && !empty; ++x) {
    column_of[gridIndex(x)] = scaledSourceIndex(box.x + x, picture.width, width);
  }
  for (int y = 0; y < box.height && !empty; ++y) {
    row_of[gridIndex(y)] = &picture.indices[gridIndex(
        scaledSourceIndex(box.y + y, picture.height, height), 0, picture.width)];
  }
  std::array<bool, 16> used{};
  const std::uint8_t* previous = nullptr;
  for (const std::uint8_t* row : row_of) {
    if (row != previous) {  // rows shown again add no colour
      previous = row;
      for (const int x : column_of) {
        used[color_of[row[x]]] = true;
      }
    }
  }
  // Square pixels (raster attributes 1:1), the background drawn, not left transparent.
  std::string out = "\x1bP0;1;0q\"1;1;";
  appendNumber(out, box.width);
  out += ';';
  appendNumber(out, box.height);
  for (std::uint8_t color = 0; color < 16; ++color) {
    if (used[color]) {
      const std::uint32_t rgb =
          margin && margin->first == color ? margin->second : cgaColorRgb(color);
      out += '#';
      appendNumber(out, color);
      out += ";2";
      for (const int shift : {16, 8, 0}) {
        out += ';';
        appendNumber(out, static_cast<int>(((rgb >> shift) & 0xFF) * 100 / 255));
      }
    }
  }
  std::array<std::vector<std::uint8_t>, 16> bits;
  for (int band = 0; band * 6 < box.height; ++band) {
    for (std::uint8_t color = 0; color < 16; ++color) {
      if (used[color]) {
        bits[color].assign(column_of.size(), 0);
      }
    }
    // The band's rows that show one source row go in at once, as one mask of sixel bits.
    const int rows = std::min(6, box.height - band * 6);
    for (int k = 0; k < rows;) {
      const std::uint8_t* row = row_of[gridIndex(band * 6 + k)];
      int mask = 0;
      for (; k < rows && row_of[gridIndex(band * 6 + k)] == row; ++k) {
        mask |= 1 << k;
      }
      for (std::size_t x = 0; x < column_of.size(); ++x) {
        bits[color_of[row[column_of[x]]]][x] |= static_cast<std::uint8_t>(mask);
      }
    }
    bool first = true;
    for (std::uint8_t color = 0; color < 16; ++color) {
      if (!used[color]) {
        continue;
      }
      out += first ? "#" : "$#";
      first = false;
      appendNumber(out, color);
      appendSixels(out, bits[color]);
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

namespace {

// A kitty command carrying `picture` as PNG, in chunks of at most 4096 base64 bytes; `keys` go
// with the first.
std::string kittyCommand(const std::string& keys, const IndexedPicture& picture) {
  static constexpr std::size_t kChunk = 4096;
  std::vector<std::uint8_t> png;
  encodeIndexedPng(
      IndexedImage{picture.width, picture.height, paletteRgb(picture), picture.indices}, png,
      PngEffort::kQuick);
  const std::string data = base64(png);
  std::string out;
  for (std::size_t at = 0; at < data.size() || at == 0; at += kChunk) {
    const bool last = at + kChunk >= data.size();
    out += "\x1b_G";
    if (at == 0) {
      out += keys + ",";
    }
    out += last ? "m=0;" : "m=1;";
    out += data.substr(at, kChunk);
    out += "\x1b\\";
    if (data.empty()) {
      break;
    }
  }
  return out;
}

// One row of cells `rows` pixels high at `top`: the runs of changed cells, a run going on over
// gaps of fewer than `join` unchanged cells, each as a box of whole cells cut at `right`.
void appendCellRuns(const std::vector<bool>& changed, int cell_width, int right, int top, int rows,
                    int join, std::vector<PixelBox>& runs) {
  const int columns = static_cast<int>(changed.size());
  int start = -1;
  int last = -1;
  for (int column = 0; column <= columns; ++column) {
    const bool on = column < columns && changed[static_cast<std::size_t>(column)];
    if (on && start < 0) {
      start = column;
    }
    if (on) {
      last = column;
    }
    if (start >= 0 && (column == columns || column - last >= join)) {
      const int x = start * cell_width;
      runs.push_back({x, top, std::min(right, (last + 1) * cell_width) - x, rows});
      start = -1;
    }
  }
}

}  // namespace

std::string kittyImage(const IndexedPicture& picture, int columns, int rows) {
  return kittyCommand("a=T,f=100,i=" + std::to_string(kKittyImageId) + ",p=1,q=2,C=1,c=" +
                          std::to_string(columns) + ",r=" + std::to_string(rows),
                      picture);
}

std::string kittyEditImage(const IndexedPicture& part, int x, int y) {
  // Frame 1 is the image itself; X=1 overwrites its pixels rather than blending.
  return kittyCommand("a=f,f=100,i=" + std::to_string(kKittyImageId) +
                          ",r=1,X=1,q=2,x=" + std::to_string(x) + ",y=" + std::to_string(y),
                      part);
}

std::vector<PixelBox> changedCellRuns(const IndexedPicture& before, const IndexedPicture& now,
                                      int cell_width, int cell_height, int join) {
  std::vector<PixelBox> runs;
  if (before.width != now.width || before.height != now.height || cell_width <= 0 ||
      cell_height <= 0) {
    return {{0, 0, now.width, now.height}};
  }
  const int columns = (now.width + cell_width - 1) / cell_width;
  std::vector<bool> changed(static_cast<std::size_t>(columns));
  for (int top = 0; top < now.height; top += cell_height) {
    const int height = std::min(cell_height, now.height - top);
    std::fill(changed.begin(), changed.end(), false);
    bool any = false;
    for (int y = top; y < top + height; ++y) {
      const std::uint8_t* row = &now.indices[gridIndex(y, 0, now.width)];
      const std::uint8_t* old = &before.indices[gridIndex(y, 0, now.width)];
      for (int x = 0; x < now.width; ++x) {
        if (row[x] != old[x]) {
          changed[static_cast<std::size_t>(x / cell_width)] = true;
          any = true;
        }
      }
    }
    if (!any) {
      continue;
    }
    appendCellRuns(changed, cell_width, now.width, top, height, join, runs);
  }
  return runs;
}

namespace {

// The first target index that shows source index `i` (kTopLeft sampling, `source` pixels onto
// `target`): target pixels [first(i), first(i + 1)) show it, none where the two are equal.
int firstShowing(int i, int source, int target) {
  const std::int64_t product = static_cast<std::int64_t>(i) * target;
  return static_cast<int>(std::min<std::int64_t>((product + source - 1) / source, target));
}

}  // namespace

std::vector<PixelBox> changedScaledCellRuns(const IndexedPicture& before, const IndexedPicture& now,
                                            int width, int height, int cell_width, int cell_height,
                                            int join, const ChangedTiles& changed) {
  if (before.width != now.width || before.height != now.height || now.width <= 0 ||
      now.height <= 0 || width <= 0 || height <= 0 || cell_width <= 0 || cell_height <= 0) {
    return {{0, 0, width, height}};
  }
  // A cell of the scaled picture changed where one of its pixels shows a changed source pixel:
  // each run of changed source pixels marks the cells that the scaled pixels showing it fall in.
  std::vector<PixelSpan> spans;
  changedSpans(before, now, changed, 1, spans);
  const int columns = (width + cell_width - 1) / cell_width;
  const int rows = (height + cell_height - 1) / cell_height;
  std::vector<std::vector<bool>> cells(static_cast<std::size_t>(rows));
  for (const PixelSpan& span : spans) {
    const int top = firstShowing(span.y, now.height, height);
    const int bottom = firstShowing(span.y + 1, now.height, height);  // one past
    const int left = firstShowing(span.x, now.width, width);
    const int right = firstShowing(span.x + span.width, now.width, width);
    if (top >= bottom || left >= right) {
      continue;  // a source pixel the scaled picture leaves out
    }
    for (int row = top / cell_height; row <= (bottom - 1) / cell_height; ++row) {
      std::vector<bool>& marked = cells[static_cast<std::size_t>(row)];
      marked.resize(static_cast<std::size_t>(columns));
      for (int column = left / cell_width; column <= (right - 1) / cell_width; ++column) {
        marked[static_cast<std::size_t>(column)] = true;
      }
    }
  }
  std::vector<PixelBox> runs;
  for (int row = 0; row < rows; ++row) {
    const std::vector<bool>& marked = cells[static_cast<std::size_t>(row)];
    if (!marked.empty()) {
      const int top = row * cell_height;
      appendCellRuns(marked, cell_width, width, top, std::min(cell_height, height - top), join,
                     runs);
    }
  }
  return runs;
}

IndexedPicture cropPicture(const IndexedPicture& picture, const PixelBox& box) {
  IndexedPicture part;
  part.width = box.width;
  part.height = box.height;
  part.palette = picture.palette;
  part.indices.resize(gridSize(box.height, box.width));
  for (int y = 0; y < box.height; ++y) {
    const auto from = picture.indices.begin() +
                      static_cast<std::ptrdiff_t>(gridIndex(box.y + y, box.x, picture.width));
    std::copy(from, from + box.width,
              part.indices.begin() + static_cast<std::ptrdiff_t>(gridIndex(y, 0, box.width)));
  }
  return part;
}

std::string kittyDeleteImage() {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(kKittyImageId) + ",q=2\x1b\\";
}

}  // namespace zanfly
