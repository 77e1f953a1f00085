// Where the box and line kinds put their label: by subtype and label position, in view
// pixels with the zoom and the label offset, and whether their values share the name's box.
#pragma once

#include <cstdint>

#include "measure/draw_target.h"
#include "measure/geometry.h"

namespace lumavist::measure {

// Subtypes of the box and line kinds.
enum RectSubtype : std::int32_t {
  kRectBox = 0,
  kRectBox3 = 1,
  kRectEllipse = 2,
  kRectLine = 3,
  kRectVLine = 4,
  kRectHLine = 5,
  kRectArrow = 6,
  kRectLine3p = 7,
  kRectVLine3p = 8,
  kRectHLine3p = 9,
};

// False for the arrow and subtype 1, whose values (if any) are drawn apart.
bool RectHasValueLabel(std::int32_t subtype);

struct RectLabelInput {
  std::int32_t subtype = kRectBox;
  IRect rect;
  std::uint8_t labelpos = 0;
  IPoint labelOffset;
  std::int32_t numerator = 1, denominator = 1;
  std::int32_t dpi = 96;
  std::int32_t placedPoints = 2;  // the three-point lines
  DPoint segmentMiddle;           // the three-point lines' measured segment, image pixels
};
// The anchor in view pixels and its alignment code (0: no label).
std::int32_t RectLabelAnchorView(const RectLabelInput& in, IPoint& out);

}  // namespace lumavist::measure
