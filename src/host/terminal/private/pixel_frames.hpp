// Pixel protocols: the exact adapter picture as a sixel image or a kitty graphics protocol
// image, for terminals that show pictures. Pure: pictures in, the bytes to write out.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "machine/indexed_picture.hpp"
#include "machine/picture_scaling.hpp"  // monitorPicture, scaledPicture

namespace zanfly {

// Where the picture goes on a terminal: the cell of its top-left corner (from 0), the cells it
// covers, and its size in pixels.
struct PicturePlacement {
  int row = 0;
  int column = 0;
  int rows = 25;
  int columns = 80;
  int width_px = 640;
  int height_px = 480;
  friend bool operator==(const PicturePlacement&, const PicturePlacement&) = default;
};

// The 4:3 monitor picture as large as fits (monitorAreaWithin) on a terminal of `columns` x
// `rows` cells of `cell_width_px` x `cell_height_px`, centred, its corner on a cell's; the last row
// stays free (a sixel image that reaches it scrolls the screen). `columns` x `rows` cells show it
// at 4:3 to within half a cell, for protocols that scale the image to the cells it covers.
// `max_width_px` (0: none) caps the picture, for terminals that show no image beyond a size.
PicturePlacement placePicture(int columns, int rows, int cell_width_px, int cell_height_px,
                              int max_width_px = 0);

// xterm shows no sixel image beyond 1000x1000 pixels unless told otherwise: sixel pictures are
// at most this wide (and 3/4 of it high).
inline constexpr int kMaxSixelWidth_px = 1000;

// A sixel image (DCS ... ST) of `picture`, with a palette of the CGA colours it uses (each under
// its CGA number) and run-length encoding.
// `margin`: the colour the terminal shows around the picture, as (CGA colour, 0xRRGGBB), where
// it is not that CGA colour's own: the picture's pixels of that colour take it too, so that the
// picture and its margin are one colour.
std::string sixelImage(const IndexedPicture& picture,
                       std::optional<std::pair<int, std::uint32_t>> margin = std::nullopt);

// sixelImage(cropPicture(scaledPicture(picture, width, height), box), margin), scaling only the
// part, as it encodes: the scaled rows that show one source row are taken in at once.
std::string scaledSixelImage(const IndexedPicture& picture, int width, int height,
                             const PixelBox& box,
                             std::optional<std::pair<int, std::uint32_t>> margin = std::nullopt);

// The kitty graphics protocol query: a one-pixel image the terminal checks and answers for
// (ESC _ G i=...;OK ESC \) without showing it.
std::string kittyGraphicsQuery();

// A kitty graphics protocol command that shows `picture` (sent as a palette PNG) scaled to
// `columns` x `rows` cells at the cursor, under one image id and placement id 1, so that each frame
// replaces the last instead of piling up; the cursor does not move.
std::string kittyImage(const IndexedPicture& picture, int columns, int rows);

// Edits the image that kittyImage() showed, in place: `part` goes at pixel (`x`, `y`) of the
// picture (kitty's frame composition, overwriting), and the placement shows the change.
std::string kittyEditImage(const IndexedPicture& part, int x, int y);

// Where `now` differs from `before` (pictures of one size), in cells of `cell_width` x
// `cell_height` pixels (cut at the picture's edge): each row of cells by itself, its changed
// cells joined into runs across gaps of fewer than `join` unchanged cells. A sixel image starts
// at a cell's corner, so each run is one image.
std::vector<PixelBox> changedCellRuns(const IndexedPicture& before, const IndexedPicture& now,
                                      int cell_width, int cell_height, int join);

// changedCellRuns(scaledPicture(before, width, height), scaledPicture(now, width, height), ...),
// found in the pictures as they are: a cell of the scaled picture changed where a pixel of `now`
// that it shows differs from `before`'s (pictures of one size). Only the tiles `changed` marks
// are compared (all of them by default): every pixel that differs must lie in one.
std::vector<PixelBox> changedScaledCellRuns(const IndexedPicture& before, const IndexedPicture& now,
                                            int width, int height, int cell_width, int cell_height,
                                            int join, const ChangedTiles& changed = {});

// The part of `picture` inside `box`.
IndexedPicture cropPicture(const IndexedPicture& picture, const PixelBox& box);

// Deletes the kitty image of kittyImage() and its placement.
std::string kittyDeleteImage();

}  // namespace zanfly
