// The pixel bytes of an 8- or 24-bit packed image as a compact grid, rows from the top, for
// the filter kernels: they read neighbourhoods from one grid and write another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/packed_dib.h"
#include "processing/dib_rows.h"

namespace lumavist::processing::filterdetail {

struct ByteGrid {
  std::int32_t width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> bytes;  // rows from the top, width * channels bytes each

  std::size_t RowBytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels); }
  std::uint8_t* Row(std::int32_t y) { return bytes.data() + RowBytes() * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(std::int32_t y) const { return bytes.data() + RowBytes() * static_cast<std::size_t>(y); }
  std::uint8_t& At(std::int32_t x, std::int32_t y, std::int32_t c) {
    return Row(y)[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
  }
  std::uint8_t At(std::int32_t x, std::int32_t y, std::int32_t c) const {
    return Row(y)[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
  }
  bool Inside(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The image's pixels (throws std::bad_alloc when memory runs out).
inline ByteGrid ReadGrid(const image::PackedDib& image, std::int32_t channels) {
  const rows::Geometry g = rows::GeometryOf(image);
  ByteGrid grid{g.width, g.height, channels, {}};
  grid.bytes.resize(grid.RowBytes() * static_cast<std::size_t>(g.height));
  for (std::int32_t y = 0; y < g.height; ++y) std::memcpy(grid.Row(y), rows::Row(image, g, y), grid.RowBytes());
  return grid;
}

inline void WriteGrid(image::PackedDib& image, const ByteGrid& grid) {
  const rows::Geometry g = rows::GeometryOf(image);
  for (std::int32_t y = 0; y < g.height; ++y) std::memcpy(rows::Row(image, g, y), grid.Row(y), grid.RowBytes());
}

}  // namespace lumavist::processing::filterdetail
