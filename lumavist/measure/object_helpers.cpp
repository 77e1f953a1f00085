#include "measure/object_helpers.h"

#include <algorithm>

#include "measure/measurement_set.h"

namespace lumavist::measure {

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
    if (id == "name") return false;
    if (id.empty() || !registry || !group.type) return true;
    return std::none_of(registry->begin(), registry->end(), [&](const UserMeasureEntry& e) {
      return e.id == id && e.objectType && *e.objectType == *group.type;
    });
  });
}

namespace {

double Dist2(const DPoint& a, const DPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Picks the ends from the four edge intersections (left, right, top, bottom).
GuideLine Pick(const DPoint& anchor, double dx, double dy, const DPoint& left, const DPoint& right, const DPoint& top,
               const DPoint& bottom) {
  auto s = [](double v) { return v > 0 ? 1 : -1; };
  const bool leftWithBottom = s(dx) * s(dy) >= 0;
  const DPoint& leftPartner = leftWithBottom ? bottom : top;
  const DPoint& rightPartner = leftWithBottom ? top : bottom;
  GuideLine g;
  g.anchor = anchor;
  g.end1 = Dist2(left, anchor) <= Dist2(leftPartner, anchor) ? left : leftPartner;
  g.end2 = Dist2(right, anchor) <= Dist2(rightPartner, anchor) ? right : rightPartner;
  return g;
}

}  // namespace

GuideLine ClippedGuideGdi(const IRect& r, const IPoint& p0, const IPoint& p1, std::int32_t index) {
  const IPoint a = index == 0 ? p0 : p1;
  const std::int32_t dx = p0.x - p1.x, dy = p0.y - p1.y;
  const DPoint anchor{double(a.x), double(a.y)};
  const DPoint left{double(r.left), double(a.y + MulDiv(dx, a.x - r.left, dy))};
  const DPoint right{double(r.right), double(a.y + MulDiv(dx, a.x - r.right, dy))};
  const DPoint top{double(a.x + MulDiv(dy, a.y - r.top, dx)), double(r.top)};
  const DPoint bottom{double(a.x + MulDiv(dy, a.y - r.bottom, dx)), double(r.bottom)};
  return Pick(anchor, dx, dy, left, right, top, bottom);
}

GuideLine ClippedGuideD2D(const IRect& r, const DPoint& p0, const DPoint& p1, std::int32_t index) {
  const DPoint a = index == 0 ? p0 : p1;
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
  if (float(p0.x) == float(p1.x) || float(p0.y) == float(p1.y)) return;
  const GuideLine g = ClippedGuideD2D(r, p0, p1, index);
  const StrokePen dotted{colour, kPenDot, 1.0};
  target.StrokeLine(g.end1, g.anchor, dotted);
  target.StrokeLine(g.anchor, g.end2, dotted);
}

void ViewPointToImage(IPoint& point, const ViewHandle* view, MeasureSession& session) {
  if (!view) return;
  MeasurementSet* set = session.FindMeasurementSet(view);
  if (!set) return;
  const SelectionSet& sel = set->Selection();
  point.x = MulDiv(point.x - sel.scrollX, sel.zoomDenominator, sel.zoomNumerator);
  point.y = MulDiv(point.y - sel.scrollY, sel.zoomDenominator, sel.zoomNumerator);
}

}  // namespace lumavist::measure
