// The gradient-vote demosaic over a run of one interior row, in vector form: the even and
// the odd columns go to lanes of their own, so every lane of a vector applies the rules
// of one kind of site (kernels/vng_rules.h). The pipeline's demosaic_vng.cpp holds the
// plain per-pixel form this must match.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra::kernels {

// Columns from x0 on of one row that alternates green with colour `colour` (0 or 2), the
// green columns of parity `greenParity`. `raw` points at column 0 of the row, the rows
// `stride` samples apart; two rows and columns around each column must exist, and no
// column at or beyond x1 is written. planes[k][x - x0] receives sample k of pixel x,
// computed ones clamped to [0, maxv]. Works in steps of whole vectors and returns the
// columns it did (from x0): the caller finishes the rest.
std::int32_t VngRun8(const std::uint8_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::uint32_t colour,
                     std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint8_t* const planes[3]);
std::int32_t VngRun16(const std::uint16_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity,
                      std::uint32_t colour, std::int32_t maxv, std::int32_t x0, std::int32_t x1,
                      std::uint16_t* const planes[3]);

template <typename T>
inline std::int32_t VngRun(const T* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::uint32_t colour,
                           std::int32_t maxv, std::int32_t x0, std::int32_t x1, T* const planes[3]) {
  if constexpr (sizeof(T) == 1) {
    return VngRun8(raw, stride, greenParity, colour, maxv, x0, x1, planes);
  } else {
    return VngRun16(raw, stride, greenParity, colour, maxv, x0, x1, planes);
  }
}

}  // namespace vondra::kernels
