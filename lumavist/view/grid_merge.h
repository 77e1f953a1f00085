// Burning grid and guide lines into an image's pixels: 24-bit images and images of three
// 16-bit channels. Positions are image pixels, columns from the left and rows from the top.
#pragma once

#include <cstdint>
#include <vector>

#include "image/packed_dib.h"
#include "viewstate/grid.h"
#include "view/grid_overlay.h"

namespace lumavist::view {

// 24 bits, or three 16-bit channels with 30, 33, 36, 42 or 48 significant bits.
bool CanMergeGridInto(std::uint32_t bitCount);

// Sets every pixel of column (vertical) or row `position` to `colour` (0x00BBGGRR). A
// position below 1 or at or beyond the width (height), or an image of another depth,
// paints nothing; true when something was painted. Deep samples take the 8-bit
// component shifted left by bit count / 3 - 8.
bool DrawImageLine(image::PackedDib& image, std::int32_t position, bool vertical, std::uint32_t colour);

// Every column, then every row, of `offsets`; true when anything was painted.
bool BurnGridOffsets(image::PackedDib& image, const GridOffsets& offsets, std::uint32_t colour);

// The guide lines of modes 2 and 3 as image positions: single lines at their position,
// repeating records at the rounded multiples of their spacing (a calibrated spacing is
// `pixelsPerMetre` times its length; skipped without one).
bool DrawGridLines(image::PackedDib& image, const std::vector<GuideLine>& lines, double pixelsPerMetre,
                   std::uint32_t colour);

}  // namespace lumavist::view
