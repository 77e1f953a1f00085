#include "measure/draw_target.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumavist::measure {

namespace {

// Enough vertices that the chords stay within a quarter pixel of the curve.
std::int32_t ChordCount(double radius, double sweep) {
  sweep = std::abs(sweep);
  if (!(radius > 0.25) || !std::isfinite(radius) || !std::isfinite(sweep)) return 4;
  // A radius so large that the step rounds to 0 takes the most chords, not an overflow.
  const double step = 2 * std::acos(1 - 0.25 / radius);
  const double n = step > 0 ? std::ceil(sweep / step) : 4096.0;
  return static_cast<std::int32_t>(std::clamp(n, 4.0, 4096.0));
}

std::vector<DPoint> ArcPoints(const DPoint& c, double rx, double ry, double start, double sweep) {
  const std::int32_t n = ChordCount(std::max(rx, ry), sweep);
  std::vector<DPoint> points;
  points.reserve(static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 0; i <= n; ++i) {
    const double a = start + sweep * i / n;
    points.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
  }
  return points;
}

}  // namespace

void DrawTarget::StrokeEllipse(const DPoint& centre, double rx, double ry, const StrokePen& pen) {
  const std::vector<DPoint> p = ArcPoints(centre, rx, ry, 0, 2 * std::numbers::pi);
  for (std::size_t i = 1; i < p.size(); ++i) StrokeLine(p[i - 1], p[i], pen);
}

void DrawTarget::FillEllipse(const DPoint& centre, double rx, double ry, std::uint32_t colour) {
  std::vector<DPoint> p = ArcPoints(centre, rx, ry, 0, 2 * std::numbers::pi);
  p.pop_back();
  FillPolygon(p, colour);
}

void DrawTarget::StrokeArc(const DPoint& centre, double radius, double start, double sweep, const StrokePen& pen) {
  const std::vector<DPoint> p = ArcPoints(centre, radius, radius, start, sweep);
  for (std::size_t i = 1; i < p.size(); ++i) StrokeLine(p[i - 1], p[i], pen);
}

void DrawTarget::FillRing(const DPoint& centre, double inner, double outer, std::uint32_t colour) {
  // One outline: the outer circle one way, a cut to the inner circle and back round it the
  // other way, which leaves the inner disc outside under either fill rule.
  std::vector<DPoint> p = ArcPoints(centre, outer, outer, 0, 2 * std::numbers::pi);
  const std::vector<DPoint> in = ArcPoints(centre, inner, inner, 0, -2 * std::numbers::pi);
  p.insert(p.end(), in.begin(), in.end());
  FillPolygon(p, colour);
}

}  // namespace lumavist::measure
