// FITS sample planes as packed image rows: the red, green and blue planes (or one grey plane
// standing for all three) interleaved into blue, green, red pixels, sixteen bytes of each
// plane a step. The reader's widening, a pass over every byte of the picture; one thread does
// it faster than several on a loaded machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumavist::saving {

// One row of `pixels` pixels of `sampleBytes` (1, or 2 in native order) per sample.
void PlanesToBgr(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                 std::size_t sampleBytes, std::size_t pixels, std::uint8_t* out);

}  // namespace lumavist::saving
