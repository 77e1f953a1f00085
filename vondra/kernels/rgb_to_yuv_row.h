// RGB to YUV over a run of pixels: the per-pixel rule of rgb_to_yuv.h in vectors, every
// output sample equal to the scalar one. Full-depth 8-bit samples take a single-precision
// estimate that proves its own floors (see the source); everything else runs in
// double-precision lanes with the rule's products and sums in the same order (no FMA).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra::kernels {

// `rgb` and `yuv` (separate buffers) hold `pixels` pixels of three samples each; red is sample `redIndex`
// (0 or 2), green sample 1, blue the other. Y, U and V go to samples 0, 1 and 2.
void RgbToYuvRow8(const std::uint8_t* rgb, std::uint8_t* yuv, std::size_t pixels, std::uint32_t redIndex,
                  std::uint8_t bitDepth);
void RgbToYuvRow16(const std::uint16_t* rgb, std::uint16_t* yuv, std::size_t pixels, std::uint32_t redIndex,
                   std::uint8_t bitDepth);

template <typename T>
inline void RgbToYuvRow(const T* rgb, T* yuv, std::size_t pixels, std::uint32_t redIndex, std::uint8_t bitDepth) {
  if constexpr (sizeof(T) == 1) {
    RgbToYuvRow8(rgb, yuv, pixels, redIndex, bitDepth);
  } else {
    RgbToYuvRow16(rgb, yuv, pixels, redIndex, bitDepth);
  }
}

// The plain per-pixel loop, the reference of the row forms.
template <typename T>
void RgbToYuvRowReference(const T* rgb, T* yuv, std::size_t pixels, std::uint32_t redIndex, std::uint8_t bitDepth);

}  // namespace vondra::kernels
