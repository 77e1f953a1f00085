/*
 * Measures circles, arcs, rings and pairs of circles, all held as up to six pixel points in pts,
 * whose meaning depends on subtype and count. Circles and radii are worked out from the points on
 * request, so moving a point is enough to update each value. During creation TrackCreate moves the
 * pending point and AddPoint fixes it and opens the next. Later edits go through handles, offsets
 * or single points, are mostly clamped to the image, and end in a redraw and a notification.
 * Values leave in units through PixelsPerUnit, while hit tests and shape data stay in pixels.
 */
#include "measure/circle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "measure/hit_geometry.h"
#include "measure/label_layout.h"
#include "measure/lua_table.h"
#include "measure/measurement_set.h"
#include "measure/object_record.h"

namespace lumavist::measure {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFitEpsilon = 2.220446049250313e-16;

double Dist(const IPoint& a, const IPoint& b) { return PointDistance(a, b); }
double Dist(const DPoint& a, const IPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }
DPoint D(const IPoint& p) { return {double(p.x), double(p.y)}; }

bool IsTwoCircles(std::int32_t s) { return s == kTwoCircle1 || s == kTwoCircle3 || s == kCircleHollowness; }
bool IsAnnulus(std::int32_t s) { return s == kAnnulus || s == kAnnulus3; }
bool IsPlainCircle(std::int32_t s) { return s == kCircleCentre || s == kCircleDiameter || s == kCircle3; }

// The direction of the line through two centres as seen on screen, in [0, pi); the same
// line gives the same angle whichever centre comes first.
double LineOfCentres(const DPoint& c1, const DPoint& c2) {
  if (c1.x == c2.x) return kPi / 2;
  if (c1.y == c2.y) return 0;
  // Image y grows downwards, so the angle is mirrored to match the screen. From (0,0) to (1,1)
  // atan2 gives -3pi/4 and the result is 3pi/4; with the centres swapped it gives pi/4, and pi -
  // pi/4 is 3pi/4 again.
  const double d = std::atan2(c1.y - c2.y, c1.x - c2.x);
  return d > 0 ? kPi - d : -d;
}

// Axis snap to an anchor: Shift keeps its x, else Ctrl its y (`ctrlFirst` swaps the order).
IPoint AxisSnap(IPoint p, const IPoint& anchor, std::uint32_t flags, bool ctrlFirst) {
  const bool shift = flags & 0x4, ctrl = flags & 0x8;
  // With both keys down only the first test applies, so the point is locked on one axis; locking
  // both would drop it onto the anchor.
  if (ctrlFirst ? ctrl : shift) {
    if (ctrlFirst) p.y = anchor.y; else p.x = anchor.x;
  } else if (ctrlFirst ? shift : ctrl) {
    if (ctrlFirst) p.x = anchor.x; else p.y = anchor.y;
  }
  return p;
}

std::int32_t Round05(double v) { return SaturateDouble(v + 0.5); }

}  // namespace

std::int32_t CircleMeasureKind(std::int32_t subtype) {
  // Indexed by subtype, so the order must follow the subtype values. The nine kinds are all
  // different, which lets CircleSubtypeForKind search the table backwards: subtype 3 gives 12, and
  // 12 leads back to 3.
  static constexpr std::int32_t kKinds[kCircleSubtypeCount] = {13, 14, 15, 12, 16, 22, 21, 36, 17};
  return subtype >= 0 && subtype < kCircleSubtypeCount ? kKinds[subtype] : 13;
}

std::optional<std::int32_t> CircleSubtypeForKind(std::int32_t kind) {
  for (std::int32_t s = 0; s < kCircleSubtypeCount; ++s)
    if (CircleMeasureKind(s) == kind) return s;
  return std::nullopt;
}

// The four numbers written out here are also the shape codes GetShapeInfo reports for the same
// subtypes, so the two must change together.
std::int32_t CircleCategory(std::int32_t subtype) {
  switch (subtype) {
    case kCircleArc: return 11;
    case kAnnulus: case kAnnulus3: return 12;
    case kTwoCircle1: case kTwoCircle3: return 13;
    case kCircleHollowness: return 21;
    default: return kCategoryCircle;
  }
}

// Solves for the point at equal distance from all three. For (0,0), (2,0) and (0,2) d is -4, the
// centre comes out as (1,1) and the radius as the square root of 2. The outputs are written only
// on success, so a caller's old values survive a failure.
bool CircleFrom3Points(const IPoint& a, const IPoint& b, const IPoint& c, DPoint& centre, double& radius) {
  const double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y, x2 = c.x, y2 = c.y;
  const double d = (x2 - x0) * (y1 - y0) - (x1 - x0) * (y2 - y0);
  // d is twice the signed area of the triangle: zero when the points lie in a line or two of them
  // coincide. It comes from whole pixel coordinates, so the tiny limit works as a test for zero
  // and keeps the divisions below defined.
  if (!(std::fabs(d) > kFitEpsilon)) return false;
  const double cx = ((x2 * x2 + (y2 * y2 - y0 * y0) - x0 * x0) * (y1 - y0) -
                     (x1 * x1 + (y1 * y1 - y0 * y0) - x0 * x0) * (y2 - y0)) /
                    (2 * d);
  const double cy = ((y2 * y2 + (x2 * x2 - x0 * x0) - y0 * y0) * (x1 - x0) -
                     (y1 * y1 + (x1 * x1 - x0 * x0) - y0 * y0) * (x2 - x0)) /
                    (-2 * d);
  const double r = std::sqrt((x0 - cx) * (x0 - cx) + (y0 - cy) * (y0 - cy));
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return false;
  centre = {cx, cy};
  radius = r;
  return true;
}

// Puts m on the line through p1 and p2 by keeping one coordinate and working out the other. The
// equal-coordinate cases come first, so p1 equal to p2 counts as a horizontal line and nothing is
// divided by zero.
IPoint SnapToArmLine(const IPoint& p1, const IPoint& p2, const IPoint& m) {
  if (p1.y == p2.y) return {m.x, p1.y};
  if (p1.x == p2.x) return {p1.x, m.y};
  const double dx = double(p2.x) - p1.x, dy = double(p2.y) - p1.y;
  // The larger difference is the divisor, so the slope is at most 1 and a small pointer move can't
  // throw the point far away. With p1 (0,0), p2 (4,2) and m (10,9), x stays 10 and y becomes 10 *
  // 2 / 4 = 5.
  if (std::fabs(dx) < std::fabs(dy)) return {Round05((m.y - double(p1.y)) * dx / dy + p1.x), m.y};
  return {m.x, Round05((m.x - double(p1.x)) * dy / dx + p1.y)};
}

// Puts m on the line through p2 at a right angle to p1-p2. With p1 (0,0), p2 (4,2) and m (9,10), y
// stays 10 and x becomes 0.5 * (2 - 10) + 4 = 0; the step from p2 is then (-4,8), square to (4,2).
IPoint SnapToArmPerpendicular(const IPoint& p1, const IPoint& p2, const IPoint& m) {
  if (p1.x == p2.x) return {m.x, p2.y};
  if (p1.y == p2.y) return {p2.x, m.y};
  const double d = double(p1.y) - p2.y, b = double(p1.x) - p2.x;
  if (std::fabs(d) < std::fabs(b)) return {Round05((d / b) * (double(p2.y) - m.y) + p2.x), m.y};
  return {m.x, Round05((double(p2.x) - m.x) * (b / d) + p2.y)};
}

CircleStyle InitialCircleStyle(std::int32_t subtype) {
  CircleStyle s;
  switch (subtype) {
    case kCircleArc: s.pen.color = 0x00FFD2; s.labelMix = 0x4; break;
    case kAnnulus: case kAnnulus3: s.pen.color = 0x00C0C0; s.labelMix = 0x80; break;
    case kTwoCircle1: case kTwoCircle3: s.pen.color = 0x00C026; s.labelMix = 0x10; break;
    case kCircleHollowness: s.pen.color = 0x6078FF; s.labelMix = 0x20000; break;
    default: s.pen.color = 0x00C0C0; s.labelMix = 0x80; break;
  }
  return s;
}

// ---- construction

Circle::Circle() : Mobj(kCategoryCircle) {}

Circle::Circle(const IPoint& first, std::int32_t s, const CircleStyle& style)
    : Mobj(kCategoryCircle, IRect{first.x, first.y, first.x, first.y}) {
  // Clamped because the subtype later picks the meaning of the points and indexes the kind table.
  subtype = std::clamp(s, 0, kCircleSubtypeCount - 1);
  // The second point starts on the first, so the shape has no size until TrackCreate moves that
  // point.
  pts[0] = pts[1] = first;
  // count includes the point still following the pointer: with 2, pts[0] is fixed and pts[1] is
  // pending, which is where StepAt begins. The centre and diameter circles use pts[0] and pts[1]
  // without asking count.
  if (subtype >= kCircle3) count = 2;
  if (IsPlainCircle(subtype)) labelpos = style.labelpos;
  logpen = style.pen;
  // The arc and the hollowness are never filled.
  const bool fillable = subtype != kCircleArc && subtype != kCircleHollowness;
  bBrush = fillable && style.fill ? 1 : 0;
  logbrush.color = style.fillColour;
  labelMix = style.labelMix;
  if (IsPlainCircle(subtype)) {
    if (style.diameterLine) circleFlags |= kCircleDiameterLine;
    if (style.centreMark) circleFlags |= kCircleCentreMark;
  }
}

Circle::~Circle() = default;

// Maps the k-th placed point to its slot. kTwoCircle1 keeps its second circle in slots 3 and 4,
// where the three-point pairs also start theirs, and leaves slot 2 unused, so k = 2 gives pts[3]
// and k = 3 gives pts[4]. Code that walks points by number must come through here.
IPoint& Circle::DefinedPoint(std::int32_t k) {
  k = std::clamp(k, 0, 5);
  if (subtype == kTwoCircle1 && k >= 2) return pts[static_cast<std::size_t>(std::min(k + 1, 5))];
  return pts[static_cast<std::size_t>(k)];
}

const IPoint& Circle::DefinedPoint(std::int32_t k) const { return const_cast<Circle*>(this)->DefinedPoint(k); }

// An object outside a set counts as uncalibrated.
bool Circle::IsCalibratedUnit() const {
  const MeasurementSet* set = Set();
  return set && set->Resolution() > kResolutionEpsilon && set->Session().CurrentUnitRatio() > 0;
}

// ---- circles

std::optional<Disc> Circle::GetFirstCircle() const {
  switch (subtype) {
    case kCircleCentre: return Disc{D(pts[0]), Dist(pts[0], pts[1])};
    case kCircleDiameter:
      // The centre is the midpoint, kept in fractions of a pixel: (0,0) and (6,8) give the centre
      // (3,4) and the radius 5.
      return Disc{{(double(pts[0].x) + pts[1].x) / 2, (double(pts[0].y) + pts[1].y) / 2}, Dist(pts[0], pts[1]) / 2};
    case kCircle3:
    case kCircleArc: {
      Disc d;
      // No circle exists before the third point is there or while the three lie in a line; callers
      // then fall back to the bare points.
      if (count == 3 && CircleFrom3Points(pts[0], pts[1], pts[2], d.centre, d.radius)) return d;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

std::optional<Disc> Circle::GetTwoCircleFirst() const {
  Disc d;
  if (subtype == kTwoCircle1 && count >= 2) return Disc{D(pts[0]), Dist(pts[0], pts[1])};
  if ((subtype == kTwoCircle3 || subtype == kCircleHollowness) && count >= 3 &&
      CircleFrom3Points(pts[0], pts[1], pts[2], d.centre, d.radius))
    return d;
  return std::nullopt;
}

// The second circle is read from slot 3 on, whatever the subtype, and needs its last point to be
// at least pending: count 4 for kTwoCircle1, 6 for the three-point pairs.
std::optional<Disc> Circle::GetTwoCircleSecond() const {
  Disc d;
  if (subtype == kTwoCircle1 && count >= 4) return Disc{D(pts[3]), Dist(pts[3], pts[4])};
  if ((subtype == kTwoCircle3 || subtype == kCircleHollowness) && count >= 6 &&
      CircleFrom3Points(pts[3], pts[4], pts[5], d.centre, d.radius))
    return d;
  return std::nullopt;
}

// Both outputs are written only when both circles exist, so a half-made or unfittable pair leaves
// them as they were.
bool Circle::GetBothCircles(Disc& first, Disc& second) const {
  if (subtype != kTwoCircle1 && count != 6) return false;
  const auto a = GetTwoCircleFirst();
  const auto b = GetTwoCircleSecond();
  if (!a || !b) return false;
  first = *a;
  second = *b;
  return true;
}

std::optional<DPoint> Circle::GetAnnulusCentrePoint() const {
  Disc d;
  if (subtype == kAnnulus) return D(pts[0]);
  if (subtype == kAnnulus3 && count >= 3 && CircleFrom3Points(pts[0], pts[1], pts[2], d.centre, d.radius))
    return d.centre;
  return std::nullopt;
}

// The first ring comes from the centre and pts[1], or from the fit through three points. Which
// ring is the outer one is not fixed: the second may be smaller or larger.
std::optional<double> Circle::GetFirstRingRadius() const {
  Disc d;
  if (subtype == kAnnulus && count >= 2) return Dist(pts[0], pts[1]);
  if (subtype == kAnnulus3 && count >= 3 && CircleFrom3Points(pts[0], pts[1], pts[2], d.centre, d.radius))
    return d.radius;
  return std::nullopt;
}

std::optional<double> Circle::GetSecondRingRadius() const {
  Disc d;
  if (subtype == kAnnulus && count == 3) return Dist(pts[0], pts[2]);
  if (subtype == kAnnulus3 && count >= 4 && CircleFrom3Points(pts[0], pts[1], pts[2], d.centre, d.radius))
    return Dist(d.centre, pts[3]);
  return std::nullopt;
}

// r1 and r2 keep the order in which the rings were placed. Callers that need an inner and an outer
// radius sort them with min and max.
bool Circle::GetAnnulusCentre(DPoint& centre, double& r1, double& r2) const {
  if (subtype == kAnnulus3 && count < 4) return false;
  const auto c = GetAnnulusCentrePoint();
  const auto a = GetFirstRingRadius();
  const auto b = GetSecondRingRadius();
  if (!c || !a || !b) return false;
  centre = *c;
  r1 = *a;
  r2 = *b;
  return true;
}

// Finds the arc from pts[0] to pts[2] that passes through pts[1]. It is described by growing
// angle, so start may belong to either end point and start may be larger than end when the arc
// crosses the +-pi seam of atan2.
std::optional<Circle::ArcSpan> Circle::GetArc() const {
  if (subtype != kCircleArc) return std::nullopt;
  const auto disc = GetFirstCircle();
  if (!disc) return std::nullopt;
  const DPoint c = disc->centre;
  auto angle = [&c](const IPoint& p) { return std::atan2(p.y - c.y, p.x - c.x); };
  const double a0 = angle(pts[0]), a1 = angle(pts[1]), a2 = angle(pts[2]);
  const double lo = std::min(a0, a2), hi = std::max(a0, a2);
  ArcSpan arc;
  arc.disc = *disc;
  // If the middle point's angle lies between the two ends, the arc is the direct span; otherwise
  // it goes round the other way. With ends at 0 and pi/2 and the middle at pi, start is pi/2, end
  // is 0 and the sweep is 2pi - pi/2 = 3pi/2.
  const bool between = a1 > lo && a1 < hi;
  arc.start = between ? lo : hi;
  arc.end = between ? hi : lo;
  arc.sweep = between ? hi - lo : 2 * kPi - (hi - lo);
  // Exact comparison works here because start is a plain copy of a0 or a2.
  const bool startAtP0 = arc.start == a0;
  arc.startPoint = startAtP0 ? pts[0] : pts[2];
  arc.endPoint = startAtP0 ? pts[2] : pts[0];
  return arc;
}

// Not the same as having every point. An annulus passes with its first ring and a three-point pair
// with its first circle, whereas kTwoCircle1 needs both circles; getters for second values must
// therefore still cope with a missing one.
bool Circle::IsComplete() const {
  switch (subtype) {
    case kCircle3: case kTwoCircle3: case kCircleHollowness: case kAnnulus3: return count >= 3;
    case kAnnulus: return count >= 2;
    case kTwoCircle1: return count >= 4;
    default: return true;
  }
}

// ---- values

bool Circle::Radii(double& r1, double& r2, bool& hasSecond) const {
  // The common source of radii, in pixels. r2 is written only when hasSecond becomes true, so
  // callers must test that flag before using it.
  hasSecond = false;
  if (IsAnnulus(subtype)) {
    const auto a = GetFirstRingRadius();
    if (!a) return false;
    r1 = *a;
    if (const auto b = GetSecondRingRadius()) {
      r2 = *b;
      hasSecond = true;
    }
    return true;
  }
  if (IsTwoCircles(subtype)) {
    const auto a = GetTwoCircleFirst();
    if (!a) return false;
    r1 = a->radius;
    if (const auto b = GetTwoCircleSecond()) {
      r2 = b->radius;
      hasSecond = true;
    }
    return true;
  }
  const auto d = GetFirstCircle();
  if (!d) return false;
  r1 = d->radius;
  return true;
}

bool Circle::GetArea(double& out) const {
  if (subtype == kCircleArc) return false;
  double r1 = 0, r2 = 0;
  bool second = false;
  if (!Radii(r1, r2, second)) return false;
  const double u = PixelsPerUnit();
  // A filled annulus reports the ring between its circles, with fabs because either radius may be
  // the larger. Radii 5 and 3 at 2 pixels per unit give pi * 16 / 4 = 4pi. Areas divide by the
  // scale twice, lengths once.
  if (IsAnnulus(subtype) && bBrush && second) {
    out = kPi * std::fabs(r1 * r1 - r2 * r2) / (u * u);
  } else {
    out = kPi * r1 * r1 / (u * u);
  }
  return true;
}

bool Circle::GetAreaPair(double& a, double& b) const {
  if (!IsAnnulus(subtype) && !IsTwoCircles(subtype)) return false;
  // A filled annulus has one area, the ring that GetArea returns, so it offers no pair.
  if (IsAnnulus(subtype) && bBrush) return false;
  double r1 = 0, r2 = 0;
  bool second = false;
  if (!Radii(r1, r2, second) || !second) return false;
  const double u = PixelsPerUnit();
  a = kPi * r1 * r1 / (u * u);
  b = kPi * r2 * r2 / (u * u);
  return true;
}

bool Circle::GetLength(double& out) const {
  const double u = PixelsPerUnit();
  if (subtype == kCircleArc) {
    const auto arc = GetArc();
    if (!arc) return false;
    // Radius times sweep in radians: 10 pixels over pi/2 at 2 pixels per unit is about 7.85 units.
    // For the closed shapes below, the result is the circumference of the first circle.
    out = arc->disc.radius * arc->sweep / u;
    return true;
  }
  double r1 = 0, r2 = 0;
  bool second = false;
  if (!Radii(r1, r2, second)) return false;
  out = 2 * kPi * r1 / u;
  return true;
}

bool Circle::GetSecondLength(double& out) const {
  if (!IsAnnulus(subtype) && !IsTwoCircles(subtype)) return false;
  double r1 = 0, r2 = 0;
  bool second = false;
  if (!Radii(r1, r2, second) || !second) return false;
  out = 2 * kPi * r2 / PixelsPerUnit();
  return true;
}

// Shapes with two circles give the radius of the first one here; GetRadiusPair returns both.
bool Circle::GetRadius(double& out) const {
  double r1 = 0, r2 = 0;
  bool second = false;
  if (!Radii(r1, r2, second)) return false;
  out = r1 / PixelsPerUnit();
  return true;
}

bool Circle::GetRadiusPair(double& a, double& b) const {
  if (!IsAnnulus(subtype) && !IsTwoCircles(subtype)) return false;
  double r1 = 0, r2 = 0;
  bool second = false;
  if (!Radii(r1, r2, second) || !second) return false;
  const double u = PixelsPerUnit();
  a = r1 / u;
  b = r2 / u;
  return true;
}

bool Circle::GetCenter(DPoint& out) const {
  std::optional<DPoint> c;
  if (IsAnnulus(subtype)) {
    c = GetAnnulusCentrePoint();
  } else if (!IsTwoCircles(subtype)) {
    // Pairs of circles are left to GetCenterPair, so for them c stays empty and the call fails.
    if (const auto d = GetFirstCircle()) c = d->centre;
  }
  if (!c) return false;
  const double u = PixelsPerUnit();
  out = {c->x / u, c->y / u};
  return true;
}

bool Circle::GetCenterPair(DPoint& a, DPoint& b) const {
  if (!IsTwoCircles(subtype)) return false;
  const auto first = GetTwoCircleFirst();
  const auto second = GetTwoCircleSecond();
  if (!first || !second) return false;
  const double u = PixelsPerUnit();
  a = {first->centre.x / u, first->centre.y / u};
  b = {second->centre.x / u, second->centre.y / u};
  return true;
}

bool Circle::GetDistance(double& out) const {
  if (subtype != kTwoCircle1 && subtype != kTwoCircle3) return false;
  const auto first = GetTwoCircleFirst();
  const auto second = GetTwoCircleSecond();
  if (!first || !second) return false;
  const double u = PixelsPerUnit();
  // Centres at (0,0) and (30,40) with 10 pixels per unit lie 5 units apart.
  const double dx = (second->centre.x - first->centre.x) / u, dy = (second->centre.y - first->centre.y) / u;
  out = std::sqrt(dx * dx + dy * dy);
  return true;
}

// For an arc this is the end where the growing angle begins, which may be pts[2] rather than
// pts[0]; for two circles it is the first centre. GetEndPoint must use the same order so that the
// two stay a matching pair.
bool Circle::GetStartPoint(DPoint& out) const {
  const double u = PixelsPerUnit();
  if (subtype == kCircleArc) {
    const auto arc = GetArc();
    if (!arc) return false;
    out = {arc->startPoint.x / u, arc->startPoint.y / u};
    return true;
  }
  if (subtype != kTwoCircle1 && subtype != kTwoCircle3) return false;
  const auto first = GetTwoCircleFirst();
  if (!first) return false;
  out = {first->centre.x / u, first->centre.y / u};
  return true;
}

bool Circle::GetEndPoint(DPoint& out) const {
  const double u = PixelsPerUnit();
  if (subtype == kCircleArc) {
    const auto arc = GetArc();
    if (!arc) return false;
    out = {arc->endPoint.x / u, arc->endPoint.y / u};
    return true;
  }
  if (subtype != kTwoCircle1 && subtype != kTwoCircle3) return false;
  const auto second = GetTwoCircleSecond();
  if (!second) return false;
  out = {second->centre.x / u, second->centre.y / u};
  return true;
}

// Radians in both cases: the sweep of an arc, up to a full turn, or the slope of the line of
// centres, below pi.
bool Circle::GetAngle(double& out) const {
  if (subtype == kCircleArc) {
    const auto arc = GetArc();
    if (!arc) return false;
    out = arc->sweep;
    return true;
  }
  if (subtype != kTwoCircle1 && subtype != kTwoCircle3) return false;
  Disc a, b;
  if (!GetBothCircles(a, b)) return false;
  out = LineOfCentres(a.centre, b.centre);
  return true;
}

void Circle::GetShapeInfo(ShapeInfo& shape) const {
  // Set before any test, so an early return leaves a code of -1 and zero counts instead of data
  // from an earlier object.
  shape.code = -1;
  shape.pointCount = 0;
  shape.valueCount = 0;
  auto name = [&] { FormatName(shape.name); };
  if (IsPlainCircle(subtype)) {
    const auto d = GetFirstCircle();
    if (!d) return;
    shape.code = 10;
    // Shape values are in pixels, unlike those of the getters above.
    shape.values = {d->centre.x, d->centre.y, d->radius};
    shape.valueCount = 3;
    return name();
  }
  if (subtype == kCircleArc) {
    // Only the count is tested, so three points in a line still give an arc shape here, while a
    // three-point circle needs a successful fit.
    if (count != 3) return;
    shape.code = 11;
    shape.pointCount = 3;
    for (std::size_t i = 0; i < 3; ++i) shape.points[i] = pts[i];
    return name();
  }
  if (IsAnnulus(subtype)) {
    DPoint c;
    double r1 = 0, r2 = 0;
    if (!GetAnnulusCentre(c, r1, r2)) return;
    shape.code = 12;
    shape.pointCount = 1;
    shape.points[0] = {SaturateDouble(c.x), SaturateDouble(c.y)};
    shape.values = {r2, 0, 0};
    shape.valueCount = 1;
    return name();
  }
  Disc a, b;
  if (!GetBothCircles(a, b)) return;
  shape.code = subtype == kCircleHollowness ? 21 : 13;
  shape.pointCount = 2;
  shape.points[0] = {SaturateDouble(a.centre.x), SaturateDouble(a.centre.y)};
  shape.points[1] = {SaturateDouble(b.centre.x), SaturateDouble(b.centre.y)};
  shape.values = {b.radius, 0, 0};
  shape.valueCount = 1;
  name();
}

bool Circle::PushLua(LuaTable& table) const {
  const double u = PixelsPerUnit();
  // Goes through DefinedPoint, so a script sees the four points of kTwoCircle1 without the unused
  // slot. The points stay in whole pixels while the radii are in units.
  auto pointList = [this](std::int32_t n) {
    std::vector<IPoint> list;
    for (std::int32_t k = 0; k < n; ++k) list.push_back(DefinedPoint(k));
    return LuaPointList(list);
  };
  if (IsPlainCircle(subtype) || subtype == kCircleArc) {
    const auto d = GetFirstCircle();
    // In each branch the geometry is checked before the base class adds its entries, so an object
    // without a usable shape puts nothing into the table.
    if (!d) return false;
    if (!Mobj::PushLua(table)) return false;
    const bool arc = subtype == kCircleArc;
    table.Set("type", std::string(arc ? "arc" : "circle"))
        .Set("pt", pointList(subtype == kCircleCentre || subtype == kCircleDiameter ? 2 : 3))
        .Set("radius", d->radius / u)
        .Set("center", LuaPair(d->centre.x / u, d->centre.y / u));
    AddLuaValueEntries(*this, table, arc ? kLuaLength : kLuaLength | kLuaArea);
    return true;
  }
  if (IsAnnulus(subtype)) {
    DPoint c;
    double r1 = 0, r2 = 0;
    if (subtype == kAnnulus ? count != 3 : count < 4) return false;
    if (!GetAnnulusCentre(c, r1, r2)) return false;
    if (!Mobj::PushLua(table)) return false;
    // The centre stays in pixels, as scripts written for it expect.
    table.Set("type", std::string("annulus"))
        .Set("pt", pointList(subtype == kAnnulus ? 3 : 4))
        .Set("center", LuaPair(c.x, c.y))
        .Set("radius", LuaPair(r1 / u, r2 / u));
    AddLuaValueEntries(*this, table, kLuaArea | kLuaLengthPair);
    return true;
  }
  Disc a, b;
  if (!GetBothCircles(a, b)) return false;
  if (!Mobj::PushLua(table)) return false;
  const bool hollow = subtype == kCircleHollowness;
  table.Set("type", std::string(hollow ? "circlehollowness" : "twocircle"))
      .Set("pt", pointList(subtype == kTwoCircle1 ? 4 : 6))
      .Set("radius", LuaPair(a.radius / u, b.radius / u))
      .Set("center", LuaPair(LuaPair(a.centre.x / u, a.centre.y / u), LuaPair(b.centre.x / u, b.centre.y / u)));
  // A pair offers either hollowness or distance, matching GetDistance, which refuses the
  // hollowness subtype.
  AddLuaValueEntries(*this, table, kLuaAreaPair | kLuaLengthPair | (hollow ? kLuaHollowness : kLuaDistance));
  return true;
}

bool Circle::GetMeanIntensity(IntensityStats& out) {
  if (IsPlainCircle(subtype)) {
    const auto d = GetFirstCircle();
    if (!d) return false;
    return ScanDisc(IntensityImage(), d->centre, d->radius, out);
  }
  if (IsAnnulus(subtype)) {
    DPoint c;
    double r1 = 0, r2 = 0;
    if (subtype == kAnnulus && count != 3) return false;
    if (!GetAnnulusCentre(c, r1, r2)) return false;
    // The rings may have been placed in either order, so the radii are sorted before the scan.
    return ScanRing(IntensityImage(), c, std::min(r1, r2), std::max(r1, r2), out);
  }
  return false;
}

// ---- creation

void Circle::Changed(std::uint32_t flags) {
  RequestRedraw();
  NotifyChanged((flags & (kEditCreatePoint | kEditKeyboardNudge)) == 0, true);
}

namespace {

// The following point a press or move places at `count`, its snap, and whether a press
// there completes the object. Snaps: 0 none, 1 axis to p0, 2 perpendicular (p0, p1),
// 3 axis to p3, 4 perpendicular (p3, p4), 5 perpendicular or the line snap (annulus).
struct Step {
  bool valid = false;
  std::int32_t point = 0;  // index into pts
  std::int32_t snap = 0;
  bool completes = false;
  bool stores = true;
};

// Keyed by the count that includes the pending point, so for count 3 of kCircle3 the entry
// describes pts[2]. An unknown combination returns an invalid step, which both TrackCreate and
// AddPoint treat as nothing to do.
Step StepAt(std::int32_t subtype, std::int32_t count) {
  switch (subtype) {
    case kCircle3:
    case kCircleArc:
      if (count == 2) return {true, 1, 1, false};
      if (count == 3) return {true, 2, 2, true};
      break;
    case kAnnulus:
      if (count == 2) return {true, 1, 1, false};
      if (count == 3) return {true, 2, 5, true};
      break;
    case kAnnulus3:
      if (count == 2) return {true, 1, 1, false};
      if (count == 3) return {true, 2, 2, false};
      // The press that ends this annulus stores nothing: the last ring point stays where tracking
      // left it.
      if (count == 4) return {true, 3, 0, true, false};
      break;
    case kTwoCircle1:
      if (count == 2) return {true, 1, 1, false};
      // Slot 2 is skipped, so the third press sets the centre of the second circle in pts[3], free
      // of any snap.
      if (count == 3) return {true, 3, 0, false};
      if (count == 4) return {true, 4, 3, true};
      break;
    case kTwoCircle3:
    case kCircleHollowness:
      if (count >= 2 && count <= 6) {
        // Slot count - 1 is the pending one. Counts 2 and 3 snap against the first circle's
        // points, 4 starts the second circle freely, and 5 and 6 repeat the pattern against pts[3]
        // and pts[4].
        static constexpr std::int32_t kSnaps[7] = {0, 0, 1, 2, 0, 3, 4};
        return {true, count - 1, kSnaps[count], count == 6};
      }
      break;
    default: break;
  }
  return {};
}

}  // namespace

namespace {
IPoint Snapped(const std::array<IPoint, 6>& pts, const Step& step, const IPoint& p, std::uint32_t flags) {
  const bool shift = flags & 0x4, ctrl = flags & 0x8;
  switch (step.snap) {
    case 1: return AxisSnap(p, pts[0], flags, false);
    case 3: return AxisSnap(p, pts[3], flags, false);
    case 2: return shift ? SnapToArmPerpendicular(pts[0], pts[1], p) : p;
    case 4: return shift ? SnapToArmPerpendicular(pts[3], pts[4], p) : p;
    case 5:
      if (shift) return SnapToArmPerpendicular(pts[0], pts[1], p);
      return ctrl ? SnapToArmLine(pts[0], pts[1], p) : p;
    default: return p;
  }
}
}  // namespace

void Circle::TrackCreate(const IPoint& p, std::uint32_t flags) {
  if (subtype == kCircleCentre || subtype == kCircleDiameter) {
    const IPoint q = AxisSnap(p, pts[0], flags, true);
    // An unmoved point is ignored to save redraws, except with the create flag, so that the first
    // placement is still announced.
    if (q == pts[1] && !(flags & kEditCreatePoint)) return;
    pts[1] = q;
    Changed(flags);
    return;
  }
  const Step step = StepAt(subtype, count);
  if (!step.valid) return;
  IPoint& target = pts[static_cast<std::size_t>(step.point)];
  // The snap is worked out from the points fixed before this one, and only then is the pending
  // point overwritten.
  const IPoint q = Snapped(pts, step, p, flags);
  if (q == target) return;
  target = q;
  Changed(flags);
}

// True means that another point must follow. For kCircle3 the press at count 2 fixes pts[1],
// starts pts[2] on it and raises count to 3; the next press fixes pts[2] and returns false, with
// count left at 3 because it already included that point.
bool Circle::AddPoint(const IPoint& p, std::uint32_t flags) {
  if (subtype == kCircleCentre || subtype == kCircleDiameter) return false;
  const Step step = StepAt(subtype, count);
  if (!step.valid) return false;
  if (step.stores) pts[static_cast<std::size_t>(step.point)] = Snapped(pts, step, p, flags);
  if (step.completes) return false;
  const Step next = StepAt(subtype, count + 1);
  if (!next.valid) return false;
  // The new pending point starts on the one just placed; otherwise the shape would jump to
  // whatever the slot held until the pointer moved.
  pts[static_cast<std::size_t>(next.point)] = pts[static_cast<std::size_t>(step.point)];
  ++count;
  return true;
}

// ---- handles

std::int32_t Circle::GetHandleCount() const {
  switch (subtype) {
    case kCircleCentre: return 2;
    case kCircleDiameter: return 3;
    case kCircle3: return GetFirstCircle() ? 4 : count;
    case kCircleArc: case kAnnulus: return count;
    case kAnnulus3: {
      DPoint c;
      double r = 0;
      // The extra handle is the fitted centre, present only while the three points define a
      // circle.
      return count + (count >= 3 && CircleFrom3Points(pts[0], pts[1], pts[2], c, r) ? 1 : 0);
    }
    case kTwoCircle1: return std::min(count, 4);
    default: {
      // Each circle brings up to three points plus a centre handle when it can be fitted, so a
      // full pair has 8 handles. If the first circle's points lie in a line it has only 3, and the
      // second circle's handles start at 4.
      const std::int32_t first = GetTwoCircleFirst() ? 4 : std::min(count, 3);
      const std::int32_t second = GetTwoCircleSecond() ? 4 : std::max(count - 3, 0);
      return first + second;
    }
  }
}

// Handles count from 1. This numbering is shared with GetHandleCount, CentreHandleRole and
// MoveHandle, and a change in one must be made in all of them.
bool Circle::GetHandlePos(std::int32_t h, DPoint& out) const {
  if (h < 1 || h > GetHandleCount()) return false;
  auto point = [&out](const IPoint& p) {
    out = D(p);
    return true;
  };
  auto centre = [&out](const std::optional<DPoint>& c) {
    if (!c) return false;
    out = *c;
    return true;
  };
  auto discCentre = [](const std::optional<Disc>& d) { return d ? std::optional<DPoint>(d->centre) : std::nullopt; };
  switch (subtype) {
    case kCircleCentre: return point(pts[static_cast<std::size_t>(h - 1)]);
    case kCircleDiameter: return h == 3 ? centre(discCentre(GetFirstCircle())) : point(pts[static_cast<std::size_t>(h - 1)]);
    case kCircle3: return h == 4 ? centre(discCentre(GetFirstCircle())) : point(pts[static_cast<std::size_t>(h - 1)]);
    case kCircleArc: case kAnnulus: return point(pts[static_cast<std::size_t>(h - 1)]);
    case kAnnulus3: return h == 5 ? centre(GetAnnulusCentrePoint()) : point(pts[static_cast<std::size_t>(h - 1)]);
    case kTwoCircle1: return point(DefinedPoint(h - 1));
    default: {
      const bool firstDefined = GetTwoCircleFirst().has_value();
      const std::int32_t firstCount = firstDefined ? 4 : std::min(count, 3);
      if (h <= firstCount) return h == 4 ? centre(discCentre(GetTwoCircleFirst())) : point(pts[static_cast<std::size_t>(h - 1)]);
      const std::int32_t k = h - firstCount;  // 1..4 within the second circle
      // The second circle's points begin in slot 3: with 4 handles for the first circle, handle 6
      // gives k = 2 and so pts[4].
      return k == 4 ? centre(discCentre(GetTwoCircleSecond())) : point(pts[static_cast<std::size_t>(2 + k)]);
    }
  }
}

namespace {
// Which handle is a centre handle, and of which circle: 0 none, 1 the whole object, 2 the
// first circle, 3 the second.
std::int32_t CentreHandleRole(const Circle& c, std::int32_t h) {
  switch (c.subtype) {
    case kCircleCentre: return h == 1 ? 1 : 0;
    case kCircleDiameter: return h == 3 ? 1 : 0;
    case kCircle3: return h == 4 && c.GetFirstCircle() ? 1 : 0;
    case kAnnulus: return h == 1 ? 1 : 0;
    case kAnnulus3: return h == 5 && c.GetHandleCount() == 5 ? 1 : 0;
    case kTwoCircle1: return h == 1 ? 2 : h == 3 ? 3 : 0;
    case kTwoCircle3:
    case kCircleHollowness: {
      const bool first = c.GetTwoCircleFirst().has_value();
      if (first && h == 4) return 2;
      // The second centre is handle 8 after a fitted first circle and handle 7 after an unfitted
      // one, which has no centre handle of its own.
      if (c.GetTwoCircleSecond() && h == (first ? 8 : 7)) return 3;
      return 0;
    }
    default: return 0;
  }
}
}  // namespace

std::int32_t Circle::GetHandleCursor(std::int32_t h) const {
  return CentreHandleRole(*this, h) != 0 ? kMoveCursorSlot : kPointCursorSlot;
}

bool Circle::MoveHandle(std::int32_t h, const IPoint& p, std::uint32_t flags) {
  if (h < 1 || h > GetHandleCount()) return false;
  // A centre handle shifts a whole circle or object and keeps its radius. The result is true even
  // if clamping leaves nothing of the move.
  if (const std::int32_t role = CentreHandleRole(*this, h)) {
    DPoint c;
    if (!GetHandlePos(h, c)) return false;
    // Rounded to the nearest pixel: truncating x + 0.5 would leave the centre one pixel
    // short of the pointer whenever it is dragged left or up.
    const IPoint delta{SaturateDouble(std::floor(p.x - c.x + 0.5)), SaturateDouble(std::floor(p.y - c.y + 0.5))};
    if (role == 1) Offset(delta, flags);
    if (role == 2) MoveFirstCircle(delta, flags);
    if (role == 3) MoveSecondCircle(delta, flags);
    return true;
  }
  IPoint at = p;
  // Any other handle is held inside the image, so a defining point can't be dragged out of it,
  // though the circle itself may reach beyond.
  if (const MeasurementSet* set = Set()) {
    const IRect b = set->ImageBounds().Normalized();
    at.x = std::clamp(at.x, b.left, std::max(b.left, b.right));
    at.y = std::clamp(at.y, b.top, std::max(b.top, b.bottom));
  }
  IPoint* target = nullptr;
  switch (subtype) {
    case kTwoCircle1: target = &DefinedPoint(h - 1); break;
    case kTwoCircle3:
    case kCircleHollowness: {
      const std::int32_t firstCount = GetTwoCircleFirst() ? 4 : std::min(count, 3);
      // The same slot arithmetic as in GetHandlePos; centre handles have already been dealt with,
      // so h names a real point here.
      target = h <= firstCount ? &pts[static_cast<std::size_t>(h - 1)] : &pts[static_cast<std::size_t>(2 + h - firstCount)];
      break;
    }
    default: target = &pts[static_cast<std::size_t>(h - 1)]; break;
  }
  if (*target == at) return false;
  *target = at;
  Changed(flags);
  return true;
}

// ---- hit testing

double Circle::HitTolerance() const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  const MeasurementSet* set = Set();
  const std::int32_t dpi = set ? set->Session().screenDpi : 96;
  // Four pixels at 96 dpi, scaled to the screen and then divided by the zoom to get image pixels:
  // at 192 dpi with n = 2 and d = 1 that is 8 * 1 / 2 = 4. A thick pen widens it to half the pen's
  // width.
  const double zoomed = n > 0 && d > 0 ? double(MulDiv(4, dpi, 96)) * d / n : 4.0;
  return std::max(zoomed, double(logpen.width / 2));
}

bool Circle::CircleHit(const Disc& d, const IPoint& p, double tol) const {
  const double dx = p.x - d.centre.x, dy = p.y - d.centre.y;
  // A filled circle is hit anywhere inside and ignores the tolerance; comparing squares avoids the
  // root.
  if (bBrush) return dx * dx + dy * dy <= d.radius * d.radius;
  return std::fabs(std::sqrt(dx * dx + dy * dy) - d.radius) < tol;
}

// Stands in for the outline while three points don't define a circle, so an unfinished or flat
// shape can still be picked up. Fewer than two points have no segment and are never hit.
bool Circle::HitPolyline(const IPoint* points, std::int32_t n, const IPoint& p) const {
  if (n <= 1) return false;
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const MeasurementSet* set = Set();
  const double tol = ImageTolerance(set ? set->Session().hitTolerance : 3.2, num, den);
  for (std::int32_t i = 1; i < n; ++i)
    if (PointNearSegment(points[i - 1], points[i], p, logpen.width, tol)) return true;
  return false;
}

// Takes fractional points because fitted centres seldom fall on whole pixels.
bool Circle::HitCentreLine(const DPoint& c1, const DPoint& c2, const IPoint& p) const {
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const MeasurementSet* set = Set();
  return PointNearSegmentD(c1, c2, p, logpen.width, ImageTolerance(set ? set->Session().hitTolerance : 3.2, num, den));
}

bool Circle::HitTest(const IPoint& p) const {
  if (const MeasurementSet* set = Set()) {
    const IRect b = set->ImageBounds().Normalized();
    if (p.x < b.left || p.x > b.right || p.y < b.top || p.y > b.bottom) return false;
  }
  const double tol = HitTolerance();
  switch (subtype) {
    case kCircleCentre:
    case kCircleDiameter:
    case kCircle3: {
      if (const auto d = GetFirstCircle()) return CircleHit(*d, p, tol);
      return subtype == kCircle3 && HitPolyline(pts.data(), std::min(count, 3), p);
    }
    case kCircleArc: {
      const auto arc = GetArc();
      if (!arc) return HitPolyline(pts.data(), std::min(count, 3), p);
      const DPoint c = arc->disc.centre;
      // The distance from the full circle is tested first, then the angle decides whether the spot
      // belongs to the arc.
      if (!(std::fabs(std::hypot(p.x - c.x, p.y - c.y) - arc->disc.radius) < tol)) return false;
      const double a = std::atan2(p.y - c.y, p.x - c.x);
      // An arc across +-pi starts at the larger angle.
      return arc->start <= arc->end ? a >= arc->start && a <= arc->end : a >= arc->start || a <= arc->end;
    }
    case kAnnulus:
    case kAnnulus3: {
      DPoint c;
      double r1 = 0, r2 = 0;
      bool both = GetAnnulusCentre(c, r1, r2);
      // With only the first ring in place, or just the centre, the object is still hit near what
      // exists; a missing radius counts as 0, a spot at the centre.
      if (!both) {
        const auto centre = GetAnnulusCentrePoint();
        const auto first = GetFirstRingRadius();
        if (!centre) return false;
        if (subtype == kAnnulus3 && !first) return false;
        c = *centre;
        r1 = first.value_or(0);
      }
      const double d = std::hypot(p.x - c.x, p.y - c.y);
      if (!both) return std::fabs(d - r1) < tol;
      // The hole of a filled ring is not part of the object, so both radii bound the hit.
      if (bBrush) return std::min(r1, r2) <= d && d <= std::max(r1, r2);
      return std::fabs(d - r2) < tol || std::fabs(d - r1) < tol;
    }
    case kTwoCircle1: {
      const auto a = GetTwoCircleFirst();
      const auto b = GetTwoCircleSecond();
      if (a && CircleHit(*a, p, tol)) return true;
      if (b && CircleHit(*b, p, tol)) return true;
      if (a && b) {
        const IPoint line[2] = {pts[0], pts[3]};
        return HitPolyline(line, 2, p);
      }
      return false;
    }
    default: {
      const auto a = GetTwoCircleFirst();
      const auto b = GetTwoCircleSecond();
      if (a ? CircleHit(*a, p, tol) : HitPolyline(pts.data(), std::min(count, 3), p)) return true;
      if (b ? CircleHit(*b, p, tol) : HitPolyline(pts.data() + 3, std::max(count - 3, 0), p)) return true;
      // The joining line exists only when both circles do.
      return a && b && HitCentreLine(a->centre, b->centre, p);
    }
  }
}

// Returns the part number MovePart accepts: 0 for the first circle, 1 for the second. The line
// between the centres belongs to neither and gives -1. Where the circles overlap, the first one
// wins.
std::int32_t Circle::HitPart(const IPoint& p) const {
  const double tol = HitTolerance();
  if (subtype == kTwoCircle1) {
    const auto a = GetTwoCircleFirst();
    const auto b = GetTwoCircleSecond();
    if (a && CircleHit(*a, p, tol)) return 0;
    if (b && CircleHit(*b, p, tol)) return 1;
    return -1;
  }
  if (subtype != kTwoCircle3 && subtype != kCircleHollowness) return -1;
  const auto a = GetTwoCircleFirst();
  const auto b = GetTwoCircleSecond();
  if (a ? CircleHit(*a, p, tol) : HitPolyline(pts.data(), std::min(count, 3), p)) return 0;
  if (b ? CircleHit(*b, p, tol) : HitPolyline(pts.data() + 3, std::max(count - 3, 0), p)) return 1;
  return -1;
}

// Tests the defining points and not the outline, so a circle may bulge out of the rectangle and
// still count as inside. In the pairs, a circle whose points are not all present is left out of
// the test.
bool Circle::IsInRect(const IRect& outer) const {
  const IRect r = outer.Normalized();
  auto in = [&r](const IPoint& p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; };
  auto all = [&](std::int32_t from, std::int32_t n) {
    for (std::int32_t i = from; i < from + n; ++i)
      if (!in(pts[static_cast<std::size_t>(i)])) return false;
    return true;
  };
  switch (subtype) {
    case kCircleCentre: case kCircleDiameter: return all(0, 2);
    case kTwoCircle1: return (count < 2 || all(0, 2)) && (count < 4 || all(3, 2));
    case kTwoCircle3: case kCircleHollowness: return (count < 3 || all(0, 3)) && (count != 6 || all(3, 3));
    case kAnnulus3: return all(0, std::min(count, 3)) && (count < 4 || in(pts[3]));
    default: return all(0, std::clamp(count, 0, 6));
  }
}

// ---- moving

std::vector<IPoint*> Circle::ClampPoints() {
  std::vector<IPoint*> out;
  auto add = [&](std::int32_t i) { out.push_back(&pts[static_cast<std::size_t>(i)]); };
  switch (subtype) {
    case kCircleCentre: case kCircleDiameter: add(0); add(1); break;
    case kTwoCircle1:
      for (std::int32_t k = 0; k < std::min(count, 4); ++k) out.push_back(&DefinedPoint(k));
      break;
    case kAnnulus3:
      if (count >= 4) {
        for (std::int32_t i = 0; i < 4; ++i) add(i);
        break;
      }
      [[fallthrough]];
    default:
      for (std::int32_t i = 0; i < std::clamp(count, 0, 6); ++i) add(i);
      break;
  }
  return out;
}

std::vector<const IPoint*> Circle::ClampPoints() const {
  std::vector<const IPoint*> out;
  for (IPoint* p : const_cast<Circle*>(this)->ClampPoints()) out.push_back(p);
  return out;
}

namespace {
// Outside test over `all`, clamp over `moved`; true when the delta still moves.
bool ClampDelta(IPoint& delta, const IRect& bounds, const std::vector<const IPoint*>& all,
                const std::vector<const IPoint*>& moved) {
  const IRect b = bounds.Normalized();
  // If a point already lies outside the image, the delta passes unchanged, so such an object can
  // still be dragged back in.
  for (const IPoint* p : all)
    if (p->x < b.left || p->x > b.right || p->y < b.top || p->y > b.bottom) return true;
  if (moved.empty()) return delta != IPoint{};
  // The range of deltas that keeps every moved point inside, in 64 bits so the differences can't
  // overflow. With bounds 0 to 100 and points at x = 20 and 90, the range is -20 to 10, and a
  // delta of 25 becomes 10.
  std::int64_t loX = INT64_MIN, hiX = INT64_MAX, loY = INT64_MIN, hiY = INT64_MAX;
  for (const IPoint* p : moved) {
    loX = std::max<std::int64_t>(loX, std::int64_t{b.left} - p->x);
    hiX = std::min<std::int64_t>(hiX, std::int64_t{b.right} - p->x);
    loY = std::max<std::int64_t>(loY, std::int64_t{b.top} - p->y);
    hiY = std::min<std::int64_t>(hiY, std::int64_t{b.bottom} - p->y);
  }
  // The lower bound first, as the upper one then wins for a point set wider than the image.
  delta.x = Saturate(std::min<std::int64_t>(std::max<std::int64_t>(delta.x, loX), hiX));
  delta.y = Saturate(std::min<std::int64_t>(std::max<std::int64_t>(delta.y, loY), hiY));
  return delta != IPoint{};
}
}  // namespace

bool Circle::ClampOffset(IPoint& delta) const {
  const MeasurementSet* set = Set();
  if (!set) return delta != IPoint{};
  const auto points = ClampPoints();
  return ClampDelta(delta, set->ImageBounds(), points, points);
}

// The outside test looks at all placed points, but only those in `moved` limit the delta, so the
// resting circle doesn't hold the other back.
bool Circle::ClampPartOffset(IPoint& delta, const std::vector<IPoint*>& moved) const {
  const MeasurementSet* set = Set();
  if (!set) return delta != IPoint{};
  std::vector<const IPoint*> all;
  for (std::int32_t k = 0; k < std::clamp(count, 0, 6); ++k) all.push_back(&DefinedPoint(k));
  const std::vector<const IPoint*> m(moved.begin(), moved.end());
  return ClampDelta(delta, set->ImageBounds(), all, m);
}

void Circle::MovePoints(const std::vector<IPoint*>& points, const IPoint& d, std::uint32_t flags) {
  // All points take the same delta, which keeps the radii; sums beyond the 32-bit range stop at
  // its limit instead of wrapping.
  for (IPoint* p : points) *p = {Saturate(std::int64_t{p->x} + d.x), Saturate(std::int64_t{p->y} + d.y)};
  Changed(flags);
}

void Circle::Offset(const IPoint& delta, std::uint32_t flags) {
  if (delta == IPoint{}) return;
  IPoint d = delta;
  // The delta is clamped as a whole before any point moves; clamping point by point would distort
  // the shape at the image edge.
  if (!ClampOffset(d)) return;
  std::vector<IPoint*> moved;
  auto add = [&](std::int32_t i) { moved.push_back(&pts[static_cast<std::size_t>(i)]); };
  switch (subtype) {
    case kCircleCentre: case kCircleDiameter: add(0); add(1); break;
    case kTwoCircle1: add(0); add(1); add(3); add(4); break;
    case kTwoCircle3: case kCircleHollowness: for (std::int32_t i = 0; i < 6; ++i) add(i); break;
    case kAnnulus3:
      for (std::int32_t i = 0; i < std::min(count, 3); ++i) add(i);
      if (count > 3) add(3);
      break;
    default: for (std::int32_t i = 0; i < std::clamp(count, 0, 6); ++i) add(i); break;
  }
  MovePoints(moved, d, flags);
}

// With forPart only the points placed so far are returned, so a half-made circle can be moved;
// without it the full set is.
std::vector<IPoint*> Circle::FirstCirclePoints(bool forPart) {
  std::vector<IPoint*> out;
  const std::int32_t n = subtype == kTwoCircle1 ? 2 : 3;
  const std::int32_t take = forPart ? std::clamp(count, 0, n) : n;
  for (std::int32_t i = 0; i < take; ++i) out.push_back(&pts[static_cast<std::size_t>(i)]);
  return out;
}

std::vector<IPoint*> Circle::SecondCirclePoints(bool forPart) {
  std::vector<IPoint*> out;
  const std::int32_t n = subtype == kTwoCircle1 ? 2 : 3;
  // Points of the first circle are taken off the count: a three-point pair with count 5 has two
  // points here, pts[3] and pts[4]. A negative remainder is clamped to none.
  const std::int32_t take = forPart ? std::clamp(count - (subtype == kTwoCircle1 ? 2 : 3), 0, n) : n;
  for (std::int32_t i = 0; i < take; ++i) out.push_back(&pts[static_cast<std::size_t>(3 + i)]);
  return out;
}

// Moves one circle of a pair and ignores any other subtype or part number. The moved points alone
// limit the delta.
void Circle::MovePart(const IPoint& delta, std::int32_t part, std::uint32_t flags) {
  if (delta == IPoint{} || !IsTwoCircles(subtype) || (part != 0 && part != 1)) return;
  const std::vector<IPoint*> moved = part == 0 ? FirstCirclePoints(true) : SecondCirclePoints(true);
  if (moved.empty()) return;
  IPoint d = delta;
  if (!ClampPartOffset(d, moved)) return;
  MovePoints(moved, d, flags);
}

// Clamps with ClampOffset, over the points of both circles, so the one that stays put also limits
// the move, unlike in MovePart. MoveSecondCircle does the same.
void Circle::MoveFirstCircle(const IPoint& delta, std::uint32_t flags) {
  if (delta == IPoint{}) return;
  IPoint d = delta;
  if (!ClampOffset(d)) return;
  MovePoints(FirstCirclePoints(false), d, flags);
}

void Circle::MoveSecondCircle(const IPoint& delta, std::uint32_t flags) {
  if (delta == IPoint{}) return;
  IPoint d = delta;
  if (!ClampOffset(d)) return;
  MovePoints(SecondCirclePoints(false), d, flags);
}

// Subtracts, as the origin moves to (dx, dy): a point at (50,40) with dx = dy = 10 becomes
// (40,30). All six slots shift, used or not, with no notification.
void Circle::Translate(std::int32_t dx, std::int32_t dy) {
  for (IPoint& p : pts) p = {Saturate(std::int64_t{p.x} - dx), Saturate(std::int64_t{p.y} - dy)};
}

bool Circle::ApplyPointEdit(std::int32_t i, const IPoint& p) {
  IPoint* target = nullptr;
  if (subtype == kCircleCentre || subtype == kCircleDiameter) {
    // i counts placed points, and these two subtypes have exactly two. The bounds matter because
    // DefinedPoint clamps its index and would otherwise quietly edit another point. The position
    // itself is not clamped to the image.
    if (i == 0 || i == 1) target = &pts[static_cast<std::size_t>(i)];
  } else if (i >= 0 && i < count && i < 6) {
    target = &DefinedPoint(i);
  }
  if (!target || *target == p) return false;
  *target = p;
  RequestRedraw();
  NotifyChanged(false, true);
  return true;
}

// ---- extra labels

bool Circle::HitTestLabel(const IPoint& v, std::int32_t& part) const {
  for (std::int32_t i = 0; i < 2; ++i) {
    const IRect& r = extraLabelRect[static_cast<std::size_t>(i)];
    // Right and bottom edges are outside. Parts 1 and 2 are the extra labels, tried before the
    // base class looks at its own.
    if (!r.IsEmpty() && v.x >= r.left && v.x < r.right && v.y >= r.top && v.y < r.bottom) {
      part = i + 1;
      return true;
    }
  }
  return Mobj::HitTestLabel(v, part);
}

void Circle::MoveLabel(const IPoint& delta, std::int32_t part) {
  if (part == 0) return Mobj::MoveLabel(delta, part);
  if (part != 1 && part != 2) return;
  const IRect& r = extraLabelRect[static_cast<std::size_t>(part - 1)];
  MeasurementSet* set = Set();
  if (r.IsEmpty() || !set) return;
  IRect bounds = set->ImageBounds();
  // The bounds are turned into view coordinates so that they can be compared with the label
  // rectangle.
  set->ImageRectToView(bounds);
  IPoint d = delta;
  if (!ClampLabelOffset(d, r, bounds)) return;
  IPoint& o = extraLabelOffset[static_cast<std::size_t>(part - 1)];
  // Only the offset changes, and no measured value depends on it, so a redraw is enough.
  o = {Saturate(std::int64_t{o.x} + d.x), Saturate(std::int64_t{o.y} + d.y)};
  RequestRedraw();
}

// ---- record

bool Circle::WriteRecord(std::uint8_t*& c, std::int32_t dx, std::int32_t dy) const {
  if (!Mobj::WriteRecord(c, dx, dy)) return false;
  PutI32(c, subtype);
  for (std::size_t i = 0; i < 3; ++i) {
    // The unsigned subtraction wraps in a defined way where a signed one could overflow.
    PutI32(c, static_cast<std::int32_t>(static_cast<std::uint32_t>(pts[i].x) - static_cast<std::uint32_t>(dx)));
    PutI32(c, static_cast<std::int32_t>(static_cast<std::uint32_t>(pts[i].y) - static_cast<std::uint32_t>(dy)));
  }
  PutI32(c, count);
  c += WritePointsRelative(c, std::span<const IPoint>(pts.data() + 3, 3), dx, dy, false);
  for (const IPoint& o : extraLabelOffset) {
    PutI32(c, o.x);
    PutI32(c, o.y);
  }
  PutU32(c, circleFlags);
  return true;
}

bool Circle::ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) {
  if (!Mobj::ReadRecord(in, size, version)) return false;
  in.I32(subtype);
  for (std::size_t i = 0; i < 3; ++i) {
    in.I32(pts[i].x);
    in.I32(pts[i].y);
  }
  in.I32(count);
  // Fields that a lower version lacks are skipped and keep the values the object was created with;
  // reading them anyway would take bytes belonging to the next data.
  if (version >= 2)
    for (std::size_t i = 3; i < 6; ++i) {
      in.I32(pts[i].x);
      in.I32(pts[i].y);
    }
  if (version >= 4)
    for (IPoint& o : extraLabelOffset) {
      in.I32(o.x);
      in.I32(o.y);
    }
  if (version >= 13) in.U32(circleFlags);
  // Tested once after all the reads, before any value read is relied on.
  if (!in.ok()) return false;
  // A damaged subtype or count must not index past the points.
  if (subtype < 0 || subtype >= kCircleSubtypeCount || count < 0 || count > 6) return false;
  return true;
}

void RegisterCircleKind(MeasureSession& session, CircleStyleSource style) {
  // The lambda holds its own copy of the style source, as it is called long after this function
  // returns.
  session.RegisterKind(KindClass::Circle, [style](std::int32_t, MeasureSession&) -> std::unique_ptr<Mobj> {
    auto c = std::make_unique<Circle>();
    // Older records keep the constructor's flags: those of the style, as a new circle gets.
    const CircleStyle s = style ? style(kCircleCentre) : InitialCircleStyle(kCircleCentre);
    if (s.diameterLine) c->circleFlags |= kCircleDiameterLine;
    if (s.centreMark) c->circleFlags |= kCircleCentreMark;
    return c;
  });
}

}  // namespace lumavist::measure
