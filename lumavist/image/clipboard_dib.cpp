/*
 * Converts a clipboard DIB to 24 bits by checking its header, locating masks, palette and rows,
 * and then rewriting each pixel as blue, green, red. All size checks come before the pixel loop,
 * which reads without further tests.
 */
#include "image/clipboard_dib.h"

#include <bit>
#include <cstring>

namespace lumavist::image {
namespace {

// One channel of a bit-field pixel scaled to 8 bits.
std::uint8_t Field(std::uint32_t pixel, std::uint32_t mask) {
  // An empty mask would give a shift of 32, which is undefined for a 32-bit value.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask >> shift);
  const std::uint32_t v = (pixel & mask) >> shift;
  if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
  // Spread fewer bits over the byte (5 bits: v << 3 | v >> 2).
  std::uint32_t out = 0;
  for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | v;
  // Drops the surplus low bits of the repeated pattern. With 5 bits, v = 16 is repeated twice to
  // 528 in 10 bits, and 528 >> 2 gives 132.
  return static_cast<std::uint8_t>(out >> (((8 + bits - 1) / bits) * bits - 8));
}

}  // namespace

PackedDib ClipboardDibTo24(const std::uint8_t* dib, std::size_t size) {
  if (!dib || size < kInfoHeaderSize) return {};
  BitmapInfoHeader h;
  std::memcpy(&h, dib, sizeof h);
  const std::uint32_t bits = h.biBitCount;
  // INT32_MIN is refused because its negation below would overflow.
  if (h.biSize < kInfoHeaderSize || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
    return {};
  }
  if (h.biCompression != kBiRgb && !(h.biCompression == kBiBitfields && (bits == 16 || bits == 32))) return {};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return {};
  const bool topDown = h.biHeight < 0;
  const std::int32_t height = topDown ? -h.biHeight : h.biHeight;

  // Rows follow the header and, up to 8 bits, a palette of 4-byte entries: 1024 bytes at 8 bits.
  std::uint64_t at = h.biSize + (bits <= 8 ? 4ull << bits : 0);
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};  // 16-bit BI_RGB is 5-5-5
  if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (h.biCompression == kBiBitfields) {
    // Behind a plain 40-byte header the three masks are separate data, so the rows start 12 bytes
    // later.
    if (h.biSize == kInfoHeaderSize) {
      if (at + 12 > size) return {};
      std::memcpy(masks, dib + at, 12);
      at += 12;
    } else if (h.biSize >= 52) {
      std::memcpy(masks, dib + kInfoHeaderSize, 12);  // a V4/V5 header holds them itself
    }
  }
  const std::uint64_t stride = RowBytes(bits, static_cast<std::uint64_t>(h.biWidth));
  // As `at` lies behind the palette, this check covers every palette index as well as the rows.
  if (stride * static_cast<std::uint64_t>(height) > size || at + stride * static_cast<std::uint64_t>(height) > size) {
    return {};
  }
  const std::uint8_t* palette = dib + h.biSize;

  BitmapInfoHeader outHeader;
  outHeader.biWidth = h.biWidth;
  outHeader.biHeight = height;
  outHeader.biBitCount = 24;
  PackedDib out = NewPackedDib(outHeader);
  if (!out) return {};
  const std::size_t outStride = out.Stride();
  for (std::int32_t y = 0; y < height; ++y) {
    // Output rows run bottom-up, so a top-down source of 3 rows supplies its row 2 for y = 0.
    const std::uint8_t* in = dib + at + static_cast<std::size_t>(topDown ? height - 1 - y : y) * stride;
    std::uint8_t* o = out.Pixels() + static_cast<std::size_t>(y) * outStride;
    for (std::int32_t x = 0; x < h.biWidth; ++x, o += 3) {
      if (bits <= 8) {
        std::uint32_t index;
        if (bits == 8) {
          index = in[x];
        } else if (bits == 4) {
          index = (x % 2 == 0) ? in[x / 2] >> 4 : in[x / 2] & 0x0F;
        } else {
          // The leftmost pixel is the highest bit: x = 1 is shifted down by 6.
          index = (in[x / 8] >> (7 - x % 8)) & 1;
        }
        std::memcpy(o, palette + 4 * index, 3);
      } else if (bits == 24) {
        std::memcpy(o, in + 3 * x, 3);
      } else {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, in + (bits / 8) * x, bits / 8);
        // The masks are ordered red, green, blue, the output bytes blue, green, red.
        o[0] = Field(pixel, masks[2]);
        o[1] = Field(pixel, masks[1]);
        o[2] = Field(pixel, masks[0]);
      }
    }
  }
  return out;
}

}  // namespace lumavist::image
