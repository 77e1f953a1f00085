// Helpers the object kinds, the drawing tools and the image view share: label-id filters
// for records just read, the perpendicular guide line across the image, and view points in
// image pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "measure/draw_target.h"
#include "measure/geometry.h"
#include "measure/set_events.h"

namespace lumavist::measure {

using LabelIdIterator = std::vector<std::string>::iterator;
// Keeps, in order, the non-empty ids of registered user measurements; returns the new end.
LabelIdIterator KeepRegisteredLabelIds(LabelIdIterator first, LabelIdIterator last,
                                       const std::optional<std::vector<UserMeasureEntry>>& registry);
// Keeps "name" and the ids of measurements of the group's type; returns the new end.
LabelIdIterator RemoveUnknownLabelIds(LabelIdIterator first, LabelIdIterator last, const ObjectGroup& group,
                                      const std::optional<std::vector<UserMeasureEntry>>& registry);

// The ends of the guide through end `index` of the line p0-p1, perpendicular to it, across
// `r`; the line must be neither vertical nor horizontal. The device-context form rounds its
// quotients to integers, the graphics form keeps single precision.
struct GuideLine {
  DPoint end1, anchor, end2;
};
GuideLine ClippedGuideGdi(const IRect& r, const IPoint& p0, const IPoint& p1, std::int32_t index);
GuideLine ClippedGuideD2D(const IRect& r, const DPoint& p0, const DPoint& p1, std::int32_t index);
// Draws the guide: with the caller's pen, or dotted one pixel wide on the graphics path.
void DrawClippedLineGdi(DrawTarget& target, const StrokePen& pen, const IRect& r, const IPoint& p0, const IPoint& p1,
                        std::int32_t index);
void DrawClippedLineD2D(DrawTarget& target, std::uint32_t colour, const IRect& r, const DPoint& p0, const DPoint& p1,
                        std::int32_t index);

// A client point of `view` in image pixels of its set (zoom and scroll undone); unchanged
// without a view, a set or a selection.
// An arrowhead: `tip`, the centre of its base, and the vector (dx, dy) from the tip to the
// base; the base corners are base ± (dy/2, -dx/2). Styles 1 and 4 stroke the two wings,
// 2 and 5 fill the triangle, 3 to 5 add a bar through the tip; 0 and others draw nothing.
void DrawArrowHeadD2D(DrawTarget& target, std::int32_t style, const IPoint& tip, const IPoint& base, std::int32_t dx,
                      std::int32_t dy, const StrokePen& pen, std::uint32_t fill);
void DrawArrowHeadD2Df(DrawTarget& target, std::int32_t style, const DPoint& tip, const DPoint& base, double dx,
                       double dy, const StrokePen& pen, std::uint32_t fill);
// A line with arrowheads of 16 drawing pixels: type `a` at (x1, y1), `b` at (x2, y2). The
// line joins the ends given; each head's base lies 16 pixels inside its end.
void DrawArrowLineD2D(DrawTarget& target, const IPoint& p1, const IPoint& p2, const StrokePen& pen, std::uint32_t fill,
                      std::int32_t a, std::int32_t b);
// The same on doubles with a head at the second end only.
void DrawArrowLineD2Df(DrawTarget& target, const DPoint& p1, const DPoint& p2, const StrokePen& pen, std::uint32_t fill,
                       std::int32_t b);

void ViewPointToImage(IPoint& point, const ViewHandle* view, MeasureSession& session);

}  // namespace lumavist::measure
