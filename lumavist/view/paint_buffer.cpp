#include "view/paint_buffer.h"

#include <bit>

#include <cairo.h>
#include <wx/defs.h>

#include "view/render_nearest.h"

#ifndef __WXGTK3__
#error "the paint buffer writes the GTK 3 toolkit's drawing surface"
#endif

namespace lumavist::view {

// RenderNearestInto writes blue, green, red, unused: a cairo RGB24 pixel on this byte order.
static_assert(std::endian::native == std::endian::little);

const wxGraphicsBitmap& PaintBuffer::RenderFor(wxGraphicsContext& gc, const image::PackedDib& image,
                                               const IntRect& source, PixelSize size) {
  const std::uint32_t madeBefore = made_;
  const wxBitmap& drawn = Render(image, source, size);
  if (!drawn.IsOk()) {
    graphics_ = wxGraphicsBitmap();
    return graphics_;
  }
  // A new bitmap (or another renderer) needs a graphics bitmap over its surface; the renderer's
  // bitmap takes over the reference it is given.
  if (graphics_.IsNull() || made_ != madeBefore || graphicsRenderer_ != gc.GetRenderer()) {
    graphics_ = wxGraphicsBitmap();
    cairo_t* cr = bitmap_.CairoCreate();
    cairo_surface_t* surface = cr ? cairo_get_target(cr) : nullptr;
    if (surface) graphics_ = gc.GetRenderer()->CreateBitmapFromNativeBitmap(cairo_surface_reference(surface));
    if (cr) cairo_destroy(cr);
    graphicsRenderer_ = gc.GetRenderer();
  }
  return graphics_;
}

const wxBitmap& PaintBuffer::Render(const image::PackedDib& image, const IntRect& source, PixelSize size) {
  if (size.width <= 0 || size.height <= 0) {
    bitmap_ = wxBitmap();
    return bitmap_;
  }
  if (!bitmap_.IsOk() || bitmap_.GetWidth() != size.width || bitmap_.GetHeight() != size.height) {
    bitmap_ = wxBitmap();
    if (!bitmap_.Create(size.width, size.height, 24)) return bitmap_;
    ++made_;
  }
  // The bitmap's drawing surface (made with its first context, kept by the bitmap since):
  // written in place, then marked changed so the toolkit reads it again.
  cairo_t* cr = bitmap_.CairoCreate();
  cairo_surface_t* surface = cr ? cairo_get_target(cr) : nullptr;
  bool drawn = false;
  if (surface && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 &&
      cairo_image_surface_get_width(surface) == size.width && cairo_image_surface_get_height(surface) == size.height) {
    cairo_surface_flush(surface);
    drawn = RenderNearestInto(image, source, size, cairo_image_surface_get_data(surface),
                              static_cast<std::size_t>(cairo_image_surface_get_stride(surface)));
    cairo_surface_mark_dirty(surface);
  }
  if (cr) cairo_destroy(cr);
  if (!drawn) bitmap_ = wxBitmap();
  return bitmap_;
}

}  // namespace lumavist::view
