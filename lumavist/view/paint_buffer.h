// The bitmap a paint draws the picture from, kept from paint to paint: each paint renders the
// visible part into it, and only a new size makes a new one. Its pixels are
// the toolkit's own drawing surface, so nothing is copied or converted on the way to the
// screen (a bitmap made from an image for each paint cost a fresh image, a fresh pixel buffer
// and a fresh drawing surface, each faulted in page by page).
#pragma once

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/graphics.h>

#include "image/packed_dib.h"
#include "view/view_geometry.h"

namespace lumavist::view {

class PaintBuffer {
 public:
  // The bitmap showing `source` of `image` at `size` with the nearest pixels, as RenderNearest
  // draws it; invalid when the image cannot be drawn this way.
  const wxBitmap& Render(const image::PackedDib& image, const IntRect& source, PixelSize size);
  // The same for a graphics context: a bitmap of the context's renderer over the very pixels
  // of the kept bitmap (the renderer would otherwise convert a whole toolkit bitmap into a
  // fresh buffer of its own at every draw). Invalid when the image cannot be drawn this way.
  const wxGraphicsBitmap& RenderFor(wxGraphicsContext& gc, const image::PackedDib& image, const IntRect& source,
                                    PixelSize size);
  // The graphics bitmap as the last RenderFor left it, without drawing again.
  const wxGraphicsBitmap& GraphicsBitmap() const { return graphics_; }
  // Bitmaps made so far: one for each new size.
  std::uint32_t BitmapsMade() const { return made_; }

 private:
  wxBitmap bitmap_;
  wxGraphicsBitmap graphics_;  // over bitmap_'s surface, for graphicsRenderer_
  const wxGraphicsRenderer* graphicsRenderer_ = nullptr;
  std::uint32_t made_ = 0;
};

}  // namespace lumavist::view
