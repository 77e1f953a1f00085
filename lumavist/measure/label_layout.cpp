#include "measure/label_layout.h"

#include <algorithm>

namespace lumavist::measure {

std::uint32_t PlaceLabelBox(IRect& box, std::int32_t code) {
  const std::int32_t height = box.bottom - box.top;
  switch (code) {
    case kAnchorBottomLeft:
      box.top -= height;
      box.bottom -= height;
      return kTextBottom;
    case kAnchorMiddleLeft:
      box.top -= height / 2;
      box.bottom -= height / 2;
      return kTextVCenter;
    default:
      return kTextTop;
  }
}

IRect LabelBoxAt(const IPoint& anchor, const TextSize& size, std::int32_t code) {
  IRect box{anchor.x, anchor.y, anchor.x + size.width, anchor.y + size.height};
  PlaceLabelBox(box, code);
  return box;
}

bool ClampLabelOffset(IPoint& offset, const IRect& r, const IRect& bounds) {
  const IRect u{std::min(r.left, bounds.left), std::min(r.top, bounds.top), std::max(r.right, bounds.right),
                std::max(r.bottom, bounds.bottom)};
  auto clamp = [](std::int32_t v, std::int32_t lo, std::int32_t hi) {
    // The lower bound wins when the two cross.
    return std::max(std::min(v, hi), lo);
  };
  offset.x = clamp(offset.x, u.left - std::min(r.left, r.right), u.right - std::max(r.left, r.right));
  offset.y = clamp(offset.y, u.top - std::min(r.top, r.bottom), u.bottom - std::max(r.top, r.bottom));
  return offset.x != 0 || offset.y != 0;
}

ExportLabelFont MakeExportLabelFont(std::int32_t points, std::int32_t pixelsPerInch, std::int32_t weightStyle) {
  ExportLabelFont f;
  f.height = -MulDiv(points, pixelsPerInch, 72);
  f.weight = weightStyle == 1 ? 700 : weightStyle == 2 ? 900 : 400;
  return f;
}

}  // namespace lumavist::measure
