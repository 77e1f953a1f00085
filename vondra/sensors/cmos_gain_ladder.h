// What the colour sensors of CMOS families 03, 05 and 18 share: the ladder of their colour
// gain registers (0x3056 to 0x305C) and the output tone table their frames go through.
#pragma once

#include <cstdint>
#include <span>

namespace vondra::cmos_ladder {

// The register code of a channel gain x in percent: p = x x 105 / 100 in steps of 1, 2, 4
// and 8 above a coarse code. A p past the last step takes the last step's highest code.
std::uint16_t GainCode(std::uint32_t gainPercent);
// The 8-bit output tone table (entry i for input i).
std::span<const std::uint8_t, 256> ToneTable();

}  // namespace vondra::cmos_ladder
