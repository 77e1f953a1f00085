// Text drawn into a 24-bit or deep-colour packed image: measured and rendered white on
// black into a small bitmap with the toolkit's GUI font, cut to hard edges, which then
// serves as a mask centred on the given point.
#pragma once

#include <wx/font.h>
#include <wx/string.h>

#include "image/packed_dib.h"

namespace lumavist::image {

struct DibTextState {
  PackedDib* image = nullptr;
  wxFont font;
};

// Prepares the state for `image`: the default GUI font. False when no font is to be had.
bool BeginDibText(DibTextState& state, PackedDib& image);

// Draws `text` centred on column x and row y (rows in memory order: row 0 is the bottom
// row of the picture) in `colour`, or XOR-inverts the pixels under it. Only 24-bit and
// deep-colour images; parts outside the image are left out.
void DibDrawText(DibTextState& state, const wxString& text, int x, int y, ColorRef colour, bool inverted);

}  // namespace lumavist::image
