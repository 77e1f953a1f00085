// Pieces of the control layer's frame hooks that need no camera (frame_hooks.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra {

// Copies `height` packed RGB888 rows of `width` pixels from `raw` into `out` with each
// row padded to a multiple of 4 bytes (the padding is left as it is). The two buffers
// may not overlap.
void CopyRgb888Rows(const std::uint8_t* raw, std::uint8_t* out, std::int32_t width, std::int32_t height);
// Bytes of such a padded row.
constexpr std::size_t Rgb888RowPitch(std::int32_t width) {
  return (static_cast<std::size_t>(width < 0 ? 0 : width) * 3 + 3) & ~std::size_t{3};
}

}  // namespace vondra
