// Hit tests with a tolerance that grows as the view zooms out, distances and angles between
// image points, and pens whose width follows the zoom.
#pragma once

#include <cstdint>

#include "measure/draw_target.h"
#include "measure/geometry.h"
#include "measure/mobj.h"

namespace lumavist::measure {

// Lines narrower than this count as vertical, and slopes this close to perpendicular as such.
inline constexpr double kVerticalEpsilon = 1.1920928955078125e-7;

// The tolerance in image pixels: view pixels divided by the zoom numerator / denominator.
double ImageTolerance(double viewTolerance, std::int32_t numerator, std::int32_t denominator);
// [lo, hi] widened symmetrically to `tolerance` when narrower.
void WidenRange(double& lo, double& hi, double tolerance);
bool PointNearRect(const IRect& r, const IPoint& p, double tolerance);
// The box of two points grown by half the pen width (integer halves), widened to the tolerance.
bool PointNearBox(const IPoint& a, const IPoint& b, const IPoint& p, std::int32_t penWidth, double tolerance);
// Near the segment: inside its tolerant box and within max(tolerance, half pen width) of its
// line; a segment of one point is never hit.
bool PointNearSegment(const IPoint& a, const IPoint& b, const IPoint& p, std::int32_t penWidth, double tolerance);
bool PointNearSegmentD(const DPoint& a, const DPoint& b, const IPoint& p, std::int32_t penWidth, double tolerance);

double PointDistance(const IPoint& a, const IPoint& b);
// 0..pi as seen on the screen (y grows downwards).
double LineInclination(const IPoint& a, const IPoint& b);
// The acute angle between two lines, 0..pi/2.
double AngleBetweenLines(const DPoint& a1, const DPoint& a2, const DPoint& b1, const DPoint& b2);

// The crossing of the infinite lines a0-a1 and b0-b1; false for parallel lines (a cross
// product of at most 2^-52) and for a crossing that is not finite.
bool IntersectLines(DPoint& out, const DPoint& a0, const DPoint& a1, const DPoint& b0, const DPoint& b1);
// P lies between S0 and S1 along x, ends included; along y when the segment is narrower than
// 2^-52 in x. The distance from the segment is not tested.
bool PointWithinSegmentSpan(const DPoint& p, const DPoint& s0, const DPoint& s1);
// Distance from p to the infinite line l1-l2; a line narrower than 2^-23 in x (or else in y)
// counts as exactly vertical (horizontal).
double PointToLineDistance(const DPoint& p, const DPoint& l1, const DPoint& l2);

// The device-context pen of a stored pen: width at most 1 the thinnest cosmetic line, wider
// a geometric pen with flat ends.
StrokePen PenFromLogpen(const LogPen& pen);
// The same with the width scaled by the zoom (MulDiv), or with the style forced to dots.
StrokePen ZoomedPen(LogPen pen, std::int32_t numerator, std::int32_t denominator);
StrokePen ZoomedDotPen(LogPen pen, std::int32_t numerator, std::int32_t denominator);
// The graphics path's stroke width: 1 for widths below 1, else at least 1.
float LineWidthD2D(std::int32_t width, std::int32_t numerator, std::int32_t denominator);

}  // namespace lumavist::measure
