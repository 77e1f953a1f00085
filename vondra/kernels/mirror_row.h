// Reversing the pixel order of one row in place (the horizontal mirror), in vectors.
#pragma once

#include <cstdint>

namespace vondra::kernels {

// Reverses the `width` pixels of `channels` 8-bit samples (1, 3 or 4) at `row`: pixel j
// and pixel width - 1 - j change places, the samples of a pixel keep their order. False
// for another channel count (nothing done).
bool ReverseRowPixels8(std::uint8_t* row, std::uint32_t width, std::uint32_t channels);

}  // namespace vondra::kernels
