#include "view/render_nearest.h"

#include <cstdlib>
#include <vector>

namespace lumavist::view {

using image::BitmapInfoHeader;
using image::PackedDib;

namespace {

// One pixel of a palette or direct-colour row as B, G, R.
inline void ReadPixel(const PackedDib& img, const std::uint8_t* row, std::int32_t x, std::uint16_t bits,
                      std::uint8_t bgr[3]) {
  std::uint32_t index = 0;
  switch (bits) {
    case 24:
    case 32: {
      const std::uint8_t* p = row + x * (bits / 8);
      bgr[0] = p[0];
      bgr[1] = p[1];
      bgr[2] = p[2];
      return;
    }
    case 8: index = row[x]; break;
    case 4: index = (row[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F; break;
    case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    default: return;
  }
  const std::uint8_t* entry = img.Palette() + index * 4;
  bgr[0] = entry[0];
  bgr[1] = entry[1];
  bgr[2] = entry[2];
}

// The checks both outputs share: whether `source` of `img` can be drawn at `size`.
bool CanRender(const PackedDib& img, const IntRect& source, PixelSize size) {
  if (!image::IsValidPackedDib(img) || size.width <= 0 || size.height <= 0 || source.IsEmpty()) return false;
  const BitmapInfoHeader h = img.Header();
  const std::uint16_t bits = h.biBitCount;
  if (h.biCompression != image::kBiRgb || !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32))
    return false;
  const std::int32_t height = std::abs(h.biHeight);
  return source.left >= 0 && source.top >= 0 && source.right <= h.biWidth && source.bottom <= height;
}

// Rows of `pixelBytes` per pixel, `stride` apart, red at byte `red` and blue at `blue` (green
// between them at 1); a fourth byte, when there is one, is left as it was.
void RenderRows(const PackedDib& img, const IntRect& source, PixelSize size, std::uint8_t* out, std::size_t stride,
                int pixelBytes, int red, int blue) {
  const BitmapInfoHeader h = img.Header();
  const std::uint16_t bits = h.biBitCount;
  const std::size_t imageStride = img.Stride();
  const std::int32_t sw = source.Width(), sh = source.Height();
  std::vector<std::int32_t> columns(static_cast<std::size_t>(size.width));
  for (std::int32_t x = 0; x < size.width; ++x)
    columns[x] = source.left + static_cast<std::int32_t>((2 * std::int64_t{x} + 1) * sw / (2 * std::int64_t{size.width}));
  for (std::int32_t y = 0; y < size.height; ++y) {
    // Top-down output row y is the memory row counted from the source's bottom.
    const std::int32_t fromTop = static_cast<std::int32_t>((2 * std::int64_t{y} + 1) * sh / (2 * std::int64_t{size.height}));
    const std::int32_t memoryRow = h.biHeight > 0 ? source.bottom - 1 - fromTop : source.top + fromTop;
    const std::uint8_t* row = img.Pixels() + static_cast<std::size_t>(memoryRow) * imageStride;
    std::uint8_t* o = out + static_cast<std::size_t>(y) * stride;
    for (std::int32_t x = 0; x < size.width; ++x, o += pixelBytes) {
      std::uint8_t bgr[3] = {0, 0, 0};
      ReadPixel(img, row, columns[x], bits, bgr);
      o[red] = bgr[2];
      o[1] = bgr[1];
      o[blue] = bgr[0];
    }
  }
}

}  // namespace

wxImage RenderNearest(const PackedDib& img, const IntRect& source, PixelSize size) {
  if (!CanRender(img, source, size)) return {};
  wxImage out(size.width, size.height, false);
  RenderRows(img, source, size, out.GetData(), static_cast<std::size_t>(size.width) * 3, 3, 0, 2);
  return out;
}

bool RenderNearestInto(const PackedDib& img, const IntRect& source, PixelSize size, std::uint8_t* out,
                       std::size_t stride) {
  if (!out || !CanRender(img, source, size) || stride < static_cast<std::size_t>(size.width) * 4) return false;
  RenderRows(img, source, size, out, stride, 4, 2, 0);
  return true;
}

}  // namespace lumavist::view
