/*
 * Derives buffer sizes from the pixel layout, so that a new Plane starts with zeroed pixels.
 */
#include "core/frame.h"

namespace ravek {

int BytesPerPixel(PixelKind kind) {
  switch (kind) {
    case PixelKind::Bgr24: return 3;
    case PixelKind::Bgr48: return 6;
    case PixelKind::Grey8: return 1;
    case PixelKind::Grey16: return 2;
  }
  return 0;
}

int BitCount(PixelKind kind) { return BytesPerPixel(kind) * 8; }

Plane::Plane(PixelKind k, std::int32_t w, std::int32_t h) : kind(k), width(w), height(h) {
  // A height of zero or less leaves the buffer empty.
  pixels.resize(Stride() * static_cast<std::size_t>(h > 0 ? h : 0));
}

}  // namespace ravek
