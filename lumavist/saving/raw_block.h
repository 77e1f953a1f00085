// The engine's RAW grab (one 8- or 16-bit sample per pixel, bottom-up rows padded to 4
// bytes, no mosaic code) made into the raw image block the RAW, DNG and FITS writers take.
#pragma once

#include <cstdint>

#include "image/packed_dib.h"

namespace lumavist::saving {

// The mosaic code of the first row in memory of a bottom-up picture of `height` rows whose
// top row starts with `topCode`: the tile's rows swap when the height is even. The mono
// code and any other value stay.
std::uint32_t BottomUpBayerCode(std::uint32_t topCode, std::int32_t height);

// A raw image block of the grab: header with `significantBits` (8, or 9 to 16 for 16-bit
// samples; 0: the grab's sample size) and the bottom-up mosaic code of `topCode`, rows
// without fill bytes. Null when the grab is not one 8- or 16-bit sample per pixel, the
// bits do not fit the samples, or memory is short.
image::PackedDib RawBlockFromGrab(const image::PackedDib& grab, std::uint32_t topCode, std::uint32_t significantBits);

}  // namespace lumavist::saving
