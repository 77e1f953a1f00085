// The picture a paint draws: a rectangle of a packed image stretched to the destination
// size with the nearest pixel (what StretchDIBits does in COLORONCOLOR mode).
#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/image.h>

#include "image/packed_dib.h"
#include "view/view_geometry.h"

namespace lumavist::view {

// A top-down RGB picture of `source` (rows counted bottom-up in the packed image, as
// ComputeDrawRects gives them) at `size`; 1-, 4-, 8-, 24- and 32-bit images. Invalid when
// the image cannot be drawn this way or the rectangle leaves it.
wxImage RenderNearest(const image::PackedDib& image, const IntRect& source, PixelSize size);

// The same picture into rows of four bytes a pixel, `stride` bytes apart, from `out`: blue,
// green, red and an unused byte (a cairo RGB24 surface's pixel on a little-endian machine),
// for the paint buffer. False, with nothing written, where RenderNearest gives no picture.
bool RenderNearestInto(const image::PackedDib& image, const IntRect& source, PixelSize size, std::uint8_t* out,
                       std::size_t stride);

}  // namespace lumavist::view
