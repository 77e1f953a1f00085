/*
 * Classifies a packed image as grey or colour from its bit count and palette; both tests answer
 * false for an invalid image.
 */
#include "processing/depth_classes.h"

namespace lumavist::processing {

bool IsGreyPalette(const image::PackedDib& image) {
  if (!image::IsValidPackedDib(image) || image.Header().biBitCount != 8) return false;
  const std::uint8_t* p = image.Palette();
  for (int i = 0; i < 256; ++i, p += 4) {
    if (p[0] != i || p[1] != i || p[2] != i) return false;
  }
  return true;
}

bool DibIsColor(const image::PackedDib& image) {
  if (!image::IsValidPackedDib(image)) return false;
  const std::uint32_t bits = image.Header().biBitCount;
  if (bits == 24 || bits == 32 || IsDeepColourBits(bits)) return true;
  if (!IsPaletteBits(bits)) return false;
  const std::uint8_t* p = image.Palette();
  const std::uint32_t entries = image::PaletteBytes(bits) / 4;
  // One entry with unequal components is enough, whether or not a pixel uses it; a grey palette in
  // any order gives false.
  for (std::uint32_t i = 0; i < entries; ++i, p += 4) {
    if (p[0] != p[1] || p[1] != p[2]) return true;
  }
  return false;
}

}  // namespace lumavist::processing
