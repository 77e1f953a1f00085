// The refinement of the homogeneity-directed demosaic over a run of one row: each pixel
// takes red and blue as its green plus the median red and blue differences of its eight
// neighbours, then green as the mean of red and blue each shifted by the median green
// difference of its four axis neighbours. In place and left to right: a pixel reads its
// left neighbour and the row above as already refined, the row below and its right
// neighbour as not yet.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra::kernels {

// `up`, `row` and `down` are the image rows above, at and below the run, `channels`
// samples a pixel; red is sample `red`, blue sample `blue`, green sample 1. Refines
// columns [x0, x1); columns x0 - 1 and x1 must exist. Computed samples are clamped to
// [0, maxv]. `useSimd` picks the vector form, which gives the same samples.
void MedianRefineRun8(const std::uint8_t* up, std::uint8_t* row, const std::uint8_t* down, std::uint32_t channels,
                      std::uint32_t red, std::uint32_t blue, std::int32_t maxv, std::int32_t x0, std::int32_t x1,
                      bool useSimd = true);
void MedianRefineRun16(const std::uint16_t* up, std::uint16_t* row, const std::uint16_t* down,
                       std::uint32_t channels, std::uint32_t red, std::uint32_t blue, std::int32_t maxv,
                       std::int32_t x0, std::int32_t x1, bool useSimd = true);

template <typename T>
inline void MedianRefineRun(const T* up, T* row, const T* down, std::uint32_t channels, std::uint32_t red,
                            std::uint32_t blue, std::int32_t maxv, std::int32_t x0, std::int32_t x1,
                            bool useSimd = true) {
  if constexpr (sizeof(T) == 1) {
    MedianRefineRun8(up, row, down, channels, red, blue, maxv, x0, x1, useSimd);
  } else {
    MedianRefineRun16(up, row, down, channels, red, blue, maxv, x0, x1, useSimd);
  }
}

// The most rows MedianRefineRows takes at once.
inline constexpr std::int32_t kMaxRefineRows = 4;

// MedianRefineRun over columns [x0[k], x1[k]) of each of the `n` consecutive image rows
// rows[0 .. n - 1] in turn (n at most kMaxRefineRows, more are cut), `up` the row above
// the first and `down` the row below the last, with the same samples; the vector form runs
// the rows side by side, each a little behind the one above. Empty ranges are allowed.
template <typename T>
void MedianRefineRows(const T* up, T* const rows[], std::int32_t n, const T* down, std::uint32_t channels,
                      std::uint32_t red, std::uint32_t blue, std::int32_t maxv, const std::int32_t x0[],
                      const std::int32_t x1[], bool useSimd = true);

// MedianRefineRows of row `a` over [a0, a1) and row `b`, the row below it, over [b0, b1).
template <typename T>
inline void MedianRefinePair(const T* up, T* a, T* b, const T* down, std::uint32_t channels, std::uint32_t red,
                             std::uint32_t blue, std::int32_t maxv, std::int32_t a0, std::int32_t a1,
                             std::int32_t b0, std::int32_t b1, bool useSimd = true) {
  T* const rows[2] = {a, b};
  const std::int32_t x0[2] = {a0, b0}, x1[2] = {a1, b1};
  MedianRefineRows<T>(up, rows, 2, down, channels, red, blue, maxv, x0, x1, useSimd);
}

}  // namespace vondra::kernels
