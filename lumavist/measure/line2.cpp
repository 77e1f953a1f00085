/*
 * Builds, constrains, measures and stores one object whose nine subtypes relate straight segments
 * to each other. AddPoint handles clicks and TrackCreate handles mouse moves; both write the
 * moving point raw and then project it, so that the stored points already satisfy the parallel or
 * perpendicular relation when the value getters read them. Fixed subtypes keep pointCount points
 * reached through P, while list subtypes use anyPoints and leave pointCount at zero, which is why
 * many methods branch on IsList or subtype first. Geometry runs in image pixels, and the getters
 * divide by PixelsPerUnit at the end. ReadRecord has to consume fields in the order WriteRecord
 * puts them.
 */
#include "measure/line2.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "measure/hit_geometry.h"
#include "measure/label_items.h"
#include "measure/lua_table.h"
#include "measure/measurement_set.h"
#include "measure/object_record.h"
#include "measure/result_sheet.h"

namespace lumavist::measure {

namespace {

struct SubtypeInfo {
  std::int32_t kind;
  std::int32_t category;
};
// Indexed by subtype, so the rows must follow the order of Line2Subtype: subtype 3, PARALLEL4,
// gives kind 23 and category 14. The kinds are distinct, which lets Line2SubtypeForKind search
// backwards; category 9 occurs twice, so a category alone does not identify a subtype.
constexpr SubtypeInfo kSubtypes[kLine2SubtypeCount] = {{10, 8},  {11, 9},  {18, 9},  {23, 14}, {35, 20},
                                                       {38, 23}, {39, 25}, {40, 27}, {41, 28}};

DPoint D(const IPoint& p) { return {double(p.x), double(p.y)}; }
IPoint Rounded(const DPoint& p) { return {RoundHalfUp(p.x), RoundHalfUp(p.y)}; }

// Converting the first operand to double before subtracting keeps far-apart coordinates from
// overflowing 32-bit arithmetic.
double Length(const IPoint& a, const IPoint& b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

// The rounded foot of P on the line of slope k through Q.
IPoint ProjectOntoSlope(const IPoint& p, const IPoint& q, double k) {
  // The step in x from Q along the direction (1, k). With P (4, 0), Q (0, 0) and k = 1 it is 4 / 2
  // = 2, so the foot is (2, 2). Callers deal with upright lines beforehand, because those have no
  // finite k.
  const double t = ((p.x - q.x) + k * (p.y - q.y)) / (1 + k * k);
  return Rounded({q.x + t, q.y + t * k});
}

}  // namespace

std::int32_t RoundHalfUp(double v) { return SaturateDouble(std::trunc(v + 0.5)); }

std::int32_t Line2MeasureKind(std::int32_t subtype) {
  // An unknown subtype falls back to the kind of PARALLEL2, so this result cannot reveal a bad
  // subtype; Line2Category's -1 can, and ReadRecord relies on it.
  return subtype >= 0 && subtype < kLine2SubtypeCount ? kSubtypes[subtype].kind : 10;
}

std::int32_t Line2Category(std::int32_t subtype) {
  return subtype >= 0 && subtype < kLine2SubtypeCount ? kSubtypes[subtype].category : -1;
}

std::optional<std::int32_t> Line2SubtypeForKind(std::int32_t kind) {
  for (std::int32_t s = 0; s < kLine2SubtypeCount; ++s)
    if (kSubtypes[s].kind == kind) return s;
  return std::nullopt;
}

// Multiplies the signed offsets of R and S from the line, taken vertically, or horizontally for an
// upright line. Only the sign carries meaning, as the offsets are not perpendicular distances. For
// A (0, 0), B (2, 2), R (0, 1) and S (0, 3) it is 1 * 3 = 3, the same side; with S (3, 0) it is
// -3.
double SideProduct(const DPoint& a, const DPoint& b, const DPoint& r, const DPoint& s) {
  if (a.x == b.x) return (r.x - a.x) * (s.x - a.x);
  if (a.y == b.y) return (r.y - a.y) * (s.y - a.y);
  const double k = (b.y - a.y) / (b.x - a.x), c = a.y - k * a.x;
  return (r.y - (k * r.x + c)) * (s.y - (k * s.x + c));
}

DPoint FootOfPerpendicular(const DPoint& a, const DPoint& b, const DPoint& p) {
  if (a.x == b.x) return {a.x, p.y};
  if (a.y == b.y) return {p.x, a.y};
  // Here c is the intercept of the perpendicular through P, y = c - x / k, which is then
  // intersected with AB. For A (0, 0), B (4, 4) and P (4, 0): k = 1, c = 4, x = 4 / 2 = 2 and y =
  // 2. The two early returns keep k finite and nonzero.
  const double k = (a.y - b.y) / (a.x - b.x), c = p.x / k + p.y;
  const double x = (c - (a.y - a.x * k)) / (1 / k + k);
  return {double(RoundHalfUp(x)), double(RoundHalfUp(c - x / k))};
}

double ParallelLineDistance(const DPoint& a, const DPoint& b, const DPoint& c, const DPoint& d) {
  if (a.x == b.x || c.x == d.x) return std::fabs(c.x - a.x);
  if (a.y == b.y || c.y == d.y) return std::fabs(c.y - a.y);
  // The term a.x - a.y / k is where AB crosses y = 0, and likewise for C with the same slope. The
  // gap between the crossings times |dy| / length is the perpendicular distance. For A (0, 0), B
  // (3, 4) and C (5, 0) it is 5 * 4 / 5 = 4.
  const double dx = a.x - b.x, dy = a.y - b.y, k = dy / dx;
  return std::fabs((a.x - a.y / k - (c.x - c.y / k)) * dy) / std::sqrt(dx * dx + dy * dy);
}

// ---- construction

Line2::Line2(const Line2Defaults& d) : Mobj(8, IRect{}, d.labelColor) {
  logpen = d.pen;
  bPen = 1;
  labelMix = d.labelMix;
  // Set whatever the subtype, which is not known until ReadRecord. Records of version 2 and later
  // overwrite the switch and the pen; a version 1 record keeps these defaults.
  blogpenx = d.auxOn ? 1 : 0;
  logpenx = d.auxPen;
}

Line2::Line2(std::int32_t type, const IPoint& first, const Line2Defaults& d)
    : Mobj(8, IRect{first.x, first.y, first.x, first.y}, d.labelColor) {
  // Clamping keeps the subtype a valid index into the subtype tables.
  subtype = std::clamp(type, 0, kLine2SubtypeCount - 1);
  if (IsList()) {
    // The first point is fixed by the click and the second, equal for now, is the one TrackCreate
    // moves. The fixed subtypes below start the same way with P0 and P1.
    anyPoints = {first, first};
  } else {
    pointCount = 2;
    points[0] = points[1] = first;
  }
  // PARALLEL3 keeps the member defaults instead, so its auxiliary pen starts switched off.
  if (subtype != kLine2Parallel3) {
    blogpenx = d.auxOn ? 1 : 0;
    logpenx = d.auxPen;
  }
  logpen = d.pen;
  bPen = 1;
  labelMix = d.labelMix;
  if (subtype == kLine2ParallelAny && d.cumulative) options |= kLine2Cumulative;
  category = Line2Category(subtype);
}

// The base destructor tells the tools to forget the object.
Line2::~Line2() = default;

// The counts include a point that still follows the mouse, so an object can be complete before its
// last click. For the lists, three points mean the base and one further point.
bool Line2::IsComplete() const {
  switch (subtype) {
    case kLine2Parallel2: case kLine2ProfileDegree: case kLine2FlatnessRatio: return pointCount >= 4;
    case kLine2Parallel4: return pointCount >= 8;
    case kLine2Vertical3: return pointCount >= 3;
    case kLine2Vertical4: return pointCount >= 2;
    case kLine2Parallel3: return pointCount == 3;
    default: return ListCount() >= 3;
  }
}

void Line2::GetShapeInfo(ShapeInfo& shape) const {
  // Stays -1 for the list subtypes, for PARALLEL3 and for the others while points are lacking.
  // Only a fixed subtype with its full count gets its category as code.
  shape.code = -1;
  FormatName(shape.name);
  if (IsList()) {
    shape.pointCount = ListCount();
    shape.outer = anyPoints;
    return;
  }
  const bool four = pointCount == 4;
  std::int32_t count = 0;
  switch (subtype) {
    case kLine2Parallel2: case kLine2Vertical4: case kLine2Vertical3: case kLine2ProfileDegree:
    case kLine2FlatnessRatio:
      if (four) count = 4;
      break;
    case kLine2Parallel4:
      if (pointCount == 8) count = 8;
      break;
    default: break;
  }
  if (!count) return;
  shape.code = GetCategory();
  shape.pointCount = count;
  for (std::int32_t i = 0; i < count; ++i) shape.points[static_cast<std::size_t>(i)] = P(i);
}

// ---- constructions

IPoint Line2::KeyConstrained(const IPoint& p, const IPoint& first, std::uint32_t flags) {
  IPoint at = p;
  if (flags & kLine2KeyCtrl) at.y = first.y;
  else if (flags & kLine2KeyShift) at.x = first.x;
  return at;
}

void Line2::UpdateFoot() {
  const IPoint &a = points[0], &b = points[1], &p = points[2];
  if (a.x == b.x) {
    points[3] = {a.x, p.y};
  } else if (a.y == b.y) {
    points[3] = {p.x, a.y};
  } else {
    const double k = (double(a.y) - b.y) / (double(a.x) - b.x), c = p.x / k + p.y;
    const double x = (c - (a.y - a.x * k)) / (1 / k + k);
    // Truncated, where FootOfPerpendicular rounds: a foot at 2.7 is stored as 2 here but comes out
    // as 3 there. P3 is stored and enters GetLength, so changing this would change the measured
    // values of VERTICAL3.
    points[3] = {SaturateDouble(std::trunc(x)), SaturateDouble(std::trunc(c - x / k))};
  }
}

// P2 is the anchor and only P3 moves. The free segments of the profile degree and flatness ratio
// match neither branch and stay as placed.
void Line2::ConstrainFourthPoint() {
  if (pointCount != 4) return;
  const IPoint &a = points[0], &b = points[1], &c = points[2];
  IPoint& d = points[3];
  if (subtype == kLine2Parallel2) {
    if (a.x == b.x) d.x = c.x;
    else if (a.y == b.y) d.y = c.y;
    else d = ProjectOntoSlope(d, c, (double(b.y) - a.y) / (double(b.x) - a.x));
  } else if (subtype == kLine2Vertical4) {
    // The axes swap against the parallel case: an upright P0P1 makes P2P3 level. Otherwise the
    // slope is the negative reciprocal. With P0 (0, 0), P1 (4, 2), P2 (0, 10) and P3 dragged to
    // (4, 4), the slope is -2, t is 16 / 5 = 3.2, and (3.2, 3.6) rounds to (3, 4).
    if (a.x == b.x) d.y = c.y;
    else if (a.y == b.y) d.x = c.x;
    else d = ProjectOntoSlope(d, c, -(double(b.x) - a.x) / (double(b.y) - a.y));
  }
}

void Line2::ProjectOntoParallel(std::int32_t i) {
  // The points pair up as 0-1, 2-3, 4-5 and 6-7, and i ^ 1 gives the partner. The direction comes
  // from P0P1, or from P2P3 when P0 or P1 itself is the target, so that a segment is not aligned
  // to itself. For i = 7 the partner is P6 and the reference P0P1.
  const std::int32_t r = i < 2 ? 2 : 0, j = i ^ 1;
  const IPoint &a = P(r), &b = P(r + 1), &partner = P(j);
  IPoint& target = P(i);
  if (a.x == b.x) target.x = partner.x;
  else if (a.y == b.y) target.y = partner.y;
  else target = ProjectOntoSlope(target, partner, (double(b.y) - a.y) / (double(b.x) - a.x));
}

void Line2::RotateParallelSet(std::int32_t m) {
  const IPoint &a = P(m), &b = P(m ^ 1);
  // Visits the points of m's parity: for m = 2 these are 0, 4 and 6, with partners 1, 5 and 7.
  // Partners have the other parity and m itself is skipped, so the points read here stay unchanged
  // and the order of the loop does not matter.
  for (std::int32_t i = m & 1; i < 8; i += 2) {
    if (i == m) continue;
    const IPoint& partner = P(i ^ 1);
    if (a.x == b.x) P(i).x = partner.x;
    else if (a.y == b.y) P(i).y = partner.y;
    else P(i) = ProjectOntoSlope(P(i), partner, (double(b.y) - a.y) / (double(b.x) - a.x));
  }
}

void Line2::SnapToPartner(std::int32_t t) {
  // Any of the four points may be the target; the other segment supplies the direction. For t = 0
  // the reference is P2P3 and the partner P1.
  const std::int32_t r = t < 2 ? 2 : 0;
  const IPoint &a = points[static_cast<std::size_t>(r)], &b = points[static_cast<std::size_t>(r + 1)];
  const IPoint partner = points[static_cast<std::size_t>(t ^ 1)];
  IPoint& target = points[static_cast<std::size_t>(t)];
  const bool parallel = subtype == kLine2Parallel2;
  if (a.x == b.x) {
    if (parallel) target.x = partner.x;
    else target.y = partner.y;
  } else if (a.y == b.y) {
    if (parallel) target.y = partner.y;
    else target.x = partner.x;
  } else {
    // Upright and level references were handled above, so k is finite and nonzero and -1 / k is
    // defined.
    const double k = (double(b.y) - a.y) / (double(b.x) - a.x);
    target = ProjectOntoSlope(target, partner, parallel ? k : -1 / k);
  }
}

std::array<DPoint, 2> Line2::ParallelThroughPoint(const DPoint& p) const {
  const DPoint a = IsList() ? D(anyPoints[0]) : D(points[0]);
  const DPoint b = IsList() ? D(anyPoints[1]) : D(points[1]);
  // The base is shifted by the vector from its midpoint to P. A base (0, 0)-(4, 0) and P (10, 3)
  // give (8, 3)-(12, 3).
  const DPoint m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  return {DPoint{a.x + p.x - m.x, a.y + p.y - m.y}, DPoint{b.x + p.x - m.x, b.y + p.y - m.y}};
}

std::array<DPoint, 2> Line2::DoubledMidline(std::int32_t first) const {
  const DPoint a = D(P(first)), b = D(P(first + 1)), c = D(P(first + 2)), d = D(P(first + 3));
  // B and D on the same side of line AC mean that both edges were drawn in the same direction, so
  // A pairs with C; otherwise A pairs with D. Edges (0, 0)-(10, 0) and (0, 4)-(10, 4) give (0,
  // 4)-(20, 4), and reversing the second edge gives the same. Sums instead of means keep whole
  // numbers, so callers have to halve.
  if (SideProduct(a, c, b, d) >= 0) return {DPoint{a.x + c.x, a.y + c.y}, DPoint{b.x + d.x, b.y + d.y}};
  return {DPoint{a.x + d.x, a.y + d.y}, DPoint{b.x + c.x, b.y + c.y}};
}

std::optional<DPoint> Line2::PerpendicularFoot() const {
  if (subtype != kLine2Vertical4 || pointCount != 4) return std::nullopt;
  const DPoint a = D(points[0]), b = D(points[1]), p = D(points[2]);
  if (a.x == b.x) return DPoint{a.x, p.y};
  if (a.y == b.y) return DPoint{p.x, a.y};
  const double k = (a.y - b.y) / (a.x - b.x), c = p.x / k + p.y;
  const double x = (c - (a.y - a.x * k)) / (1 / k + k);
  // Left unrounded, unlike the result of FootOfPerpendicular and the stored foot of VERTICAL3.
  return DPoint{x, c - x / k};
}

std::optional<Line2::Dimension> Line2::DimensionGeometry() const {
  Dimension dim;
  DPoint& r = dim.r;
  if (subtype == kLine2Parallel2 && pointCount == 4) {
    dim.first = {D(points[0]), D(points[1])};
    dim.target = {D(points[2]), D(points[3])};
    r = {(dim.first[0].x + dim.first[1].x) / 2, (dim.first[0].y + dim.first[1].y) / 2};
  } else if (subtype == kLine2Parallel4 && pointCount == 8) {
    const auto first = DoubledMidline(0), second = DoubledMidline(4);
    dim.first = {DPoint{first[0].x / 2, first[0].y / 2}, DPoint{first[1].x / 2, first[1].y / 2}};
    dim.target = {DPoint{second[0].x / 2, second[0].y / 2}, DPoint{second[1].x / 2, second[1].y / 2}};
    // The mean of all four points is the middle of the midline whichever way DoubledMidline paired
    // the ends.
    r = {(double(points[0].x) + points[1].x + points[2].x + points[3].x) / 4,
         (double(points[0].y) + points[1].y + points[2].y + points[3].y) / 4};
  } else {
    return std::nullopt;
  }
  if (secondOffset.x != 0 || secondOffset.y != 0) {
    const DPoint l0 = dim.first[0], l1 = dim.first[1];
    const double dx = l1.x - l0.x, dy = l1.y - l0.y;
    // An upright or level line takes only the offset component that runs along it, so R cannot
    // leave the line.
    if (std::fabs(dx) < kVerticalEpsilon) {
      r.y += secondOffset.y;
    } else if (std::fabs(dy) < kVerticalEpsilon) {
      r.x += secondOffset.x;
    } else if (std::fabs(dx) > std::fabs(dy)) {
      // The axis with the larger extent takes the offset and the other coordinate is recomputed
      // from the line; the other offset component is ignored. On (0, 0)-(10, 5) with R (5, 2.5),
      // an x offset of 4 gives (9, 4.5). Choosing the larger extent as divisor keeps the factor at
      // 1 or below.
      r.x += secondOffset.x;
      r.y = l0.y + (r.x - l0.x) * dy / dx;
    } else {
      r.y += secondOffset.y;
      r.x = l0.x + (r.y - l0.y) * dx / dy;
    }
    dim.slid = true;
  }
  dim.f = FootOfPerpendicular(dim.target[0], dim.target[1], r);
  return dim;
}

std::optional<std::array<DPoint, 2>> Line2::DimensionSegment() const {
  const auto dim = DimensionGeometry();
  if (!dim) return std::nullopt;
  return std::array<DPoint, 2>{dim->r, dim->f};
}

std::optional<std::array<DPoint, 2>> Line2::CentredParallelSegment() const {
  if (subtype != kLine2Vertical3) return std::nullopt;
  const double x0 = points[0].x, y0 = points[0].y, x1 = points[1].x, y1 = points[1].y;
  const double x2 = points[2].x, y2 = points[2].y;
  if (std::fabs(x1 - x0) < kVerticalEpsilon) {
    // The 64-bit operand keeps the difference from overflowing. The division is between integers,
    // so a base 5 pixels high gives h = 2.
    const double h = (points[1].y - std::int64_t{points[0].y}) / 2;
    return std::array<DPoint, 2>{DPoint{x2, y2 + h}, DPoint{x2, y2 - h}};
  }
  if (points[0].y == points[1].y) {
    const double w = (points[1].x - std::int64_t{points[0].x}) / 2;
    return std::array<DPoint, 2>{DPoint{x2 + w, y2}, DPoint{x2 - w, y2}};
  }
  // Where the parallel through P2 meets the circle about P2 of half the base's length.
  const double k = (y1 - y0) / (x1 - x0), h = y2 - k * x2;
  // Substituting y = k * x + h into the circle gives m * x^2 + l * x + rest = 0, whose roots are
  // the two ends. For a base (0, 0)-(6, 8) with P2 at the origin, the ends are (3, 4) and (-3,
  // -4).
  const double l = 2 * k * h - 2 * x2 - 2 * k * y2, m = k * k + 1;
  const double disc =
      l * l - 4 * m * (x2 * x2 + h * h - 2 * h * y2 + y2 * y2 - ((y0 - y1) * (y0 - y1) + (x1 - x0) * (x1 - x0)) / 4);
  // Written as a negated comparison so that NaN is refused too; the second test stops an infinite
  // value.
  if (!(disc > 0) || !std::isfinite(disc)) return std::nullopt;
  const double e1 = (std::sqrt(disc) - l) / (2 * m), e2 = (-std::sqrt(disc) - l) / (2 * m);
  return std::array<DPoint, 2>{DPoint{e1, k * e1 + h}, DPoint{e2, k * e2 + h}};
}

Line2::PointDim Line2::PointDimension(std::int32_t i) const {
  PointDim out;
  out.q = D(anyPoints[static_cast<std::size_t>(i)]);
  out.reference = {D(anyPoints[0]), D(anyPoints[1])};
  // From the second further point on, a non-cumulative PARALLELANY measures from the parallel
  // through the previous point. GetSegmentLength makes the same choice with index = i - 2, and the
  // two must agree for the foot to match the value.
  if (subtype == kLine2ParallelAny && i > 2 && !(options & kLine2Cumulative))
    out.reference = ParallelThroughPoint(D(anyPoints[static_cast<std::size_t>(i - 1)]));
  out.f = FootOfPerpendicular(out.reference[0], out.reference[1], out.q);
  return out;
}

// ---- creation

void Line2::Changed(std::uint32_t flags) {
  RequestRedraw();
  // The first argument is true only when neither the create nor the keyboard-nudge flag is set.
  // AddPoint and DropTrackedPoint pass false directly.
  NotifyChanged((flags & (kEditCreatePoint | kEditKeyboardNudge)) == 0, true);
}

void Line2::TrackCreate(const IPoint& p, std::uint32_t flags) {
  const bool forced = (flags & kEditCreatePoint) != 0;
  if (IsList()) {
    if (anyPoints.empty()) return;
    // Shift and Control act only while the second point of the base is being placed; later points
    // follow the mouse unconstrained by keys.
    const IPoint at = anyPoints.size() == 2 ? KeyConstrained(p, anyPoints[0], flags) : p;
    // A move that changes nothing raises no redraw or notice, unless the create flag forces one.
    if (anyPoints.back() == at && !forced) return;
    anyPoints.back() = at;
    Changed(flags);
    return;
  }
  const std::int32_t n = pointCount;
  const IPoint at = n == 2 ? KeyConstrained(p, points[0], flags) : p;
  // Stays -1 when no point follows the mouse, for example in PARALLEL2 between the second and
  // third clicks, where the count is 3.
  std::int32_t tracked = -1;
  if ((subtype == kLine2Vertical3 || subtype == kLine2Parallel3) && n == 3) tracked = 2;
  else if (subtype == kLine2Parallel4) tracked = n >= 2 && n <= 8 ? n - 1 : -1;
  else if (n == 2) tracked = 1;
  else if (n == 4 && subtype != kLine2Vertical3) tracked = 3;
  if (tracked < 0) return;
  if (P(tracked) == at && !forced) return;
  P(tracked) = at;
  if (subtype == kLine2Vertical3 && n == 3) UpdateFoot();
  // An even count means the tracked point closes a segment, so it is projected; at odd counts it
  // starts a new segment and stays free.
  if (subtype == kLine2Parallel4 && (n == 4 || n == 6 || n == 8)) ProjectOntoParallel(n - 1);
  else if (n == 4) ConstrainFourthPoint();
  Changed(flags);
}

// Fixes the tracked point at the click and, where the construction goes on, starts the next one at
// the same place. The result is true while the object stays open for points, as a non-empty list
// does after each click, and false once a fixed subtype is finished or the click cannot be used.
bool Line2::AddPoint(const IPoint& p, std::uint32_t flags) {
  if (IsList()) {
    if (anyPoints.empty()) return false;
    IPoint at = p;
    if (anyPoints.size() == 2) {
      at = KeyConstrained(p, anyPoints[0], flags);
      anyPoints[1] = at;
    }
    anyPoints.push_back(at);
    RequestRedraw();
    NotifyChanged(false, true);
    return true;
  }
  const std::int32_t n = pointCount;
  const IPoint at = n == 2 ? KeyConstrained(p, points[0], flags) : p;
  if (subtype == kLine2Parallel4) {
    if (n > 7 || n < 2) return false;
    P(n - 1) = P(n) = at;
    pointCount = n + 1;
    // At a count of 5 the click has just overwritten P3 with its raw position, so P3 is projected
    // again, while P4 keeps the raw click as the start of the next segment. P5 is treated likewise
    // at 7.
    if (pointCount == 4 || pointCount == 5) ProjectOntoParallel(3);
    else if (pointCount == 6 || pointCount == 7) ProjectOntoParallel(5);
    else if (pointCount == 8) {
      P(7) = at;
      ProjectOntoParallel(7);
    }
    return true;
  }
  if (n == 2) {
    points[1] = points[2] = at;
    pointCount = 3;
    // P1 and P2 are equal here, so P3 equals P2 and GetLength reports nothing until a mouse move
    // computes a real foot.
    if (subtype == kLine2Vertical3) points[3] = points[1];
    return true;
  }
  if (n == 3) {
    points[2] = at;
    // PARALLEL3 ends with three points: the base and the point whose distance is measured.
    if (subtype == kLine2Parallel3) {
      RequestRedraw();
      NotifyChanged(false, true);
      return false;
    }
    points[3] = at;
    pointCount = 4;
    if (subtype != kLine2Vertical3) return true;
    // Must follow the assignment of the final P2, because the foot is derived from it and replaces
    // the provisional P3.
    UpdateFoot();
    RequestRedraw();
    NotifyChanged(false, true);
    return false;
  }
  if (n == 4) {
    // The raw click replaces the projected point, so the constraint has to be applied again before
    // the object is finished.
    points[3] = at;
    ConstrainFourthPoint();
  }
  return false;
}

bool Line2::DropTrackedPoint() {
  if (!IsList() || anyPoints.empty()) return false;
  anyPoints.pop_back();
  // Four points drop to three and the object lives on with one measured point. Three drop to two,
  // a bare base, and no notice goes out.
  if (anyPoints.size() < 3) return false;
  RequestRedraw();
  NotifyChanged(false, true);
  return true;
}

// ---- values

std::int32_t Line2::GetDefiningPoints(DPoint* out, std::int32_t room) const {
  const double ppu = PixelsPerUnit();
  std::vector<DPoint> pts;
  if (subtype == kLine2Parallel4) {
    if (pointCount != 8) return 0;
    for (std::int32_t first : {0, 4})
      for (const DPoint& q : DoubledMidline(first)) pts.push_back({q.x / 2, q.y / 2});
  } else if (subtype == kLine2Parallel2 || subtype == kLine2Vertical4 || subtype == kLine2Vertical3) {
    // The clamp keeps the index inside the four elements of points, whatever count a record
    // supplied.
    for (std::int32_t i = 0; i < std::clamp(pointCount, 0, 4); ++i) pts.push_back(D(points[static_cast<std::size_t>(i)]));
  }
  for (std::size_t i = 0; out && i < pts.size() && static_cast<std::int32_t>(i) < room; ++i)
    out[i] = {pts[i].x / ppu, pts[i].y / ppu};
  // Returns the full number of points even if room is smaller or out is null, so a caller can ask
  // for the count first and then compare it with what it provided.
  return static_cast<std::int32_t>(pts.size());
}

bool Line2::GetLength(double& out) const {
  switch (subtype) {
    case kLine2Parallel2: case kLine2Vertical4: case kLine2ProfileDegree: case kLine2FlatnessRatio:
      if (pointCount < 2) return false;
      out = Length(points[0], points[1]) / PixelsPerUnit();
      return true;
    case kLine2Vertical3:
      // With three points the length exists only once P3 has moved away from P2; equal points mean
      // no foot is known yet.
      if (pointCount < 3 || (pointCount == 3 && points[3] == points[2])) return false;
      out = Length(points[2], points[3]) / PixelsPerUnit();
      return true;
    case kLine2VerticalAny:
      if (ListCount() < 2) return false;
      out = Length(anyPoints[0], anyPoints[1]) / PixelsPerUnit();
      return true;
    default: return false;
  }
}

bool Line2::GetSecondLength(double& out) const {
  if (pointCount != 4) return false;
  switch (subtype) {
    case kLine2Parallel2: case kLine2Vertical4: case kLine2ProfileDegree: case kLine2FlatnessRatio:
      out = Length(points[2], points[3]) / PixelsPerUnit();
      return true;
    default: return false;
  }
}

bool Line2::GetAngle(double& out) const {
  if (subtype == kLine2ProfileDegree || subtype == kLine2FlatnessRatio) return false;
  if (IsList()) {
    if (ListCount() < 2) return false;
    out = LineInclination(anyPoints[0], anyPoints[1]);
    return true;
  }
  if (pointCount < 2) return false;
  out = LineInclination(points[0], points[1]);
  return true;
}

bool Line2::GetSecondAngle(double& out) const {
  if ((subtype != kLine2Vertical4 && subtype != kLine2Vertical3) || pointCount != 4) return false;
  out = LineInclination(points[2], points[3]);
  return true;
}

bool Line2::GetDistance(double& out) const {
  const double ppu = PixelsPerUnit();
  switch (subtype) {
    case kLine2Parallel2:
      // A segment whose ends coincide has no direction, so no distance is given.
      if (pointCount < 4 || points[0] == points[1] || points[2] == points[3]) return false;
      out = ParallelLineDistance(D(points[0]), D(points[1]), D(points[2]), D(points[3])) / ppu;
      return true;
    case kLine2Parallel4: {
      if (pointCount < 8) return false;
      const auto a = DoubledMidline(0), b = DoubledMidline(4);
      if (a[0] == a[1] || b[0] == b[1]) return false;
      // Both midlines carry doubled coordinates, so their distance is doubled too. Midlines at y =
      // 2 and y = 12 arrive as 4 and 24, and 20 / 2 = 10.
      out = ParallelLineDistance(a[0], a[1], b[0], b[1]) / 2 / ppu;
      return true;
    }
    case kLine2ParallelAny:
      if (ListCount() < 3) return false;
      // Measured from the base to the last point whether or not the object is cumulative, so this
      // is the total across all parallels.
      out = PointToLineDistance(D(anyPoints.back()), D(anyPoints[0]), D(anyPoints[1])) / ppu;
      return true;
    case kLine2Parallel3:
      if (pointCount != 3) return false;
      out = PointToLineDistance(D(points[2]), D(points[0]), D(points[1])) / ppu;
      return true;
    case kLine2VerticalAny: {
      if (ListCount() < 4) return false;
      double sum = 0, v = 0;
      // The first two points are the base, which leaves ListCount() - 2 lengths; four points give
      // the indices 0 and 1.
      for (std::int32_t i = 0; i <= ListCount() - 3; ++i)
        if (GetSegmentLength(i, v)) sum += v;
      out = sum;
      return true;
    }
    default: return false;
  }
}

// Start and end are those of the perpendicular: P2 and its foot P3, not the ends of the base.
bool Line2::GetStartPoint(DPoint& out) const {
  if (subtype != kLine2Vertical3 || pointCount != 4) return false;
  out = {points[2].x / PixelsPerUnit(), points[2].y / PixelsPerUnit()};
  return true;
}

bool Line2::GetEndPoint(DPoint& out) const {
  if (subtype != kLine2Vertical3 || pointCount != 4) return false;
  out = {points[3].x / PixelsPerUnit(), points[3].y / PixelsPerUnit()};
  return true;
}

std::uint32_t Line2::GetSegmentCount() const {
  return IsList() && ListCount() >= 3 ? static_cast<std::uint32_t>(ListCount() - 2) : 0;
}

bool Line2::GetSegmentLength(std::int32_t index, double& out) const {
  if (!IsList() || ListCount() < 3) return false;
  const std::int32_t last = ListCount() - 3;
  if (index == -1) index = last;
  if (index < 0 || index > last) return false;
  const DPoint p = D(anyPoints[static_cast<std::size_t>(index + 2)]);
  DPoint a = D(anyPoints[0]), b = D(anyPoints[1]);
  // With a level base at y = 0 and points at y = 10 and y = 25, the lengths are 10 and 15, or 10
  // and 25 when cumulative. Index 0 uses the base in both cases.
  if (subtype == kLine2ParallelAny && index > 0 && !(options & kLine2Cumulative)) {
    const auto through = ParallelThroughPoint(D(anyPoints[static_cast<std::size_t>(index + 1)]));
    a = through[0];
    b = through[1];
  }
  out = PointToLineDistance(p, a, b) / PixelsPerUnit();
  return true;
}

bool Line2::GetMeanSegmentLength(double& out) const {
  if (IsList()) {
    if (ListCount() < 4) return false;
    double sum = 0, v = 0;
    // At least two further points are needed for a mean. The fixed subtypes below average the
    // lengths of their two segments instead.
    const std::int32_t n = ListCount() - 2;
    for (std::int32_t i = 0; i < n; ++i)
      if (GetSegmentLength(i, v)) sum += v;
    out = sum / n;
    return true;
  }
  if (subtype == kLine2Vertical3 || subtype == kLine2Parallel4 || subtype == kLine2Parallel3) return false;
  double a = 0, b = 0;
  if (!GetLength(a) || !GetSecondLength(b)) return false;
  out = (a + b) / 2;
  return true;
}

// ---- labels

IPoint Line2::GetLabelAnchor() const { return IsList() ? (anyPoints.empty() ? IPoint{} : anyPoints[0]) : points[0]; }

bool Line2::HasValueLabel() const {
  return subtype == kLine2ProfileDegree || subtype == kLine2FlatnessRatio || IsList();
}

std::int32_t Line2::GetLabelAnchorView(IPoint& out) const {
  const bool ratio = subtype == kLine2ProfileDegree || subtype == kLine2FlatnessRatio;
  if (!(ratio && pointCount > 0) && !(IsList() && !anyPoints.empty())) return 0;
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  const IPoint a = GetLabelAnchor();
  // The offset is in image pixels and is therefore added before the zoom. The sum is formed in 64
  // bits and saturated, so extreme values do not wrap.
  out = {MulDiv(Saturate(std::int64_t{a.x} + labelOffset.x), n, d), MulDiv(Saturate(std::int64_t{a.y} + labelOffset.y), n, d)};
  return 4;
}

bool Line2::FormatLabelText(std::u16string& out) {
  const MeasurementSet* set = Set();
  // The 64-bit one matches the width of labelMix, so bits above 31 can be tested as well.
  auto bit = [this](std::int32_t b) { return (labelMix & (std::uint64_t{1} << b)) != 0; };
  auto withUnit = [this, set](std::u16string& v) {
    if (set && set->Session().appendLengthUnit) set->Session().appendLengthUnit(v, IsCalibrated());
  };
  std::u16string v;
  if (subtype == kLine2ProfileDegree && bit(kLabelProfileDegree) && FormatProfileDegree(v)) {
    if (set && set->Session().drawSizeUnit) v += u"%";
    AppendLabelValue(out, v, "ids_pdegree");
  }
  if (subtype == kLine2FlatnessRatio && bit(kLabelFlatnessRatio) && FormatFlatnessRatio(v)) AppendLabelValue(out, v, "ids_fratio");
  if (IsList()) {
    double x = 0;
    // Among the lists only VERTICALANY has a length, that of its base; for PARALLELANY GetLength
    // returns false.
    if (bit(kLabelLength) && GetLength(x) && FormatLength(v)) {
      withUnit(v);
      AppendLabelValue(out, v, "ids_sheet5");
    }
    if (bit(kLabelTotalDistance) && FormatDistance(v)) {
      withUnit(v);
      AppendLabelValue(out, v, "ids_ttldistance");
    }
    if (bit(kLabelAverageDistance) && FormatMeanSegmentLength(v)) {
      withUnit(v);
      AppendLabelValue(out, v, "ids_avgdistance");
    }
  }
  // The base class appends its own values last, so the subtype's values come first in the label.
  return Mobj::FormatLabelText(out);
}

// ---- scripts

bool Line2::PushLua(LuaTable& table) const {
  struct Entry {
    const char* type;
    std::int32_t points;  // needed; the list subtypes need at least this many
    std::uint32_t values;
  };
  // Indexed by subtype like kSubtypes, so the order must match the enum. Both perpendicular
  // subtypes share the type "vertical"; a script can tell VERTICAL3 by its "foot" entry and its
  // three points.
  static constexpr Entry kEntries[kLine2SubtypeCount] = {
      {"parallel2", 4, kLuaLengthPair | kLuaDistance}, {"vertical", 4, kLuaLengthPair}, {"vertical", 4, kLuaLength},
      {"parallel4", 8, kLuaDistance},                  {"profiledegree", 4, kLuaLengthPair},
      {"flatnessratio", 4, kLuaLengthPair},            {"parallelany", 3, kLuaDistance},
      {"parallel3", 3, kLuaDistance},                  {"verticalany", 3, kLuaDistance | kLuaLength}};
  const Entry& e = kEntries[std::clamp(subtype, 0, kLine2SubtypeCount - 1)];
  const bool enough = IsList() ? ListCount() >= e.points : pointCount == e.points;
  // The count is tested first, so an unfinished object leaves the table untouched.
  if (!enough || !Mobj::PushLua(table)) return false;
  table.Set("type", std::string(e.type));
  if (IsList()) {
    table.Set("pt", LuaPointList(anyPoints));
  } else {
    // VERTICAL3 passes its three placed points and the foot apart.
    const std::size_t n = subtype == kLine2Vertical3 ? 3 : static_cast<std::size_t>(pointCount);
    std::vector<IPoint> pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back(P(static_cast<std::int32_t>(i)));
    table.Set("pt", LuaPointList(pts));
  }
  AddLuaValueEntries(*this, table, e.values);
  if (subtype == kLine2Vertical3) table.Set("foot", LuaPair(points[3].x, points[3].y));
  double a = 0, b = 0;
  if ((subtype == kLine2ProfileDegree || subtype == kLine2FlatnessRatio) && GetLength(a) && GetSecondLength(b)) {
    // The difference as a percentage of the longer segment: lengths 80 and 100 give 20, in either
    // order. The flatness ratio depends on the order, P0P1 over P2P3, so the same lengths give
    // 0.8.
    if (subtype == kLine2ProfileDegree) table.Set("profiledegree", (std::max(a, b) - std::min(a, b)) * 100 / std::max(a, b));
    else table.Set("flatnessratio", a / b);
  }
  return true;
}

// ---- record

std::uint32_t Line2::RecordSize() const {
  // Has to equal what WriteRecord emits. The tail is 8 bytes for subtype and count, 64 for P0 to
  // P7, 20 for the auxiliary pen fields, 8 for the offset and 4 for the options, 104 in all. A
  // list adds its count and 8 bytes per point, so three points add 28.
  return Mobj::RecordSize() + kLine2TailSize + (IsList() ? 4 + 8 * static_cast<std::uint32_t>(anyPoints.size()) : 0);
}

bool Line2::WriteRecord(std::uint8_t*& c, std::int32_t dx, std::int32_t dy) const {
  if (!Mobj::WriteRecord(c, dx, dy)) return false;
  PutU32(c, static_cast<std::uint32_t>(subtype));
  PutU32(c, static_cast<std::uint32_t>(pointCount));
  c += WritePointsRelative(c, points, dx, dy, false);
  c += WritePointsRelative(c, points2, dx, dy, false);
  PutU32(c, static_cast<std::uint32_t>(blogpenx));
  PutU32(c, logpenx.style);
  PutU32(c, static_cast<std::uint32_t>(logpenx.width));
  PutU32(c, static_cast<std::uint32_t>(logpenxHeight));
  PutU32(c, logpenx.color);
  // A displacement, not a position, so it is written without dx and dy, unlike the points.
  PutU32(c, static_cast<std::uint32_t>(secondOffset.x));
  PutU32(c, static_cast<std::uint32_t>(secondOffset.y));
  if (IsList()) {
    PutU32(c, static_cast<std::uint32_t>(anyPoints.size()));
    c += WritePointsRelative(c, anyPoints, dx, dy, false);
  }
  PutU32(c, static_cast<std::uint32_t>(options));
  return true;
}

bool Line2::ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) {
  if (!Mobj::ReadRecord(in, size, version)) return false;
  auto point = [&in](IPoint& p) { return in.I32(p.x) && in.I32(p.y); };
  // Checked before anything else in the tail, because IsList decides below whether a list follows.
  if (!in.I32(subtype) || Line2Category(subtype) < 0) return false;
  in.I32(pointCount);
  for (IPoint& p : points) point(p);
  // Version 1 records have no P4 to P7, so the points are cleared rather than left from earlier
  // use.
  if (version == 1) points2 = {};
  if (version >= 2) {
    for (IPoint& p : points2) point(p);
    in.I32(blogpenx);
    std::int32_t width = 0;
    in.U32(logpenx.style);
    in.I32(width);
    in.I32(logpenxHeight);
    in.U32(logpenx.color);
    logpenx.width = width;
  }
  // Older records end before the offset and the list, so a list subtype read from one has no
  // points; methods that use anyPoints test its size for such cases.
  if (version >= 4) {
    point(secondOffset);
    if (IsList()) {
      std::uint32_t n = 0;
      // Each point takes eight bytes: a count the record cannot hold is refused before it allocates.
      if (!in.U32(n) || n > in.Remaining() / 8) return false;
      anyPoints.assign(n, IPoint{});
      for (IPoint& p : anyPoints) point(p);
    }
  }
  // Comes after the list because WriteRecord puts the options last.
  if (version >= 18) in.I32(options);
  category = Line2Category(subtype);
  // Several reads above ignore their own result; this final check reports a failure among them.
  return in.ok();
}

void RegisterLine2Kind(MeasureSession& session, std::function<Line2Defaults()> style) {
  session.RegisterKind(KindClass::Line2, [style](std::int32_t, MeasureSession&) -> std::unique_ptr<Mobj> {
    // The style function is called for each new object, so changed settings apply to the next one;
    // an empty function gives the built-in defaults. The object starts as subtype 0 and gets its
    // real subtype from ReadRecord.
    return std::make_unique<Line2>(style ? style() : Line2Defaults{});
  });
}

}  // namespace lumavist::measure
