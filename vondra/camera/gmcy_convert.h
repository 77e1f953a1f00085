// The complementary-colour conversion of G/M/C/Y mosaic sensors: each 2 x 2 cell of the
// mosaic becomes a cell of RGB-like samples that the Bayer stages of the pipeline then
// process. Works on packed rows (width samples each, no padding).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vondra {

// Converts `frame` (width x height samples: 16-bit for GMCY12, code 10, else 8-bit) in
// place, using `scratch` as the conversion buffer. False, with the frame untouched, when
// the frame is smaller than 4 rows or 3 columns or shorter than its size says.
bool ConvertGmcy(std::span<std::uint8_t> frame, std::uint32_t width, std::uint32_t height, std::uint8_t pixelFormat,
                 std::vector<std::uint8_t>& scratch);

}  // namespace vondra
