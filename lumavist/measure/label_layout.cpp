/*
 * Computes label boxes, limits label offsets, sizes the export font and strokes the selection
 * frames. LabelBoxAt first lays the text's size below and to the right of the anchor, then
 * PlaceLabelBox moves that box vertically by the alignment code. Coordinates are worked out in 64
 * bits and narrowed through Saturate, so sums near the 32-bit limits do not overflow on the way.
 */
#include "measure/label_layout.h"

#include <algorithm>

namespace lumavist::measure {

// A box from 100 to 120 moves to 80..100 for kAnchorBottomLeft and to 90..110 for
// kAnchorMiddleLeft. Any other code leaves it in place and returns kTextTop.
std::uint32_t PlaceLabelBox(IRect& box, std::int32_t code) {
  const std::int64_t height = std::int64_t{box.bottom} - box.top;
  std::int64_t shift = 0;
  std::uint32_t flag = kTextTop;
  if (code == kAnchorBottomLeft) {
    shift = height;
    flag = kTextBottom;
  } else if (code == kAnchorMiddleLeft) {
    shift = height / 2;
    flag = kTextVCenter;
  }
  box.top = Saturate(box.top - shift);
  box.bottom = Saturate(box.bottom - shift);
  return flag;
}

IRect LabelBoxAt(const IPoint& anchor, const TextSize& size, std::int32_t code) {
  IRect box{anchor.x, anchor.y, Saturate(std::int64_t{anchor.x} + size.width),
            Saturate(std::int64_t{anchor.y} + size.height)};
  PlaceLabelBox(box, code);
  return box;
}

bool ClampLabelOffset(IPoint& offset, const IRect& r, const IRect& bounds) {
  // The union lets a label that already lies outside the bounds stay where it is, since an offset
  // of 0 then remains within the limits.
  const IRect u{std::min(r.left, bounds.left), std::min(r.top, bounds.top), std::max(r.right, bounds.right),
                std::max(r.bottom, bounds.bottom)};
  auto clamp = [](std::int64_t v, std::int64_t lo, std::int64_t hi) {
    // The lower bound wins when the two cross.
    return Saturate(std::max(std::min(v, hi), lo));
  };
  using W = std::int64_t;
  // With r from 10 to 30 and bounds from 0 to 100 the offset may run from -10 to 70, so 90 becomes
  // 70. The inner min and max allow for a rectangle whose sides are swapped.
  offset.x = clamp(offset.x, W{u.left} - std::min(r.left, r.right), W{u.right} - std::max(r.left, r.right));
  offset.y = clamp(offset.y, W{u.top} - std::min(r.top, r.bottom), W{u.bottom} - std::max(r.top, r.bottom));
  return offset.x != 0 || offset.y != 0;
}

ExportLabelFont MakeExportLabelFont(std::int32_t points, std::int32_t pixelsPerInch, std::int32_t weightStyle) {
  ExportLabelFont f;
  // A negative height asks Windows for the character height rather than the cell height: 12 points
  // at 96 pixels per inch give -16.
  f.height = -MulDiv(points, pixelsPerInch, 72);
  f.weight = weightStyle == 1 ? 700 : weightStyle == 2 ? 900 : 400;
  return f;
}

void StrokeDottedLabelFrame(DrawTarget& target, const IRect& box) {
  const StrokePen dotted{kLabelFrameColour, kPenDot, 0};
  const DPoint tl{double(box.left), double(box.top)}, tr{double(box.right), double(box.top)};
  const DPoint br{double(box.right), double(box.bottom)}, bl{double(box.left), double(box.bottom)};
  target.StrokeLine(tl, tr, dotted);
  target.StrokeLine(tr, br, dotted);
  target.StrokeLine(br, bl, dotted);
  target.StrokeLine(bl, tl, dotted);
}

void StrokeDashedLabelFrame(DrawTarget& target, const IRect& box) {
  const StrokePen dashed{kLabelFrameColour, kPenDash, 1.0};
  const DPoint tl{double(box.left), double(box.top)}, tr{double(box.right), double(box.top)};
  const DPoint br{double(box.right), double(box.bottom)}, bl{double(box.left), double(box.bottom)};
  target.StrokeLine(tl, tr, dashed);
  target.StrokeLine(tr, br, dashed);
  // Bottom and left run in the same direction as top and right, unlike the dotted frame's circuit
  // round the box; a dash pattern starts at a line's first point, so swapping the ends can shift
  // the dashes.
  target.StrokeLine(bl, br, dashed);
  target.StrokeLine(tl, bl, dashed);
}

}  // namespace lumavist::measure
