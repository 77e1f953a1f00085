/*
 * Holds the shared filters for label ids, the drawing of perpendicular guides and arrowheads, and
 * the step from view to image coordinates. A guide is first computed as an anchor and two ends on
 * the rectangle's edge lines, then drawn as two strokes that meet at the anchor. An arrow line
 * works out a vector of about 16 pixels along itself, from which the head bases and their half
 * widths follow. Guides and arrowheads come in integer and floating-point forms that share one
 * core each, so a change to Pick or ArrowHead affects both.
 */
#include "measure/object_helpers.h"

#include <cmath>

#include <algorithm>

#include "measure/measurement_set.h"

namespace lumavist::measure {

// Only moves the kept ids to the front; the caller must erase from the returned iterator to the
// old end, where the strings are left unspecified. Without a registry nothing is kept, and "name"
// gets no exception here.
LabelIdIterator KeepRegisteredLabelIds(LabelIdIterator first, LabelIdIterator last,
                                       const std::optional<std::vector<UserMeasureEntry>>& registry) {
  return std::remove_if(first, last, [&](const std::string& id) {
    if (id.empty() || !registry) return true;
    return std::none_of(registry->begin(), registry->end(), [&](const UserMeasureEntry& e) { return e.id == id; });
  });
}

LabelIdIterator RemoveUnknownLabelIds(LabelIdIterator first, LabelIdIterator last, const ObjectGroup& group,
                                      const std::optional<std::vector<UserMeasureEntry>>& registry) {
  return std::remove_if(first, last, [&](const std::string& id) {
    // Tested before the registry and the group type, so "name" survives even when either is
    // missing.
    if (id == "name") return false;
    if (id.empty() || !registry || !group.type) return true;
    return std::none_of(registry->begin(), registry->end(), [&](const UserMeasureEntry& e) {
      // The id alone is not enough: an entry without an object type, or with another type than the
      // group's, does not keep the id.
      return e.id == id && e.objectType && *e.objectType == *group.type;
    });
  });
}

namespace {

// Squared distance is enough for comparing which point is nearer and saves the square root.
double Dist2(const DPoint& a, const DPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Picks the ends from the four edge intersections (left, right, top, bottom).
GuideLine Pick(const DPoint& anchor, double dx, double dy, const DPoint& left, const DPoint& right, const DPoint& top,
               const DPoint& bottom) {
  auto s = [](double v) { return v > 0 ? 1 : -1; };
  // With y growing downwards, a guide perpendicular to a line whose dx and dy have the same sign
  // falls towards the left, so its left part can leave through the left or the bottom edge. With
  // opposite signs it is the left or the top edge.
  const bool leftWithBottom = s(dx) * s(dy) >= 0;
  const DPoint& leftPartner = leftWithBottom ? bottom : top;
  const DPoint& rightPartner = leftWithBottom ? top : bottom;
  GuideLine g;
  g.anchor = anchor;
  // For an anchor inside the rectangle, the nearer of the two crossings is the one on the border.
  // For a rectangle from 0 to 100 both ways, p0 = (60, 50), p1 = (50, 40) and index 0, the left
  // edge is met at (0, 110) and the bottom at (10, 100); the bottom is nearer and becomes end1.
  g.end1 = Dist2(left, anchor) <= Dist2(leftPartner, anchor) ? left : leftPartner;
  g.end2 = Dist2(right, anchor) <= Dist2(rightPartner, anchor) ? right : rightPartner;
  return g;
}

}  // namespace

GuideLine ClippedGuideGdi(const IRect& r, const IPoint& p0, const IPoint& p1, std::int32_t index) {
  const IPoint a = index == 0 ? p0 : p1;
  const std::int32_t dx = p0.x - p1.x, dy = p0.y - p1.y;
  const DPoint anchor{double(a.x), double(a.y)};
  // Every point of the guide satisfies dx * (x - a.x) + dy * (y - a.y) = 0. Solved for y at the
  // side edges it divides by dy, solved for x at top and bottom by dx, so neither may be zero.
  const DPoint left{double(r.left), double(a.y + MulDiv(dx, a.x - r.left, dy))};
  const DPoint right{double(r.right), double(a.y + MulDiv(dx, a.x - r.right, dy))};
  const DPoint top{double(a.x + MulDiv(dy, a.y - r.top, dx)), double(r.top)};
  const DPoint bottom{double(a.x + MulDiv(dy, a.y - r.bottom, dx)), double(r.bottom)};
  return Pick(anchor, dx, dy, left, right, top, bottom);
}

GuideLine ClippedGuideD2D(const IRect& r, const DPoint& p0, const DPoint& p1, std::int32_t index) {
  const DPoint a = index == 0 ? p0 : p1;
  // The difference is taken in double and only then narrowed; the quotients below stay in single
  // precision and are not rounded to whole pixels.
  const float dx = float(p0.x - p1.x), dy = float(p0.y - p1.y);
  const float ax = float(a.x), ay = float(a.y);
  const DPoint left{double(r.left), double(ay + dx * (ax - float(r.left)) / dy)};
  const DPoint right{double(r.right), double(ay + dx * (ax - float(r.right)) / dy)};
  const DPoint top{double(ax + dy * (ay - float(r.top)) / dx), double(r.top)};
  const DPoint bottom{double(ax + dy * (ay - float(r.bottom)) / dx), double(r.bottom)};
  return Pick({ax, ay}, dx, dy, left, right, top, bottom);
}

void DrawClippedLineGdi(DrawTarget& target, const StrokePen& pen, const IRect& r, const IPoint& p0, const IPoint& p1,
                        std::int32_t index) {
  if (p0.x == p1.x || p0.y == p1.y) return;  // the callers draw axis-parallel guides themselves
  const GuideLine g = ClippedGuideGdi(r, p0, p1, index);
  target.StrokeLine(g.end1, g.anchor, pen);
  target.StrokeLine(g.anchor, g.end2, pen);
}

void DrawClippedLineD2D(DrawTarget& target, std::uint32_t colour, const IRect& r, const DPoint& p0, const DPoint& p1,
                        std::int32_t index) {
  // Compared after narrowing to float, so points that differ only beyond single precision count as
  // axis-parallel and draw nothing.
  if (float(p0.x) == float(p1.x) || float(p0.y) == float(p1.y)) return;
  const GuideLine g = ClippedGuideD2D(r, p0, p1, index);
  const StrokePen dotted{colour, kPenDot, 1.0};
  target.StrokeLine(g.end1, g.anchor, dotted);
  target.StrokeLine(g.anchor, g.end2, dotted);
}

// Changes the point in place. Scroll is removed before the zoom because it is counted in view
// pixels: at zoom 2/1 and scroll 100, a view x of 300 becomes (300 - 100) * 1 / 2 = 100.
void ViewPointToImage(IPoint& point, const ViewHandle* view, MeasureSession& session) {
  if (!view) return;
  MeasurementSet* set = session.FindMeasurementSet(view);
  if (!set) return;
  const SelectionSet& sel = set->Selection();
  point.x = MulDiv(point.x - sel.scrollX, sel.zoomDenominator, sel.zoomNumerator);
  point.y = MulDiv(point.y - sel.scrollY, sel.zoomDenominator, sel.zoomNumerator);
}

namespace {

template <typename P, typename T>
void ArrowHead(DrawTarget& target, std::int32_t style, const P& tip, const P& base, T dx, T dy, const StrokePen& pen,
               std::uint32_t fill) {
  // The upper bound matters for the bar below, which tests only for 3 and more.
  if (style < 1 || style > 5) return;
  // Half the head's width across the line; integer heads halve with truncation, as they are kept.
  const T hx = dy / 2, hy = -dx / 2;
  const DPoint t{static_cast<double>(tip.x), static_cast<double>(tip.y)};
  // In doubles: stored points may lie anywhere in the int range.
  const DPoint c1{static_cast<double>(base.x) + hx, static_cast<double>(base.y) + hy};
  const DPoint c2{static_cast<double>(base.x) - hx, static_cast<double>(base.y) - hy};
  if (style == 1 || style == 4) {
    target.StrokeLine(c1, t, pen);
    target.StrokeLine(c2, t, pen);
  }
  if (style == 2 || style == 5) target.FillPolygon({t, c1, c2}, fill);
  if (style >= 3)
    target.StrokeLine({static_cast<double>(tip.x) + hx, static_cast<double>(tip.y) + hy},
                      {static_cast<double>(tip.x) - hx, static_cast<double>(tip.y) - hy}, pen);
}

}  // namespace

void DrawArrowHeadD2D(DrawTarget& target, std::int32_t style, const IPoint& tip, const IPoint& base, std::int32_t dx,
                      std::int32_t dy, const StrokePen& pen, std::uint32_t fill) {
  ArrowHead(target, style, tip, base, dx, dy, pen, fill);
}

void DrawArrowHeadD2Df(DrawTarget& target, std::int32_t style, const DPoint& tip, const DPoint& base, double dx,
                       double dy, const StrokePen& pen, std::uint32_t fill) {
  ArrowHead(target, style, tip, base, dx, dy, pen, fill);
}

void DrawArrowLineD2D(DrawTarget& target, const IPoint& p1, const IPoint& p2, const StrokePen& pen, std::uint32_t fill,
                      std::int32_t a, std::int32_t b) {
  // Widened before subtracting, since the difference of two 32-bit coordinates may not fit in 32
  // bits.
  const std::int64_t ex = std::int64_t{p1.x} - p2.x, ey = std::int64_t{p1.y} - p2.y;
  const auto len = static_cast<std::int64_t>(std::sqrt(static_cast<double>(ex) * ex + static_cast<double>(ey) * ey));
  // Whole coordinates that differ are at least 1 apart, so the truncated length is 0 only when
  // both ends coincide; this also protects the division below.
  if (len == 0) return;
  // The vector points from p2 to p1. For p1 = (0, 0) and p2 = (30, 40) the length is 50 and the
  // vector (-9, -12) after truncation, so base2 is (21, 28) and base1 is (9, 12).
  const auto ux = static_cast<std::int32_t>(ex * 16 / len), uy = static_cast<std::int32_t>(ey * 16 / len);
  // Each base lies |ux|, |uy| inside its end, towards the other end.
  const IPoint base1 = a ? IPoint{Saturate(std::int64_t{p1.x} - ux), Saturate(std::int64_t{p1.y} - uy)} : p1;
  const IPoint base2 = b ? IPoint{Saturate(std::int64_t{p2.x} + ux), Saturate(std::int64_t{p2.y} + uy)} : p2;
  target.StrokeLine({double(p1.x), double(p1.y)}, {double(p2.x), double(p2.y)}, pen);
  DrawArrowHeadD2D(target, b, p2, base2, ux, uy, pen, fill);
  DrawArrowHeadD2D(target, a, p1, base1, ux, uy, pen, fill);
}

void DrawArrowLineD2Df(DrawTarget& target, const DPoint& p1, const DPoint& p2, const StrokePen& pen, std::uint32_t fill,
                       std::int32_t b) {
  const double ex = p1.x - p2.x, ey = p1.y - p2.y;
  // The squared length is truncated before the root, so ends less than one pixel apart give 0 and
  // neither line nor head is drawn.
  const double len = std::sqrt(std::trunc(ex * ex + ey * ey));
  if (len == 0) return;
  const double ux = ex * 16 / len, uy = ey * 16 / len;
  // Only the base's offset is truncated; the head's half width is taken from the untruncated
  // vector.
  const DPoint base2 = b ? DPoint{p2.x + std::trunc(ux), p2.y + std::trunc(uy)} : p2;
  target.StrokeLine(p1, p2, pen);
  DrawArrowHeadD2Df(target, b, p2, base2, ux, uy, pen, fill);
  DrawArrowHeadD2Df(target, 0, p1, p1, ux, uy, pen, fill);
}

}  // namespace lumavist::measure
