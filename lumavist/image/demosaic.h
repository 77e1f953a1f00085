// What a reader needs to hand raw rows to the camera library's demosaic, without the
// library's headers: the export's type and the FourCC of a frame that starts at a row.
#pragma once

#include <cstdint>

namespace lumavist::image {

// The camera library's demosaic export (Vondra_deBayerV2): width x height pixels of
// `outputBits` in the input's row order, rows padded to 4 bytes.
using DeBayerV2Fn = void (*)(std::uint32_t fourcc, int width, int height, const void* input, void* output,
                             std::uint8_t inputBits, std::uint8_t outputBits);

// The FourCC of a frame whose first row in memory is row `row` of one named by `fourcc`:
// an odd row begins with the second pair of letters ("RGGB" -> "GBRG").
std::uint32_t SerFourccOfRow(std::uint32_t fourcc, std::int32_t row);

}  // namespace lumavist::image
