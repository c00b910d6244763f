// Pixel protocols: the exact adapter picture as a sixel image or a kitty graphics protocol
// image, for terminals that show pictures. Pure: pictures in, the bytes to write out.
#pragma once

#include <string>

#include "machine/rgb_image.hpp"

namespace zanfly {

// The picture stretched to 640x480 (nearest pixel), which is the 4:3 screen a CGA monitor shows
// for both 640x200 and 320x200 modes, on a terminal's square pixels.
RgbImage monitorPicture(const RgbImage& picture);

// A sixel image (DCS ... ST) of `picture`, whose colours must be CGA colours (others show
// black), with a palette of the colours it uses and run-length encoding.
std::string sixelImage(const RgbImage& picture);

// A kitty graphics protocol command that shows `picture` (sent as PNG) scaled to `columns` x
// `rows` cells at the cursor, under one image id and placement id 1, so that each frame replaces
// the last instead of piling up; the cursor does not move.
std::string kittyImage(const RgbImage& picture, int columns, int rows);

// Deletes the kitty image of kittyImage() and its placement.
std::string kittyDeleteImage();

}  // namespace zanfly
