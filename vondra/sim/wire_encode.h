// What a simulated camera puts on the wire for the formats that are not plain samples: the
// 4:2:2 YUV layouts (UYVY, VUYY) and YUV444 made from blue-green-red pixels so that the host's
// conversion gives those pixels back, and the packed 10- and 12-bit raw layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vondra::sim {

// `pixels` blue, green, red pixels as (pixels / 2) groups of four bytes: UYVY is U Y0 V Y1,
// VUYY is V U Y1 Y0. The chroma of a group is that of its first pixel. `bytes` is the size
// of the result (the rest zero).
std::vector<std::uint8_t> EncodeYuv422(const std::uint8_t* bgr, std::size_t pixels, bool uyvy, std::size_t bytes);

// `pixels` blue, green, red pixels as YUV444, three bytes a pixel U Y V, each pixel
// solved on its own. `bytes` is the size of the result (the rest zero).
std::vector<std::uint8_t> EncodeYuv444(const std::uint8_t* bgr, std::size_t pixels, std::size_t bytes);

// `pixels` 16-bit little-endian samples below 2^10 (or 2^12) packed as RAW10PACK (four
// pixels in five bytes, a 40-bit big-endian value with pixel k at bit 10k) or RAW12PACK
// (two pixels in three bytes: b0 = p0 low, b1 = p0 high nibble | p1 low nibble << 4,
// b2 = p1 >> 4). `bytes` is the size of the result (the rest zero).
std::vector<std::uint8_t> PackRaw10(const std::uint8_t* samples, std::size_t pixels, std::size_t bytes);
std::vector<std::uint8_t> PackRaw12(const std::uint8_t* samples, std::size_t pixels, std::size_t bytes);

}  // namespace vondra::sim
