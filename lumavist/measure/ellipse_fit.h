// Ellipses defined by vertices: the conic through five points and the ellipse inscribed in
// the rectangle of three consecutive corners. Pure functions of the vertices.
#pragma once

#include <span>

#include "measure/draw_target.h"
#include "measure/geometry.h"

namespace lumavist::measure {

// Image pixels, y down; `angle` is the direction of the major axis in radians, a >= b.
struct EllipseFit {
  DPoint centre;
  DPoint focus1;  // centre + f (cos angle, sin angle)
  DPoint focus2;  // centre - f (cos angle, sin angle)
  double a = 0;
  double b = 0;
  double angle = 0;
};

// The ellipse through the first five vertices; false when they fix no ellipse (fewer than
// five, rank below 5, a hyperbola or parabola, a circle, a point at the origin). On false
// `out` may be partly written.
bool FitConic5(std::span<const IPoint> vertices, EllipseFit& out);
// The ellipse inscribed in the rectangle whose consecutive corners are the first three
// vertices; false for fewer than three or a repeated first or second corner.
bool FitEllipse3(std::span<const IPoint> vertices, EllipseFit& out);

}  // namespace lumavist::measure
