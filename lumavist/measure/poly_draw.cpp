// The vertex kind on screen: drawing on both paths, hit tests, moving whole objects, rings
// and vertices, and edits from the property grid.
#include <algorithm>
#include <cmath>

#include "measure/hit_geometry.h"
#include "measure/label_items.h"
#include "measure/measurement_set.h"
#include "measure/poly.h"
#include "measure/result_sheet.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

// Puts vertex objects on screen and lets the user pick and change them. Both draw entries share
// DrawShape, which maps image pixels to view pixels, rounding only on the device-context path. Hit
// tests work the other way: the cursor stays in image pixels and the tolerance is converted.
// Handles are numbered from 1 through the outer ring and on into the inner one. Edits change the
// vertices first, then restore what depends on them (right angle, ellipse fit, bounding box), and
// notify last, so listeners see a consistent object.
constexpr double kPi = 3.141592653589793;
// The segment-length texts sit this far right of a segment's middle (view pixels).
constexpr std::int32_t kSegmentLabelShift = 4;
// The drawn ellipse is a polygon of this many corners on both paths.
constexpr int kEllipseCorners = 96;

// Even-odd test of a point against a closed ring (the fill rule of drawn polygons).
bool InsideAlternate(std::span<const IPoint> ring, const IPoint& p) {
  // Counts the edges that cross the horizontal ray to the right of p; an odd count means inside.
  // The > comparison on both ends counts a vertex on the ray once and skips horizontal edges, so
  // yj - yi is not zero when it divides. For the square (0,0) (10,0) (10,10) (0,10) and p = (5,5),
  // only the edge at x = 10 toggles. An empty ring gives false.
  bool inside = false;
  const std::size_t n = ring.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = ring[i].x, yi = ring[i].y, xj = ring[j].x, yj = ring[j].y;
    if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (double(p.y) - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// Strictly inside the rectangle of corners v0 and v2 turned by `angle`.
bool InsideTurnedRect(const IPoint& v0, const IPoint& v2, double angle, const IPoint& p) {
  // Turns both opposite corners and p by the same angle, after which the sides run along the axes
  // and a plain range test is enough. The min and max let the corners come in either order; the
  // strict comparisons leave points exactly on a side outside.
  const double c = std::cos(angle), s = std::sin(angle);
  auto u = [&](double x, double y) { return x * c - y * s; };
  auto v = [&](double x, double y) { return y * c + x * s; };
  const double u0 = u(v0.x, v0.y), u2 = u(v2.x, v2.y), w0 = v(v0.x, v0.y), w2 = v(v2.x, v2.y);
  const double pu = u(p.x, p.y), pv = v(p.x, p.y);
  return pu > std::min(u0, u2) && pu < std::max(u0, u2) && pv > std::min(w0, w2) && pv < std::max(w0, w2);
}

// A three-corner rectangle stores no fourth corner; it follows as r0 + r2 - r1. Corners (0,0),
// (10,0), (10,5) give (0,5). Needs at least three points. The sum is done in 64 bits because it
// can exceed the 32-bit range before Saturate brings it back.
IPoint FourthCorner(std::span<const IPoint> r) {
  return {Saturate(std::int64_t{r[0].x} + r[2].x - r[1].x), Saturate(std::int64_t{r[0].y} + r[2].y - r[1].y)};
}

// Adds in 64 bits and saturates, so a vertex near the 32-bit limit stays at the limit instead of
// wrapping to the other side.
IPoint Moved(const IPoint& p, const IPoint& d) {
  return {Saturate(std::int64_t{p.x} + d.x), Saturate(std::int64_t{p.y} + d.y)};
}

}  // namespace

// ---- handles

std::int32_t Poly::GetHandleCount() const { return static_cast<std::int32_t>(outer.size() + inner.size()); }

bool Poly::GetHandlePos(std::int32_t handle, DPoint& out) const {
  if (handle < 1) return false;
  // Handle 1 is outer[0], and numbers past the outer ring continue in the inner one: with four
  // outer vertices, handle 5 is inner[0]. MoveHandle uses the same numbering, so both must change
  // together.
  const auto i = static_cast<std::size_t>(handle - 1);
  if (i < outer.size()) {
    out = {double(outer[i].x), double(outer[i].y)};
    return true;
  }
  if (i - outer.size() < inner.size()) {
    const IPoint& p = inner[i - outer.size()];
    out = {double(p.x), double(p.y)};
    return true;
  }
  return false;
}

// ---- drawing

void Poly::DrawShape(DrawTarget& target, const StrokePen& pen, bool gdi) {
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  // The device-context path works in whole pixels through MulDiv, the other path keeps fractions.
  // At zoom 1/2, x = 5 stays 2.5 when gdi is false.
  auto map = [&](const IPoint& p) -> DPoint {
    if (gdi) return {double(MulDiv(p.x, num, den)), double(MulDiv(p.y, num, den))};
    return {double(p.x) * num / den, double(p.y) * num / den};
  };
  auto mapRing = [&](std::span<const IPoint> r) {
    std::vector<DPoint> out;
    out.reserve(r.size());
    for (const IPoint& p : r) out.push_back(map(p));
    return out;
  };
  auto strokeRing = [&](const std::vector<DPoint>& pts, bool closed) {
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) target.StrokeLine(pts[i], pts[i + 1], pen);
    // Closing needs more than two points: with two, the closing line would only repeat the single
    // segment.
    if (closed && pts.size() > 2) target.StrokeLine(pts.back(), pts.front(), pen);
  };
  auto polygon = [&](const std::vector<DPoint>& pts, bool fill) {
    // The fill goes first so that the outline lies on top of it.
    if (fill && bBrush) target.FillPolygon(pts, logbrush.color);
    strokeRing(pts, true);
  };
  const MeasurementSet* set = Set();
  const double h = set ? set->Session().handleHalfSize : 3;
  auto crosses = [&](const std::vector<DPoint>& pts) {
    // Crosses use the object's colour but a solid pen of width 0, so they keep their look whatever
    // width and dash style the outline has. Their arms are measured in view pixels and do not grow
    // with the zoom.
    const StrokePen thin{logpen.color, kPenSolid, 0};
    for (const DPoint& p : pts) {
      target.StrokeLine({p.x - h, p.y - h}, {p.x + h + 1, p.y + h + 1}, thin);
      target.StrokeLine({p.x + h, p.y - h}, {p.x - h - 1, p.y + h + 1}, thin);
    }
  };
  const std::vector<DPoint> o = mapRing(outer);
  switch (category) {
    case 3:
      if (outer.size() >= 3) {
        // Here the fourth corner is derived from the mapped corners, not through FourthCorner, so
        // the figure closes exactly on the points being drawn. With only two vertices placed, the
        // first side is shown alone.
        std::vector<DPoint> corners = {o[0], o[1], o[2], {o[0].x + o[2].x - o[1].x, o[0].y + o[2].y - o[1].y}};
        polygon(corners, true);
        if (polyFlags & kPolyCentreCross) {
          auto mid = [&](const DPoint& a, const DPoint& b) {
            return gdi ? DPoint{std::trunc((a.x + b.x) / 2), std::trunc((a.y + b.y) / 2)}
                       : DPoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
          };
          target.StrokeLine(mid(corners[0], corners[1]), mid(corners[2], corners[3]), pen);
          target.StrokeLine(mid(corners[1], corners[2]), mid(corners[3], corners[0]), pen);
        }
      } else if (outer.size() == 2) {
        target.StrokeLine(o[0], o[1], pen);
      }
      break;
    case 5: {
      // The defining points are marked before the fit is checked, so the user sees them while
      // there are too few for an ellipse or when the fit fails.
      crosses(o);
      if (!fitValid) break;
      const double z = double(num) / den;
      const DPoint c{fit.centre.x * z, fit.centre.y * z};
      const double a = fit.a * z, b = fit.b * z, cs = std::cos(fit.angle), sn = std::sin(fit.angle);
      // Turns a position along the ellipse's own axes into view coordinates. The outline takes 96
      // equal steps of the parameter, 3.75 degrees each, and the centre cross uses the same
      // function, so both share one rotation.
      auto at = [&](double u, double v) { return DPoint{c.x + u * cs - v * sn, c.y + u * sn + v * cs}; };
      std::vector<DPoint> pts;
      pts.reserve(kEllipseCorners);
      for (int i = 0; i < kEllipseCorners; ++i) {
        const double t = 2 * kPi * i / kEllipseCorners;
        pts.push_back(at(a * std::cos(t), b * std::sin(t)));
      }
      polygon(pts, true);
      if (polyFlags & kPolyCentreCross) {
        target.StrokeLine(at(-a, 0), at(a, 0), pen);
        target.StrokeLine(at(0, -b), at(0, b), pen);
      }
      break;
    }
    case 6:
    case 26:
      if (o.size() >= 2) polygon(o, true);
      if (category == 6 && (polyFlags & kPolyConnectionPoints)) crosses(o);
      break;
    case 22:
    case 29:
    case 30:
      // Two-ring shapes are stroked only; the brush is not looked at here, in line with
      // ApplyProperty refusing their fill rows.
      strokeRing(o, true);
      strokeRing(mapRing(inner), true);
      break;
    default:  // 16, 17, 19: open polylines
      strokeRing(o, false);
      if (category == 19 || (polyFlags & kPolyConnectionPoints)) crosses(o);
      break;
  }
}

void Poly::DrawD2D(DrawTarget& target, bool noFrame) {
  if (outer.empty()) return;
  // The style is capped at kPenDashDotDot, so a larger stored value draws as that style.
  const StrokePen pen{logpen.color, std::min<std::uint32_t>(logpen.style, kPenDashDotDot), GetLineWidthD2D()};
  DrawShape(target, pen, false);
  DrawLabelD2D(target, noFrame);
}

void Poly::DrawGdi(DrawTarget& target, bool noFrame) {
  if (outer.empty()) return;
  DrawShape(target, CreatePen(), true);
  DrawLabelGdi(target, noFrame);
}

// Gives one text per segment, n - 1 for n vertices, or an empty list when the texts do not apply,
// so the callers can loop without a check. Lengths are divided by the pixels per unit; anchors are
// built in image pixels and scaled by the zoom as the last step. With labelpos 1 a text sits at
// the segment's first vertex.
std::vector<std::pair<std::u16string, IPoint>> Poly::SegmentLabels(bool gdi) const {
  std::vector<std::pair<std::u16string, IPoint>> out;
  // Only once drawing ended: a polyline being drawn is complete from its second vertex on.
  if (!finished || !IsComplete() || !((labelMix >> kLabelSegmentLengths) & 1u) || (category != 17 && category != 19) ||
      outer.size() < 2)
    return out;
  const MeasurementSet* set = Set();
  const MeasureSession* session = set ? &set->Session() : nullptr;
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const double ppu = PixelsPerUnit();
  for (std::size_t j = 1; j < outer.size(); ++j) {
    const IPoint a = outer[j - 1], b = outer[j];
    std::u16string text = Utf16FromUtf8(FormatSingle(PointDistance(a, b) / ppu, Decimals()));
    if (session && session->appendLengthUnit) session->appendLengthUnit(text, IsCalibrated());
    IPoint anchor = labelpos == 1 ? a
                                  : IPoint{Saturate((std::int64_t{a.x} + b.x) / 2 + kSegmentLabelShift),
                                           Saturate((std::int64_t{a.y} + b.y) / 2)};
    // The device-context path moves the texts with the label; the graphics path does not.
    if (gdi) anchor = Moved(anchor, labelOffset);
    out.emplace_back(std::move(text), IPoint{MulDiv(anchor.x, num, den), MulDiv(anchor.y, num, den)});
  }
  return out;
}

bool Poly::DrawLabelD2D(DrawTarget& target, bool noFrame) {
  for (const auto& [text, anchor] : SegmentLabels(false)) DrawLabelTextD2D(target, text, anchor, 7, noFrame);
  return Mobj::DrawLabelD2D(target, noFrame);
}

bool Poly::DrawLabelGdi(DrawTarget& target, bool noFrame) {
  if (target.HasLabelFont())
    for (const auto& [text, anchor] : SegmentLabels(true)) DrawLabelTextGdi(target, text, anchor, 7, noFrame);
  return Mobj::DrawLabelGdi(target, noFrame);
}

std::int32_t Poly::GetLabelAnchorView(IPoint& out) const {
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const IPoint v0 = GetLabelAnchor();
  // The label offset is in image pixels, so it is added before the zoom is applied and the label
  // keeps its place relative to the object at any zoom.
  const IPoint at = Moved(v0, labelOffset);
  out = {MulDiv(at.x, num, den), MulDiv(at.y, num, den)};
  return 4;
}

// ---- hit tests

bool Poly::HitTest(const IPoint& p) const {
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const MeasurementSet* set = Set();
  // Converts the session's tolerance to image pixels with the current zoom, since p and the
  // vertices are image coordinates. An object outside a set falls back to 3.2.
  const double t = ImageTolerance(set ? set->Session().hitTolerance : 3.2, num, den);
  const std::int32_t w = logpen.width / 2;
  const std::size_t n = outer.size();
  if (category == 5) {
    if (fitValid) {
      // A cheap box test around the centre comes before the two square roots. On the ellipse the
      // distances to the foci add up to 2a: with a = 5 and foci at (-3,0) and (3,0), the point
      // (0,4) gives 5 + 5 = 10. A filled ellipse takes smaller sums too, an unfilled one only sums
      // within t of 2a.
      const double half = fit.a + w;
      if (std::fabs(p.x - fit.centre.x) > half || std::fabs(p.y - fit.centre.y) > half) return false;
      const double d = std::hypot(p.x - fit.focus1.x, p.y - fit.focus1.y) + std::hypot(p.x - fit.focus2.x, p.y - fit.focus2.y);
      return bBrush ? d <= 2 * fit.a : std::fabs(2 * fit.a - d) <= t;
    }
    // Without a fit there is no outline, so the object is picked by its points, in a square around
    // each one. The reach is cut to whole pixels: 3.2 + 1 becomes 4.
    const auto e = static_cast<std::int64_t>(t + w);
    return std::any_of(outer.begin(), outer.end(),
                       [&](const IPoint& v) {
                         return std::llabs(std::int64_t{p.x} - v.x) <= e && std::llabs(std::int64_t{p.y} - v.y) <= e;
                       });
  }
  // With the brush on, the inside decides alone and the edge tests below are not reached. The
  // rectangle needs its own test because outer holds just three of its corners, which
  // InsideAlternate would take for a triangle.
  if (n >= 3 && bBrush) {
    if (category == 3) {
      double angle = 0;
      return GetAngle(angle) && InsideTurnedRect(outer[0], outer[2], angle, p);
    }
    return InsideAlternate(outer, p);
  }
  if (n >= 3) {
    auto edge = [&](const IPoint& a, const IPoint& b) { return PointNearSegment(a, b, p, logpen.width, t); };
    for (std::size_t i = 0; i + 1 < n; ++i)
      if (edge(outer[i], outer[i + 1])) return true;
    if (category == 3) {
      // The two sides that meet at the derived corner are not between stored vertices, so the loop
      // above cannot find them.
      const IPoint v3 = FourthCorner(outer);
      return edge(outer[2], v3) || edge(outer[0], v3);
    }
    if (category == 6 || IsTwoRingCategory(category)) {
      if (edge(outer[n - 1], outer[0])) return true;
    }
    if (IsTwoRingCategory(category) && !inner.empty()) {
      const std::size_t m = inner.size();
      for (std::size_t i = 0; i + 1 < m; ++i)
        if (edge(inner[i], inner[i + 1])) return true;
      if (m > 1 && edge(inner[m - 1], inner[0])) return true;
    }
    return false;
  }
  if (n == 2) return PointNearSegment(outer[0], outer[1], p, logpen.width, t);
  return false;
}

bool Poly::IsInRect(const IRect& r) const {
  const IRect box = r.Normalized();
  auto in = [&](const IPoint& p) { return p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom; };
  // The whole object must lie in the rectangle, borders included. An empty ring passes, so
  // one-ring shapes need no special case. The derived corner of a rectangle is checked separately,
  // as it may stick out while the three stored ones do not.
  if (!std::all_of(outer.begin(), outer.end(), in) || !std::all_of(inner.begin(), inner.end(), in)) return false;
  if (category == 3 && outer.size() >= 3) return in(FourthCorner(outer));
  return true;
}

std::int32_t Poly::HitPart(const IPoint& p) const {
  // The result is the part number MovePart expects: 0 for the outer ring, 1 for the inner, -1 for
  // neither. The inner ring is asked first and so wins where the two outlines run close together.
  if (!IsTwoRingCategory(category) || inner.empty()) return -1;
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const MeasurementSet* set = Set();
  const double t = ImageTolerance(set ? set->Session().hitTolerance : 3.2, num, den);
  auto onRing = [&](const std::vector<IPoint>& r) {
    const std::size_t n = r.size();
    for (std::size_t i = 0; i < n && n > 1; ++i)
      if (PointNearSegment(r[i], r[(i + 1) % n], p, logpen.width, t)) return true;
    return false;
  };
  if (onRing(inner)) return 1;
  if (onRing(outer)) return 0;
  return -1;
}

// ---- moves

bool Poly::ClampOffset(IPoint& d) const {
  const MeasurementSet* set = Set();
  if (!set || outer.empty()) return d.x != 0 || d.y != 0;
  const IRect b = set->ImageBounds().Normalized();
  auto outside = [&](const IPoint& p) { return p.x < b.left || p.x > b.right || p.y < b.top || p.y > b.bottom; };
  // An object that already sticks out of the image moves freely.
  if (std::any_of(outer.begin(), outer.end(), outside) || std::any_of(inner.begin(), inner.end(), outside)) return true;
  // Each vertex narrows the range of allowed shifts. In an image from 0 to 100, vertices at x = 10
  // and 40 allow -10 to 60, so a wish of 80 becomes 60. As the outer vertices are all inside at
  // this point, the range contains 0; clamp therefore gets a valid range and the result fits 32
  // bits.
  std::int64_t loX = INT64_MIN, hiX = INT64_MAX, loY = INT64_MIN, hiY = INT64_MAX;
  for (const IPoint& p : outer) {
    loX = std::max<std::int64_t>(loX, std::int64_t{b.left} - p.x);
    hiX = std::min<std::int64_t>(hiX, std::int64_t{b.right} - p.x);
    loY = std::max<std::int64_t>(loY, std::int64_t{b.top} - p.y);
    hiY = std::min<std::int64_t>(hiY, std::int64_t{b.bottom} - p.y);
  }
  d.x = static_cast<std::int32_t>(std::clamp<std::int64_t>(d.x, loX, hiX));
  d.y = static_cast<std::int32_t>(std::clamp<std::int64_t>(d.y, loY, hiY));
  return d.x != 0 || d.y != 0;
}

void Poly::Offset(const IPoint& delta, std::uint32_t flags) {
  // A zero shift, or one clamped to nothing, ends without a notification.
  if (delta.x == 0 && delta.y == 0) return;
  IPoint d = delta;
  if (!ClampOffset(d)) return;
  for (auto* ring : {&outer, &inner})
    for (IPoint& p : *ring) p = Moved(p, d);
  const IPoint lt = Moved({rect.left, rect.top}, d), rb = Moved({rect.right, rect.bottom}, d);
  rect = {lt.x, lt.y, rb.x, rb.y};
  // The fit holds absolute positions for its centre and foci, so it has to follow the moved
  // vertices before anyone is told of the edit.
  Refit();
  NotifyEdit(flags);
}

void Poly::MovePart(const IPoint& delta, std::int32_t part, std::uint32_t flags) {
  if (delta.x == 0 && delta.y == 0) return;
  // An unknown part, or part 1 without an inner ring, leaves the object alone. As one ring moves
  // against the other, the box cannot simply be shifted as in Offset and is computed again.
  std::vector<IPoint>* ring = part == 0 ? &outer : part == 1 && !inner.empty() ? &inner : nullptr;
  if (!ring) return;
  IPoint d = delta;
  if (!ClampOffset(d)) return;
  for (IPoint& p : *ring) p = Moved(p, d);
  UpdateBounds();
  NotifyEdit(flags);
}

void Poly::Translate(std::int32_t dx, std::int32_t dy) {
  // The shift is subtracted, opposite to Offset: dx = 20 takes x = 50 to 30. No clamping and no
  // notification happen here.
  for (auto* ring : {&outer, &inner})
    for (IPoint& p : *ring) p = {Saturate(std::int64_t{p.x} - dx), Saturate(std::int64_t{p.y} - dy)};
  Refit();
}

bool Poly::MoveHandle(std::int32_t handle, const IPoint& point, std::uint32_t flags) {
  if (handle < 1 || handle > GetHandleCount()) return false;
  IPoint p = point;
  if (const MeasurementSet* set = Set()) {
    const IRect b = set->ImageBounds().Normalized();
    // std::clamp requires the low bound not to exceed the high one; the max keeps that true.
    p.x = std::clamp(p.x, b.left, std::max(b.left, b.right));
    p.y = std::clamp(p.y, b.top, std::max(b.top, b.bottom));
  }
  const auto i = static_cast<std::size_t>(handle - 1);
  const bool innerRing = i >= outer.size();
  std::vector<IPoint>& ring = innerRing ? inner : outer;
  const std::size_t k = innerRing ? i - outer.size() : i;
  if (ring[k] == p) return false;
  const std::size_t n = outer.size();
  if (category == 19 && n > 2) {
    // Picks two vertices other than the dragged one to fix the line: the last and second for
    // handle 1, the first and last for handle 2, the first two otherwise. This needs a third
    // vertex, hence n > 2.
    const IPoint a = handle == 1 ? outer[n - 1] : outer[0];
    const IPoint b = handle == 1 ? outer[1] : handle == 2 ? outer[n - 1] : outer[1];
    // Horizontal and vertical lines keep their fixed coordinate exactly. The horizontal case also
    // catches coinciding a and b, so the division is reached only with different x values. For a =
    // (0,0), b = (10,5) and p.x = 6, the line's height is 3 before the rounding half is added.
    if (a.y == b.y) p = {p.x, a.y};
    else if (a.x == b.x) p = {a.x, p.y};
    else p = {p.x, SaturateDouble(a.y + (double(b.y) - a.y) / (double(b.x) - a.x) * (double(p.x) - a.x) + 0.5)};
    ring[k] = p;
  } else {
    ring[k] = p;
    const bool rightAngle = (category == 3 || (category == 5 && (polyFlags & kPolyThreePointEllipse))) && n >= 3;
    // Moving any corner can break the right angle, so the third is put back on the perpendicular
    // through the second. With (0,0) and (10,0), a third corner dropped at (13,5) ends at (10,5).
    if (rightAngle && !innerRing) outer[2] = ProjectOnPerpendicular(outer[2], outer[0], outer[1]);
  }
  if (category == 5) {
    Refit();
  } else if (p.x < rect.left || p.x > rect.right || p.y < rect.top || p.y > rect.bottom) {
    rect = {std::min(rect.left, p.x), std::min(rect.top, p.y), std::max(rect.right, p.x), std::max(rect.bottom, p.y)};
  } else {
    UpdateBounds();
  }
  NotifyEdit(flags);
  return true;
}

// ---- edits from the property grid

bool Poly::ApplyVertexEdit(std::int32_t index, char16_t axis, std::int32_t value) {
  // Setting a coordinate to the value it already has also returns false, so nothing is redrawn or
  // announced for it.
  if ((category != 3 && category != 5) || index < 0 || static_cast<std::size_t>(index) >= outer.size()) return false;
  IPoint& v = outer[static_cast<std::size_t>(index)];
  if (axis == u'X' && v.x != value) v.x = value;
  else if (axis == u'Y' && v.y != value) v.y = value;
  else return false;
  // The ellipse is fitted again, while a rectangle gets its third corner projected. A value typed
  // for that corner can therefore end up different from what was entered.
  if (category == 5) Refit();
  else if (outer.size() >= 3) outer[2] = ProjectOnPerpendicular(outer[2], outer[0], outer[1]);
  UpdateBounds();
  RequestRedraw();
  NotifyChanged(false, true);
  return true;
}

bool Poly::ApplyPointEdit(std::int32_t index, const IPoint& p) {
  if (index < 0 || static_cast<std::size_t>(index) >= outer.size()) return false;
  if (category == 6) {
    // A polygon takes its point rows back as one list.
    std::vector<IPoint> edited = outer;
    // Edits a copy, so ApplyVertexList can still compare with the old ring and ignore an unchanged
    // point.
    edited[static_cast<std::size_t>(index)] = p;
    return ApplyVertexList(edited);
  }
  // The X edit may already move this vertex in y by projecting the third corner. Comparing with
  // the old y runs the Y edit only when the user really changed that value, and leaves the
  // projected one in place otherwise.
  const IPoint old = outer[static_cast<std::size_t>(index)];
  const bool x = ApplyVertexEdit(index, u'X', p.x);
  const bool y = old.y != p.y && ApplyVertexEdit(index, u'Y', p.y);
  return x || y;
}

bool Poly::ApplyVertexList(std::span<const IPoint> vertices) {
  // The size check must come before std::equal, which reads as many elements from outer as the
  // given list has.
  if (category != 6 || vertices.size() != outer.size() || std::equal(vertices.begin(), vertices.end(), outer.begin()))
    return false;
  outer.assign(vertices.begin(), vertices.end());
  UpdateBounds();
  RequestRedraw();
  NotifyChanged(false, true);
  return true;
}

// True means the row belongs to this kind and was handled, not that something changed; a row with
// the present value returns true without a redraw.
bool Poly::ApplyProperty(const ResultRow& row) {
  if (row.type == kRowLabelItems) return ApplyLabelItems(row);
  if (row.type == kRowLabelPos) return (category == 17 || category == 19) && ApplyLabelPos(row);
  if (row.type == kRowPenWidth || row.type == kRowPenColour || row.type == kRowPenStyle) return ApplyPenProperty(row);
  if (row.type == kRowFillOn || row.type == kRowFillColour) return !IsTwoRingCategory(category) && ApplyFillProperty(row);
  bool changed = false;
  switch (row.type) {
    case kRowLabelColour:
      changed = labelColor != static_cast<std::uint32_t>(row.value);
      labelColor = static_cast<std::uint32_t>(row.value);
      break;
    case kRowPolyCross:
    case kRowPolyConnection: {
      const bool cross = row.type == kRowPolyCross;
      if (cross ? (category != 3 && category != 5) : (category != 6 && category != 16 && category != 17)) return false;
      const std::int32_t bit = cross ? kPolyCentreCross : kPolyConnectionPoints;
      // Touches only the one bit, since polyFlags also records the three-point ellipse: flags 6
      // with the cross turned off become 2.
      const std::int32_t next = row.value ? (polyFlags | bit) : (polyFlags & ~bit);
      changed = next != polyFlags;
      polyFlags = next;
      break;
    }
    default:
      return false;
  }
  if (changed) {
    RequestRedraw();
    NotifyLayerEvent(kEventAppearance);
  }
  return true;
}

}  // namespace lumavist::measure
