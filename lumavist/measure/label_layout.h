// Where labels go: the box placed at an anchor by its alignment code, the label offset kept
// against a limit rectangle, and the export label font.
#pragma once

#include <cstdint>

#include "measure/draw_target.h"
#include "measure/geometry.h"

namespace lumavist::measure {

// Alignment codes of a label anchor: none, box below-right of the anchor, box above it,
// box centred vertically on it.
enum LabelAnchorCode : std::int32_t { kAnchorNone = 0, kAnchorTopLeft = 1, kAnchorBottomLeft = 4, kAnchorMiddleLeft = 7 };

// The device-context path's vertical text flags for the codes.
inline constexpr std::uint32_t kTextTop = 0;
inline constexpr std::uint32_t kTextVCenter = 4;
inline constexpr std::uint32_t kTextBottom = 8;

// Moves the box (anchor at its top-left, the text's size) by the code; returns the vertical
// flag of the code.
std::uint32_t PlaceLabelBox(IRect& box, std::int32_t code);
// The box of a text of `size` at `anchor` by the code.
IRect LabelBoxAt(const IPoint& anchor, const TextSize& size, std::int32_t code);

// The selection frame around a label's box: dotted on the device-context path, dashed on the
// graphics path, each stroked in its path's own order.
void StrokeDottedLabelFrame(DrawTarget& target, const IRect& box);
void StrokeDashedLabelFrame(DrawTarget& target, const IRect& box);

// Limits `offset` so that `r` moved by it stays within the union of `r` and `bounds`; true
// when the limited offset still moves.
bool ClampLabelOffset(IPoint& offset, const IRect& r, const IRect& bounds);

// The label font an export draws with: the size in points at the screen's pixels per inch,
// weight style 1 bold, 2 black, else normal.
ExportLabelFont MakeExportLabelFont(std::int32_t points, std::int32_t pixelsPerInch, std::int32_t weightStyle);

// Inside with left and top included, right and bottom excluded; never inside an empty rectangle.
inline bool InsideHalfOpen(const IRect& r, const IPoint& p) {
  return !r.IsEmpty() && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace lumavist::measure
