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
void ViewPointToImage(IPoint& point, const ViewHandle* view, MeasureSession& session);

}  // namespace lumavist::measure
