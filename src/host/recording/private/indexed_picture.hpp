// The adapter's indexed picture as the recording's files take it: the palette as RGB, at the
// depth its mode needs (two entries for the 640x200 two-colour mode, four for the 320x200
// four-colour modes, the sixteen CGA colours for the text modes); or, for a file that shows
// pictures of several modes under one palette (the GIF), the sixteen CGA colours for all. The
// colours are the picture's own (the adapter's model decides them); only their numbering is
// chosen here.
#pragma once

#include "host/recording/png_writer.hpp"
#include "machine/cga_adapter.hpp"

namespace zanfly::recording {

// The picture of `snapshot` (without the cursor, as the recording shows it) with the palette
// and indices described above: a graphics pixel's index is its pixel value, a text pixel's its
// CGA colour number.
IndexedImage indexedPicture(const AdapterSnapshot& snapshot);

// `picture` with the sixteen CGA colours as its palette, each index its colour's CGA number:
// one numbering for every picture of every mode, so that the same index is the same colour in
// every picture. Throws std::runtime_error if the picture holds a colour that is not a CGA
// colour.
IndexedImage cgaNumbered(const IndexedImage& picture);

}  // namespace zanfly::recording
