/*
 * Finds a label's anchor from the object's drawn points, adds the label offset, and only then
 * scales the sum to view pixels. The returned code tells how the label is aligned to that anchor.
 */
#include "measure/rect_labels.h"

#include <algorithm>
#include <cmath>

#include "measure/label_layout.h"

namespace lumavist::measure {

bool RectHasValueLabel(std::int32_t subtype) { return subtype != kRectBox3 && subtype != kRectArrow; }

std::int32_t RectLabelAnchorView(const RectLabelInput& in, IPoint& out) {
  const IRect& r = in.rect;
  // The two points may come in either order, so corner and middle use the smaller and larger
  // coordinate.
  const std::int32_t minX = std::min(r.left, r.right), minY = std::min(r.top, r.bottom);
  const auto midX = static_cast<std::int32_t>((std::int64_t{minX} + std::max(r.left, r.right)) / 2);
  const auto midY = static_cast<std::int32_t>((std::int64_t{minY} + std::max(r.top, r.bottom)) / 2);
  // Grows with the screen resolution: 4 at 96 DPI, 6 at 144.
  const std::int32_t gap = MulDiv(4, in.dpi, 96);
  IPoint at;
  std::int32_t code = kAnchorBottomLeft;
  switch (in.subtype) {
    case kRectLine:
    case kRectVLine:
    case kRectArrow:
      if (in.labelpos == 1) {
        at = {r.left, r.top};
      } else {
        at = {Saturate(std::int64_t{midX} + gap), midY};
        code = kAnchorMiddleLeft;
      }
      break;
    case kRectHLine:
      at = in.labelpos == 1 ? IPoint{r.left, r.top} : IPoint{midX, midY};
      break;
    case kRectEllipse:
      at = {minX, midY};
      break;
    case kRectLine3p:
    case kRectVLine3p:
    case kRectHLine3p:
      // One point gives no segment to label, and out stays untouched.
      if (in.placedPoints <= 1) return kAnchorNone;
      code = kAnchorMiddleLeft;
      if (in.placedPoints == 2) {
        at = {Saturate(std::int64_t{midX} + gap), midY};
      } else {
        // Halves round up.
        at = {Saturate(std::int64_t{SaturateDouble(std::floor(in.segmentMiddle.x + 0.5))} + gap),
              SaturateDouble(std::floor(in.segmentMiddle.y + 0.5))};
      }
      break;
    default:
      at = {minX, minY};
      break;
  }
  // The offset is scaled too: 100 plus 10 at zoom 2/1 gives 220.
  out = {MulDiv(Saturate(std::int64_t{at.x} + in.labelOffset.x), in.numerator, in.denominator),
         MulDiv(Saturate(std::int64_t{at.y} + in.labelOffset.y), in.numerator, in.denominator)};
  return code;
}

}  // namespace lumavist::measure
