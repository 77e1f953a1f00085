// Angles on both drawing paths: the arms of an ANGLE3, the two lines of an ANGLE4 with their
// terminators, the dotted extensions that carry the lines to their crossing, and the marker
// (an arc between the arms, or a small square for an angle that reads as a right angle).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "measure/angle.h"
#include "measure/hit_geometry.h"
#include "measure/measurement_set.h"
#include "measure/object_helpers.h"
#include "measure/rect_kind.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

constexpr double kMarkDegPerRad = 180.0 / std::numbers::pi;

DPoint MarkD(const IPoint& p) { return {double(p.x), double(p.y)}; }

double MarkDistance(const DPoint& a, const DPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The direction from `a` to `b` in degrees, counter-clockwise with y upwards.
double MarkDirection(const DPoint& a, const DPoint& b) { return std::atan2(a.y - b.y, b.x - a.x) * kMarkDegPerRad; }

DPoint MarkRounded(const DPoint& p) { return {std::floor(p.x + 0.5), std::floor(p.y + 0.5)}; }

// The right-angle square at `corner`: its sides r long towards `a` and `b` (rounded on the
// device-context path).
void StrokeSquareMark(DrawTarget& target, const DPoint& corner, const DPoint& a, const DPoint& b, double r, bool gdi,
                      const StrokePen& pen) {
  DPoint pa = PointAtDistance(corner, a, r), pb = PointAtDistance(corner, b, r);
  DPoint outer{pa.x + pb.x - corner.x, pa.y + pb.y - corner.y};
  if (gdi) {
    pa = MarkRounded(pa);
    pb = MarkRounded(pb);
    outer = MarkRounded(outer);
  }
  target.StrokeLine(outer, pa, pen);
  target.StrokeLine(outer, pb, pen);
}

}  // namespace

DPoint PointAtDistance(const DPoint& from, const DPoint& towards, double r) {
  const double dx = towards.x - from.x, dy = towards.y - from.y;
  if (std::fabs(dx) < 1.0 / (1 << 23)) return {from.x, dy >= 0 ? from.y + r : from.y - r};
  const double m = dy / dx;
  const double x = from.x + (dx >= 0 ? 1 : -1) * r / std::sqrt(1 + m * m);
  return {x, from.y + (x - from.x) * m};
}

double Angle::MarkerRadius() const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  const MeasurementSet* set = Set();
  const std::int32_t dpi = set ? set->Session().screenDpi : 96;
  return MulDiv(logpen.width, n, d) + MulDiv(13, dpi, 96);
}

void Angle::StrokeMarkerArc(DrawTarget& target, const DPoint& centre, double r, double startDeg, double endDeg,
                            const StrokePen& pen) const {
  double sweep = endDeg - startDeg;
  if (sweep > 180) sweep -= 360;
  if (sweep < -180) sweep += 360;
  // Counter-clockwise with y up is anti-clockwise on the screen: the target's arcs run
  // clockwise from their start, so a positive sweep starts at its far end.
  const double start = sweep >= 0 ? -(startDeg + sweep) : -startDeg;
  target.StrokeArc(centre, r, start / kMarkDegPerRad, std::fabs(sweep) / kMarkDegPerRad, pen);
}

void Angle::DrawD2D(DrawTarget& target, bool noFrame) {
  Draw(target, false);
  DrawLabelD2D(target, noFrame);
}

void Angle::DrawGdi(DrawTarget& target, bool noFrame) {
  Draw(target, true);
  DrawLabelGdi(target, noFrame);
}

void Angle::Draw(DrawTarget& target, bool gdi) {
  if (count < 2) return;
  const StrokePen pen = gdi ? CreatePen()
                            : StrokePen{logpen.color, std::min<std::uint32_t>(logpen.style, kPenDashDotDot),
                                        GetLineWidthD2D()};
  if (IsFourPoint()) DrawAngle4(target, gdi, pen);
  else DrawAngle3(target, gdi, pen);
}

void Angle::DrawAngle3(DrawTarget& target, bool gdi, const StrokePen& pen) {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  auto z = [n, d](const IPoint& p) { return DPoint{double(MulDiv(p.x, n, d)), double(MulDiv(p.y, n, d))}; };
  const DPoint a = z(pts[0]), v = z(pts[1]);
  target.StrokeLine(a, v, pen);
  if (count < 3) return;
  const DPoint c = z(pts[2]);
  target.StrokeLine(v, c, pen);
  if (!(markerFlags & kAngleMarker)) return;
  const double r = MarkerRadius();
  double angle = 0;
  if (MarkDistance(a, v) < 2 * r || MarkDistance(c, v) < 2 * r || !GetAngle(angle) || angle < kMinMarkerAngle) return;
  if (IsRightAngleText(angle, Decimals(), AngleUnit())) {
    StrokeSquareMark(target, v, a, c, r, gdi, pen);
    return;
  }
  StrokeMarkerArc(target, v, r, MarkDirection(v, c), MarkDirection(v, a), pen);
}

void Angle::DrawAngle4(DrawTarget& target, bool gdi, const StrokePen& pen) {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  auto z = [n, d](const IPoint& p) { return IPoint{MulDiv(p.x, n, d), MulDiv(p.y, n, d)}; };
  const StrokePen head = gdi && logpen.style != kPenSolid ? ZoomedDotPen(logpen, n, d) : pen;
  auto arrowLine = [&](const IPoint& from, const IPoint& to) {
    if (gdi) DrawArrowLineGdi(target, from, to, pen, head, logpen.color, 0, arrow);
    else DrawArrowLineD2D(target, from, to, pen, logpen.color, 0, arrow);
  };
  arrowLine(z(pts[0]), z(pts[1]));
  if (count < 4) return;
  arrowLine(z(pts[2]), z(pts[3]));

  // The crossing, and the extensions of the lines it lies beyond.
  const DPoint p1 = MarkD(z(pts[0])), p2 = MarkD(z(pts[1])), p3 = MarkD(z(pts[2])), p4 = MarkD(z(pts[3]));
  const MeasurementSet* set = Set();
  DPoint x;
  if (!set || !IntersectLines(x, p1, p2, p3, p4)) return;
  const IRect b = set->ImageBounds().Normalized();
  const IPoint tl = z({b.left, b.top}), br = z({b.right, b.bottom});
  if (x.x < tl.x || x.x > br.x || x.y < tl.y || x.y > br.y) return;
  const StrokePen dotted =
      gdi ? ZoomedDotPen(logpen, n, d) : StrokePen{logpen.color, kPenDot, GetLineWidthD2D()};
  auto extend = [&](const DPoint& s0, const DPoint& s1) {
    if (PointWithinSegmentSpan(x, s0, s1)) return 0;
    const bool beyondSecond = MarkDistance(x, s1) <= MarkDistance(x, s0);
    target.StrokeLine(beyondSecond ? s1 : s0, x, dotted);
    return beyondSecond ? 1 : -1;
  };
  const int t1 = extend(p1, p2), t2 = extend(p3, p4);

  double angle = 0;
  if (!(markerFlags & kAngleMarker) || !GetAngle(angle) || angle < kMinMarkerAngle) return;
  const double r = MarkerRadius();
  const StrokePen& markerPen = t1 != 0 || t2 != 0 ? dotted : pen;
  if (IsRightAngleText(angle, Decimals(), AngleUnit())) {
    const DPoint f1 = MarkDistance(x, p1) > MarkDistance(x, p2) ? p1 : p2;
    const DPoint f2 = MarkDistance(x, p3) > MarkDistance(x, p4) ? p3 : p4;
    if (MarkDistance(x, f1) < 2 * r || MarkDistance(x, f2) < 2 * r) return;
    StrokeSquareMark(target, x, f1, f2, r, gdi, markerPen);
    return;
  }
  // Crossing beyond opposite ends of the two lines: no arc fits between them.
  if (t1 + t2 < 1 && t1 * t2 == -1) return;
  bool towardsSecondEnds = t1 + t2 < 1;
  if (t1 == 0 && t2 == 0)
    towardsSecondEnds = std::min(MarkDistance(x, p2), MarkDistance(x, p4)) > std::min(MarkDistance(x, p1), MarkDistance(x, p3));
  if (towardsSecondEnds) {
    if (std::min(MarkDistance(x, p2), MarkDistance(x, p4)) < 2 * r) return;
    StrokeMarkerArc(target, x, r, MarkDirection(p3, p4), MarkDirection(p1, p2), markerPen);
  } else {
    if (std::min(MarkDistance(x, p1), MarkDistance(x, p3)) < 2 * r) return;
    StrokeMarkerArc(target, x, r, MarkDirection(p4, p3), MarkDirection(p2, p1), markerPen);
  }
}

}  // namespace lumavist::measure
