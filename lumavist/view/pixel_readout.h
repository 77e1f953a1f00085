// The Pipette's readout: the position and colour of the image pixel under the pointer, as
// the status bar's pointer pane shows it.
#pragma once

#include <cstdint>
#include <string>

#include "image/packed_dib.h"

namespace lumavist::view {

// Status pane of the readout.
inline constexpr std::int32_t kPanePixelReadout = 179;
// The readout never grows beyond this many characters.
inline constexpr std::size_t kPixelReadoutMax = 127;

// The text for image pixel (x, y) (row counted from the top): "XY: x, y; RGB: r, g, b;
// <grey label>: grey", 16-bit samples for deep colour, palette colours for 1, 4 and 8 bits.
// Empty outside the image, for other bit counts (16-bit grey among them) and for a block
// too short for its header.
std::string PixelReadoutText(const image::PackedDib& image, std::int32_t x, std::int32_t y, const std::string& greyLabel);

}  // namespace lumavist::view
