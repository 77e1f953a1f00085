// The edge-directed demosaic over a run of one row: the green of every site along the
// smoothest of four directions into a plane, then the row's pixels, the two missing
// colours guided by the greens of the row and the rows around.
// The pipeline's demosaic_edge.cpp holds the plain per-pixel form these must match.
//
// Rows alternate a green site with one other colour; `greenParity` is the parity of the
// columns that are green. `raw` points at column 0 of the row, the rows `stride` samples
// apart; two rows and columns around every column of the run must exist.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra::kernels {

// Green of columns [x0, x1) to green[x - x0]: a green site keeps its sample, any other
// takes the estimate along its smoothest direction, clamped to [0, maxv].
void EdgeGreenRun8(const std::uint8_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::int32_t maxv,
                   std::int32_t x0, std::int32_t x1, std::uint8_t* green);
void EdgeGreenRun16(const std::uint16_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::int32_t maxv,
                    std::int32_t x0, std::int32_t x1, std::uint16_t* green);

// The pixels of columns [x0, x1) of an output row of `channels` (3 or 4) samples, `pixels`
// at its column 0: sample 1 the green, sample `colour` (0 or 2, the row's own colour) its
// sample at those sites and the horizontal guided value at green sites, sample 2 - colour
// the vertical guided value at green sites and the one along the smoother diagonal
// elsewhere; a fourth sample keeps its value. `greenUp`, `greenRow` and `greenDown` hold
// the greens of the rows above, at and below for columns x0 - 1 .. x1 (column x at
// [x - x0 + 1]).
void EdgeColourPixels8(const std::uint8_t* raw, std::ptrdiff_t stride, const std::uint8_t* greenUp,
                       const std::uint8_t* greenRow, const std::uint8_t* greenDown, std::uint32_t greenParity,
                       std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint8_t colour,
                       std::uint32_t channels, std::uint8_t* pixels);
void EdgeColourPixels16(const std::uint16_t* raw, std::ptrdiff_t stride, const std::uint16_t* greenUp,
                        const std::uint16_t* greenRow, const std::uint16_t* greenDown, std::uint32_t greenParity,
                        std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint8_t colour,
                        std::uint32_t channels, std::uint16_t* pixels);

// `n` pixels of three samples from three planes, sample k from plane ck.
void InterleaveRun8(const std::uint8_t* c0, const std::uint8_t* c1, const std::uint8_t* c2, std::int32_t n,
                    std::uint8_t* pixels);
void InterleaveRun16(const std::uint16_t* c0, const std::uint16_t* c1, const std::uint16_t* c2, std::int32_t n,
                     std::uint16_t* pixels);

template <typename T>
inline void EdgeGreenRun(const T* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::int32_t maxv,
                         std::int32_t x0, std::int32_t x1, T* green) {
  if constexpr (sizeof(T) == 1) {
    EdgeGreenRun8(raw, stride, greenParity, maxv, x0, x1, green);
  } else {
    EdgeGreenRun16(raw, stride, greenParity, maxv, x0, x1, green);
  }
}
template <typename T>
inline void EdgeColourPixels(const T* raw, std::ptrdiff_t stride, const T* greenUp, const T* greenRow,
                             const T* greenDown, std::uint32_t greenParity, std::int32_t maxv, std::int32_t x0,
                             std::int32_t x1, std::uint8_t colour, std::uint32_t channels, T* pixels) {
  if constexpr (sizeof(T) == 1) {
    EdgeColourPixels8(raw, stride, greenUp, greenRow, greenDown, greenParity, maxv, x0, x1, colour, channels,
                      pixels);
  } else {
    EdgeColourPixels16(raw, stride, greenUp, greenRow, greenDown, greenParity, maxv, x0, x1, colour, channels,
                       pixels);
  }
}
template <typename T>
inline void InterleaveRun(const T* c0, const T* c1, const T* c2, std::int32_t n, T* pixels) {
  if constexpr (sizeof(T) == 1) {
    InterleaveRun8(c0, c1, c2, n, pixels);
  } else {
    InterleaveRun16(c0, c1, c2, n, pixels);
  }
}

}  // namespace vondra::kernels
