// Bilinear demosaic of the frame-conversion export: a raw Bayer frame a host program
// holds becomes B, G, R (or B, G, R, X) rows, independent of any camera or pipeline.
//
// The two-pixel frame border takes the window rule (mean of the other colours among
// the 3 x 3 neighbours), the interior the fixed bilinear rule on 2 x 2 tiles. Output rows
// run from the top and are padded to a multiple of 4 bytes; a fourth sample per pixel
// is never changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/bayer.h"

namespace vondra::kernels {

// Bayer order (kernels/bayer.h) named by a FourCC; a FourCC that names none takes GRBG.
std::uint8_t BayerPatternCode(std::uint32_t fourcc);

// Output sample (0 blue, 1 green, 2 red) of the colour at `row`, `column` of a frame of
// Bayer order `code`.
constexpr std::uint8_t BayerCellColour(std::uint8_t code, std::size_t row, std::size_t column) {
  return BayerSampleIndex(BayerColourAt(code, column, row), true);
}

// One band of output rows [rowBegin, rowEnd) of the demosaic; `out` points at row
// rowBegin, `pitch` is the output row pitch in samples. Bands are independent, so a
// caller may split a frame across threads. width and height must be at least 4.
void DemosaicBilinearRows8(std::uint8_t code, std::uint32_t width, std::uint32_t height, const std::uint8_t* raw,
                           std::uint8_t* out, std::size_t pitch, std::uint32_t channels, std::uint32_t rowBegin,
                           std::uint32_t rowEnd, bool useSimd);
void DemosaicBilinearRows16(std::uint8_t code, std::uint32_t width, std::uint32_t height, const std::uint16_t* raw,
                            std::uint16_t* out, std::size_t pitch, std::uint32_t channels, std::uint32_t bitDepth,
                            std::uint32_t rowBegin, std::uint32_t rowEnd, bool useSimd);

// The raw branch of the conversion export. `raw` holds width x height samples (8-bit
// for bit depth 8, 16-bit for 9..16); `output` receives 24/32 output bits (8-bit
// samples) or, for deep input, also 48/64 (16-bit samples). Deep input with 24/32 output
// bits is demosaiced at 16 bits and reduced with Depth16To8.
//
// Returns S_OK (0) after a conversion; S_FALSE when the frame has fewer than 5 rows and
// got the border rule alone (direct paths); E_POINTER for a null buffer; E_INVALIDARG
// for an unsupported bit depth or output bit count, a frame smaller than 4 x 4, or a
// size whose byte count overflows; nothing is written in the error cases.
std::int32_t DeBayerRaw(std::uint32_t fourcc, std::int32_t width, std::int32_t height, const void* raw,
                        void* output, std::int32_t bitDepth, std::int32_t outputBits, bool useSimd = true);

}  // namespace vondra::kernels
