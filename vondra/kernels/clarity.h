// Focus clarity measure: the population variance of the brightness over a region of a
// host image, larger for an image with more contrast.
#pragma once

#include <cstdint>

namespace vondra::kernels {

// Clarity of the region (x, y, w, h) of an image of `bitCount` bits per pixel:
//   8          one byte per pixel, rows padded to 4 bytes
//   24 / 32    B, G, R (and an ignored byte); brightness from the luma byte tables
//   16         one 16-bit sample, rows of width rounded up to even samples
//   30, 33, 36, 42, 48, 64   16-bit B, G, R; rows of 3 x width rounded up to even
//              samples; brightness trunc(0.587 G + 0.299 R + 0.114 B)
// Returns -1.0 for a null image, an unknown bit count, w or h below 2, a negative x or
// y, or a region that leaves the image. Offsets are computed in 64 bits.
double CalcClarityFactor(const void* image, std::int32_t bitCount, std::int32_t width, std::int32_t height,
                         std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

// The centre fifth of the image: w = width / 5, h = height / 5,
// x = (width - w) / 2, y = (height - h) / 2, all rounding down.
double CalcClarityFactorCentre(const void* image, std::int32_t bitCount, std::int32_t width, std::int32_t height);

}  // namespace vondra::kernels
