/*
 * Resets a frame record between frames and computes the bytes its current format and region need.
 */
#include "device/front_buffer.h"

namespace vondra {

void FrontBuffer::PrepareForReuse(std::uint8_t binByte) {
  data = base;
  pixelFormat = kFormatNotFilled;
  cropped = false;
  // The old delivered region stays in the record; clearing this flag keeps CalcBytes from using
  // it.
  hwRegionValid = false;
  zero = 0;
  binMethod = static_cast<std::uint8_t>(binByte & 0xF0);
  binFactor = static_cast<std::uint8_t>(binByte & 0x0F);
  if (binFactor == 0) binFactor = 1;
  extraBytes = 0;
}

std::uint64_t FrontBuffer::CalcBytes(const FrontBuffer& frame, std::uint32_t width, std::uint32_t height) {
  std::uint64_t n = std::uint64_t{width} * height;
  if (frame.hwRegionValid) {
    const std::int64_t w = frame.delivered.Width();
    const std::int64_t h = frame.delivered.Height();
    // An empty or inverted region counts as no pixels, leaving only the extra bytes.
    n = (w > 0 && h > 0) ? static_cast<std::uint64_t>(w * h) : 0;
  }
  std::uint64_t bytes;
  switch (frame.pixelFormat) {
    case kFormatYuv444:
    case kFormatRgb888:
      bytes = 3 * n;
      break;
    case kFormatRaw12Pack:
      // Rounded up to a multiple of 16: 101 pixels give 303 / 2 = 151, stored as 160.
      bytes = (3 * n / 2 + 15) & ~std::uint64_t{15};
      break;
    case kFormatRaw10Pack:
      bytes = (10 * n / 8 + 15) & ~std::uint64_t{15};
      break;
    case kFormatRaw8:
    case kFormatYuv411:
    case kFormatGmcy8:
      bytes = n;
      break;
    default:
      // Formats deeper than 8 bits, UYVY and VUYY: two bytes a pixel.
      bytes = frame.pixelFormat < kFormatNotFilled ? 2 * n : n;
      break;
  }
  return bytes + frame.extraBytes;
}

}  // namespace vondra
