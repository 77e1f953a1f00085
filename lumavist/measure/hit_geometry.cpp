/*
 * Answers whether an image point lies close enough to a box or segment, and measures distances,
 * angles and crossings of lines. Segment tests combine two parts: InBox limits the hit to the
 * segment's extent and NearLine measures the distance from its infinite line. Callers first turn a
 * view tolerance into image pixels with ImageTolerance. The pen functions apply the zoom to stored
 * widths, all going through PenFromLogpen except LineWidthD2D, which keeps fractions.
 */
#include "measure/hit_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumavist::measure {

// At zoom 1/2 a tolerance of 4 view pixels becomes 4 * 2 / 1 = 8 image pixels. A zero on either
// side returns the tolerance unscaled.
double ImageTolerance(double viewTolerance, std::int32_t numerator, std::int32_t denominator) {
  if (numerator == 0 || denominator == 0) return viewTolerance;
  return viewTolerance * denominator / numerator;
}

void WidenRange(double& lo, double& hi, double tolerance) {
  if (tolerance > hi - lo) {
    // Half the shortfall goes to each end: 10..12 with tolerance 6 becomes 8..14.
    const double m = (tolerance - (hi - lo)) / 2;
    lo -= m;
    hi += m;
  }
}

namespace {
bool InBox(double l, double t, double r, double b, const IPoint& p, double tolerance) {
  WidenRange(l, r, tolerance);
  WidenRange(t, b, tolerance);
  return p.x >= l && p.x <= r && p.y >= t && p.y <= b;
}

bool NearLine(double x1, double y1, double x2, double y2, const IPoint& p, std::int32_t penWidth, double tolerance) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double len2 = dx * dx + dy * dy;
  if (len2 == 0) return false;
  // Cross product of the direction and the offset to p; its square over len2 is the squared
  // distance, so no root is needed. For (0,0)-(10,0) and p = (5,2) it is 20, and 400 / 100 = 4
  // passes at tolerance 2.
  const double cross = (p.x - x1) * (y1 - y2) + (p.y - y1) * (x2 - x1);
  const double h = penWidth / 2;
  return cross * cross / len2 <= std::max(tolerance * tolerance, h * h);
}
}  // namespace

bool PointNearRect(const IRect& rect, const IPoint& p, double tolerance) {
  const IRect r = rect.Normalized();
  return InBox(r.left, r.top, r.right, r.bottom, p, tolerance);
}

bool PointNearBox(const IPoint& a, const IPoint& b, const IPoint& p, std::int32_t penWidth, double tolerance) {
  const double h = penWidth / 2;
  return InBox(std::min<double>(a.x, b.x) - h, std::min<double>(a.y, b.y) - h, std::max<double>(a.x, b.x) + h,
               std::max<double>(a.y, b.y) + h, p, tolerance);
}

bool PointNearSegment(const IPoint& a, const IPoint& b, const IPoint& p, std::int32_t penWidth, double tolerance) {
  return PointNearBox(a, b, p, penWidth, tolerance) && NearLine(a.x, a.y, b.x, b.y, p, penWidth, tolerance);
}

bool PointNearSegmentD(const DPoint& a, const DPoint& b, const IPoint& p, std::int32_t penWidth, double tolerance) {
  const double h = penWidth / 2;
  return InBox(std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::max(a.x, b.x) + h, std::max(a.y, b.y) + h, p,
               tolerance) &&
         NearLine(a.x, a.y, b.x, b.y, p, penWidth, tolerance);
}

double PointDistance(const IPoint& a, const IPoint& b) {
  // Converted before subtracting, as the difference of two int32 coordinates can overflow.
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Swapping the points gives the same angle. From (0,0) to (10,-10), up and right on the screen,
// atan2(10, -10) is 3pi/4 and the result pi/4. Coinciding points meet the first test and give
// pi/2.
double LineInclination(const IPoint& p1, const IPoint& p2) {
  if (p1.x == p2.x) return std::numbers::pi / 2;
  if (p1.y == p2.y) return 0;
  const double a = std::atan2(double(p1.y) - p2.y, double(p1.x) - p2.x);
  return a > 0 ? std::numbers::pi - a : -a;
}

double AngleBetweenLines(const DPoint& a1, const DPoint& a2, const DPoint& b1, const DPoint& b2) {
  const double dx1 = a2.x - a1.x, dy1 = a2.y - a1.y, dx2 = b2.x - b1.x, dy2 = b2.y - b1.y;
  const bool v1 = std::fabs(dx1) < kVerticalEpsilon, v2 = std::fabs(dx2) < kVerticalEpsilon;
  if (v1 && v2) return 0;
  if (v1 || v2) {
    // The slope of a vertical line is unusable, so the other line's direction is folded into the
    // upper half turn and compared with pi/2.
    double c = v1 ? std::atan2(dy2, dx2) : std::atan2(dy1, dx1);
    if (c < 0) c += std::numbers::pi;
    return std::fabs(std::numbers::pi / 2 - c);
  }
  const double m1 = dy1 / dx1, m2 = dy2 / dx2, d = 1 + m1 * m2;
  if (std::fabs(d) < kVerticalEpsilon) return std::numbers::pi / 2;
  return std::atan(std::fabs((m2 - m1) / d));
}

// Solves both line equations by determinants; `out` is written only on success. The diagonals
// (0,0)-(10,10) and (0,10)-(10,0) give d = 200, g = 0, h = -100 and the crossing (5,5).
bool IntersectLines(DPoint& out, const DPoint& a0, const DPoint& a1, const DPoint& b0, const DPoint& b1) {
  const double d = (b0.y - b1.y) * (a1.x - a0.x) - (b1.x - b0.x) * (a0.y - a1.y);
  if (std::fabs(d) <= 0x1p-52) return false;
  const double g = (a1.y - a0.y) * a0.x - (a1.x - a0.x) * a0.y;
  const double h = (b1.y - b0.y) * b0.x - (b1.x - b0.x) * b0.y;
  const double x = (g * (b1.x - b0.x) - h * (a1.x - a0.x)) / d;
  const double y = (h * (a0.y - a1.y) - g * (b0.y - b1.y)) / d;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  out = {x, y};
  return true;
}

bool PointWithinSegmentSpan(const DPoint& p, const DPoint& s0, const DPoint& s1) {
  if (std::fabs(s1.x - s0.x) < 0x1p-52) return p.y >= std::min(s0.y, s1.y) && p.y <= std::max(s0.y, s1.y);
  return p.x >= std::min(s0.x, s1.x) && p.x <= std::max(s0.x, s1.x);
}

double PointToLineDistance(const DPoint& p, const DPoint& l1, const DPoint& l2) {
  const double dx = l2.x - l1.x, dy = l2.y - l1.y;
  // Also catches l1 equal to l2, so the root below is never zero.
  if (std::fabs(dx) < kVerticalEpsilon) return std::fabs(p.x - l1.x);
  if (std::fabs(dy) < kVerticalEpsilon) return std::fabs(p.y - l1.y);
  return std::fabs((p.x - l1.x) * dy - (p.y - l1.y) * dx) / std::sqrt(dx * dx + dy * dy);
}

StrokePen PenFromLogpen(const LogPen& pen) {
  StrokePen out{pen.color, std::min<std::uint32_t>(pen.style, kPenDashDotDot), 0};
  if (pen.width > 1) {
    out.width = pen.width;
    out.flatCaps = true;
  } else {
    out.width = std::max(pen.width, 0);
  }
  return out;
}

StrokePen ZoomedPen(LogPen pen, std::int32_t numerator, std::int32_t denominator) {
  // MulDiv rounds: width 3 at zoom 1/2 becomes 2. Its -1 for a zero denominator ends as width 0 in
  // PenFromLogpen.
  pen.width = MulDiv(pen.width, numerator, denominator);
  return PenFromLogpen(pen);
}

StrokePen ZoomedDotPen(LogPen pen, std::int32_t numerator, std::int32_t denominator) {
  pen.style = kPenDot;
  return ZoomedPen(pen, numerator, denominator);
}

float LineWidthD2D(std::int32_t width, std::int32_t numerator, std::int32_t denominator) {
  if (width <= 0 || denominator == 0) return 1.0f;
  // Computed in float, so width 3 at zoom 1/2 stays 1.5.
  return std::max(1.0f, static_cast<float>(numerator) * static_cast<float>(width) / static_cast<float>(denominator));
}

}  // namespace lumavist::measure
