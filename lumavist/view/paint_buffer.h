// The bitmap a device-context paint draws the picture from, kept from paint to paint: each
// paint renders the visible part into it, and only a new size makes a new one. Its pixels are
// the toolkit's own drawing surface, so nothing is copied or converted on the way to the
// screen (a bitmap made from an image for each paint cost a fresh image, a fresh pixel buffer
// and a fresh drawing surface, each faulted in page by page).
#pragma once

#include <cstdint>

#include <wx/bitmap.h>

#include "image/packed_dib.h"
#include "view/view_geometry.h"

namespace lumavist::view {

class PaintBuffer {
 public:
  // The bitmap showing `source` of `image` at `size` with the nearest pixels, as RenderNearest
  // draws it; invalid when the image cannot be drawn this way.
  const wxBitmap& Render(const image::PackedDib& image, const IntRect& source, PixelSize size);
  // Bitmaps made so far: one for each new size.
  std::uint32_t BitmapsMade() const { return made_; }

 private:
  wxBitmap bitmap_;
  std::uint32_t made_ = 0;
};

}  // namespace lumavist::view
