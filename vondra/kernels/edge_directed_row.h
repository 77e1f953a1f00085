// The edge-directed demosaic over a run of one row, in planes: the green of every site
// along the smoothest of four directions, then the two missing colours guided by green.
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

// The colours of columns [x0, x1). `greenUp`, `greenRow` and `greenDown` hold the greens of
// the rows above, at and below for columns x0 - 1 .. x1 (column x at [x - x0 + 1]). `same[x - x0]`
// receives the row's own non-green colour (its sample at those sites, the horizontal
// guided value at green sites), `other[x - x0]` the colour the row lacks (the vertical
// guided value at green sites, the one along the smoother diagonal elsewhere).
void EdgeColourRun8(const std::uint8_t* raw, std::ptrdiff_t stride, const std::uint8_t* greenUp,
                    const std::uint8_t* greenRow, const std::uint8_t* greenDown, std::uint32_t greenParity,
                    std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint8_t* same, std::uint8_t* other);
void EdgeColourRun16(const std::uint16_t* raw, std::ptrdiff_t stride, const std::uint16_t* greenUp,
                     const std::uint16_t* greenRow, const std::uint16_t* greenDown, std::uint32_t greenParity,
                     std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint16_t* same, std::uint16_t* other);

// Sample `index` of `n` interleaved pixels of `channels` (3 or 4) samples to `out`.
void ChannelRun8(const std::uint8_t* pixels, std::uint32_t channels, std::uint32_t index, std::int32_t n,
                 std::uint8_t* out);
void ChannelRun16(const std::uint16_t* pixels, std::uint32_t channels, std::uint32_t index, std::int32_t n,
                  std::uint16_t* out);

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
inline void EdgeColourRun(const T* raw, std::ptrdiff_t stride, const T* greenUp, const T* greenRow,
                          const T* greenDown, std::uint32_t greenParity, std::int32_t maxv, std::int32_t x0,
                          std::int32_t x1, T* same, T* other) {
  if constexpr (sizeof(T) == 1) {
    EdgeColourRun8(raw, stride, greenUp, greenRow, greenDown, greenParity, maxv, x0, x1, same, other);
  } else {
    EdgeColourRun16(raw, stride, greenUp, greenRow, greenDown, greenParity, maxv, x0, x1, same, other);
  }
}
template <typename T>
inline void ChannelRun(const T* pixels, std::uint32_t channels, std::uint32_t index, std::int32_t n, T* out) {
  if constexpr (sizeof(T) == 1) {
    ChannelRun8(pixels, channels, index, n, out);
  } else {
    ChannelRun16(pixels, channels, index, n, out);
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
