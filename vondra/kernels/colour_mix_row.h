// The colour matrix of the pipeline over a run of pixels in vector form: each output
// sample is the matrix row times (red, green, blue), shifted down by 14 bits and clamped
// to [0, maxv], all three read before any is written; a fourth sample stays as it is.
#pragma once

#include <cstdint>

namespace vondra::kernels {

// Whether every row's sum fits 32-bit lanes for samples up to maxv (a matrix of usual
// size does; a caller's huge one takes the 64-bit plain form).
bool ColourMixFits(const std::int32_t matrix[9], std::uint32_t maxv);

// In place over `n` pixels of `channels` samples (3, or 4 where the fourth is kept as it
// is); red is sample `red` (0 or 2), blue the other, green sample 1. Output row 0 goes to
// red, 1 to green, 2 to blue. The matrix must fit (ColourMixFits).
void ColourMixRun8(std::uint8_t* pixels, std::uint32_t n, std::uint32_t channels, std::uint32_t red,
                   const std::int32_t matrix[9], std::uint32_t maxv);
void ColourMixRun16(std::uint16_t* pixels, std::uint32_t n, std::uint32_t channels, std::uint32_t red,
                    const std::int32_t matrix[9], std::uint32_t maxv);

template <typename T>
inline void ColourMixRun(T* pixels, std::uint32_t n, std::uint32_t channels, std::uint32_t red,
                         const std::int32_t matrix[9], std::uint32_t maxv) {
  if constexpr (sizeof(T) == 1) {
    ColourMixRun8(pixels, n, channels, red, matrix, maxv);
  } else {
    ColourMixRun16(pixels, n, channels, red, matrix, maxv);
  }
}

}  // namespace vondra::kernels
