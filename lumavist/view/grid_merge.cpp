/*
 * Paints grid lines straight into the pixel rows of a packed image. DrawGridLines turns guide
 * records into image positions through GuideLineOffsets, BurnGridOffsets passes them on one by
 * one, and DrawImageLine checks the image and writes the bytes. The image is changed in place, and
 * a refused line leaves it untouched.
 */
#include "view/grid_merge.h"

#include <cstdlib>

namespace lumavist::view {

bool CanMergeGridInto(std::uint32_t bitCount) {
  return bitCount == 24 || image::StorageBitsPerPixel(bitCount) == 48;
}

bool DrawImageLine(image::PackedDib& image, std::int32_t position, bool vertical, std::uint32_t colour) {
  if (position < 1 || !image::IsValidPackedDib(image)) return false;
  const image::BitmapInfoHeader h = image.Header();
  const std::uint32_t bits = h.biBitCount;
  if (!CanMergeGridInto(bits) || h.biWidth <= 0 || h.biHeight == 0) return false;
  const std::int32_t width = h.biWidth;
  const std::int32_t height = std::abs(h.biHeight);
  if (position >= (vertical ? width : height)) return false;

  const std::uint8_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  const std::size_t stride = image.Stride();
  std::uint8_t* pixels = image.Pixels();
  const bool deep = bits != 24;
  // Scales an 8-bit component to the channel's significant bits: 30 bits give a shift of 2, so 255
  // becomes 1020; 48 bits give 8, so 255 becomes 0xFF00.
  const std::uint32_t shift = deep ? bits / 3 - 8 : 0;
  auto put = [&](std::uint8_t* p) {
    if (!deep) {
      p[0] = blue;
      p[1] = green;
      p[2] = red;
      return;
    }
    const std::uint16_t samples[3] = {static_cast<std::uint16_t>(blue << shift),
                                      static_cast<std::uint16_t>(green << shift),
                                      static_cast<std::uint16_t>(red << shift)};
    // Samples are stored low byte first, in the same blue, green, red order as 24-bit pixels.
    for (int i = 0; i < 3; ++i) {
      p[2 * i] = static_cast<std::uint8_t>(samples[i]);
      p[2 * i + 1] = static_cast<std::uint8_t>(samples[i] >> 8);
    }
  };
  const std::size_t pixelBytes = deep ? 6 : 3;
  if (vertical) {
    for (std::int32_t y = 0; y < height; ++y)
      put(pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(position) * pixelBytes);
  } else {
    // Rows count from the top; a bottom-up image stores the top row last.
    const std::int32_t stored = h.biHeight > 0 ? height - 1 - position : position;
    std::uint8_t* row = pixels + static_cast<std::size_t>(stored) * stride;
    for (std::int32_t x = 0; x < width; ++x) put(row + static_cast<std::size_t>(x) * pixelBytes);
  }
  return true;
}

bool BurnGridOffsets(image::PackedDib& image, const GridOffsets& offsets, std::uint32_t colour) {
  bool painted = false;
  // The call stands left of the || so that it still runs once a line has been painted; the other
  // way round, painting would stop after the first success.
  for (std::int32_t x : offsets.columns) painted = DrawImageLine(image, x, true, colour) || painted;
  for (std::int32_t y : offsets.rows) painted = DrawImageLine(image, y, false, colour) || painted;
  return painted;
}

bool DrawGridLines(image::PackedDib& image, const std::vector<GuideLine>& lines, double pixelsPerMetre,
                   std::uint32_t colour) {
  if (!image) return false;
  const image::BitmapInfoHeader h = image.Header();
  const PixelSize size{h.biWidth, std::abs(h.biHeight)};
  // Zoom 1:1 keeps the offsets in image pixels, which is what DrawImageLine expects.
  return BurnGridOffsets(image, GuideLineOffsets(lines, size, ZoomFraction{1, 1}, pixelsPerMetre), colour);
}

}  // namespace lumavist::view
