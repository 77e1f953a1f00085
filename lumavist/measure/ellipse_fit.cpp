/*
 * Turns integer vertices into an ellipse's centre, half axes, direction and foci. FitConic5 solves
 * the conic through five points and converts its coefficients, while FitEllipse3 reads the same
 * quantities straight off three corners. Both sort the half axes first and then hand the cosine
 * and sine of the final direction to SetFoci.
 */
#include "measure/ellipse_fit.h"

#include <Eigen/LU>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumavist::measure {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// Needs the centre and a >= b set beforehand, or the root is taken of a negative number.
void SetFoci(EllipseFit& out, double c, double s) {
  const double f = std::sqrt(out.a * out.a - out.b * out.b);
  out.focus1 = {out.centre.x + f * c, out.centre.y + f * s};
  out.focus2 = {out.centre.x - f * c, out.centre.y - f * s};
}

}  // namespace

bool FitConic5(std::span<const IPoint> v, EllipseFit& out) {
  if (v.size() < 5) return false;
  Eigen::Matrix<double, 5, 5> m;
  for (int i = 0; i < 5; ++i) {
    // 64-bit products: coordinates beyond 46,340 must not overflow.
    const std::int64_t x = v[static_cast<std::size_t>(i)].x, y = v[static_cast<std::size_t>(i)].y;
    m(i, 0) = static_cast<double>(x * x);
    m(i, 1) = static_cast<double>(x * y);
    m(i, 2) = static_cast<double>(y * y);
    m(i, 3) = static_cast<double>(x);
    m(i, 4) = static_cast<double>(y);
  }
  // Each row states A xx + B xy + C yy + D x + E y = -1. The inverse exists only at full rank, so
  // the rank is tested first; a repeated point makes two equal rows and is refused.
  const Eigen::FullPivLU<Eigen::Matrix<double, 5, 5>> lu(m);
  if (lu.rank() != 5) return false;
  const Eigen::Matrix<double, 5, 1> k = lu.inverse() * Eigen::Matrix<double, 5, 1>::Constant(-1.0);
  for (int i = 0; i < 5; ++i)
    if (!std::isfinite(k(i))) return false;
  const double A = k(0), B = k(1), C = k(2), D = k(3), E = k(4);
  const double K = 4 * A * C - B * B;
  if (!std::isfinite(K) || K <= 0) return false;
  const double P = A - E * E / 4 - (2 * A * E - B * D) * (2 * A * E - B * D) / (4 * K);
  const double Q = C - D * D / 4 - (2 * C * D - B * E) * (2 * C * D - B * E) / (4 * K);
  if (!std::isfinite(P) || !std::isfinite(Q)) return false;
  if (P >= 0 && Q >= 0) return false;
  const double S = std::sqrt((A - C) * (A - C) + B * B);
  const double x0 = (B * E - 2 * C * D) / K, y0 = (B * D - 2 * A * E) / K;
  const double W = 2 * (A * x0 * x0 + C * y0 * y0 + B * x0 * y0 - 1);
  const double r1 = std::sqrt(W / (A + C + S)), r2 = std::sqrt(W / (A + C - S));
  double theta = std::atan(B / (A - C)) / 2;
  // A circle has A = C and B = 0, which makes theta 0/0 and ends here, as does the root of a
  // negative number.
  if (!std::isfinite(r1) || !std::isfinite(r2) || !std::isfinite(theta)) return false;
  out.centre = {x0, y0};
  out.a = std::max(r1, r2);
  out.b = std::min(r1, r2);
  double c = std::cos(theta), s = std::sin(theta);
  // The quadratic form is larger along the shorter axis. If theta points that way, a quarter turn
  // moves it to the major axis, and (c, s) becomes (-s, c) without new trigonometry.
  if (std::fabs(A * c * c + B * s * c + C * s * s) > std::fabs(A * s * s - B * s * c + C * c * c)) {
    theta += kHalfPi;
    const double nc = -s;
    s = c;
    c = nc;
  }
  out.angle = theta;
  SetFoci(out, c, s);
  return true;
}

bool FitEllipse3(std::span<const IPoint> v, EllipseFit& out) {
  if (v.size() < 3) return false;
  const IPoint v0 = v[0], v1 = v[1], v2 = v[2];
  if (v0 == v1 || v1 == v2) return false;
  // Corners (0,0), (8,0), (8,4) give centre (4,2), p = 4, q = 2 and angle 0. The right angle at
  // the middle corner is a precondition and is not tested.
  out.centre = {(double(v0.x) + v2.x) / 2, (double(v0.y) + v2.y) / 2};
  const double p = std::hypot(double(v1.x) - v0.x, double(v1.y) - v0.y) / 2;
  const double q = std::hypot(double(v2.x) - v1.x, double(v2.y) - v1.y) / 2;
  double theta = v0.x == v1.x ? kHalfPi : std::atan((double(v1.y) - v0.y) / (double(v1.x) - v0.x));
  double c = std::cos(theta), s = std::sin(theta);
  if (q > p) {
    theta += kHalfPi;
    const double nc = -s;
    s = c;
    c = nc;
    out.a = q;
    out.b = p;
  } else {
    out.a = p;
    out.b = q;
  }
  out.angle = theta;
  SetFoci(out, c, s);
  return true;
}

}  // namespace lumavist::measure
