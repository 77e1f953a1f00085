// Row and pixel access shared by the pixel kernels: rows counted from the top whatever the
// block's row order, and palette indices of 1-, 4- and 8-bit rows (high bits first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/packed_dib.h"

namespace lumavist::processing::rows {

struct Geometry {
  std::int32_t width = 0, height = 0;
  bool bottomUp = true;
  std::size_t stride = 0;
  std::uint32_t bits = 0;     // the header's bit count
  std::uint32_t storage = 0;  // bits per pixel in the rows
};

inline Geometry GeometryOf(const image::PackedDib& image) {
  const image::BitmapInfoHeader h = image.Header();
  return {h.biWidth, std::abs(h.biHeight), h.biHeight > 0, image.Stride(), h.biBitCount,
          image::StorageBitsPerPixel(h.biBitCount)};
}

inline std::uint8_t* Row(image::PackedDib& image, const Geometry& g, std::int32_t y) {
  return image.Pixels() + g.stride * static_cast<std::size_t>(g.bottomUp ? g.height - 1 - y : y);
}
inline const std::uint8_t* Row(const image::PackedDib& image, const Geometry& g, std::int32_t y) {
  return image.Pixels() + g.stride * static_cast<std::size_t>(g.bottomUp ? g.height - 1 - y : y);
}

inline std::uint32_t GetIndex(const std::uint8_t* row, std::uint32_t bits, std::int32_t x) {
  if (bits == 8) return row[x];
  const std::uint32_t perByte = 8 / bits;
  const std::uint32_t shift = 8 - bits * (static_cast<std::uint32_t>(x) % perByte + 1);
  return (row[static_cast<std::uint32_t>(x) / perByte] >> shift) & ((1u << bits) - 1);
}
inline void SetIndex(std::uint8_t* row, std::uint32_t bits, std::int32_t x, std::uint32_t v) {
  if (bits == 8) {
    row[x] = static_cast<std::uint8_t>(v);
    return;
  }
  const std::uint32_t perByte = 8 / bits;
  const std::uint32_t shift = 8 - bits * (static_cast<std::uint32_t>(x) % perByte + 1);
  const std::uint32_t mask = ((1u << bits) - 1) << shift;
  std::uint8_t& b = row[static_cast<std::uint32_t>(x) / perByte];
  b = static_cast<std::uint8_t>((b & ~mask) | ((v << shift) & mask));
}

}  // namespace lumavist::processing::rows
