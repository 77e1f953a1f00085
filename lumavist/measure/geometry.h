// Integer geometry of the measurement objects (image pixels unless a name says view).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace lumavist::measure {

struct IRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const IRect&) const = default;
  bool IsEmpty() const { return right <= left || bottom <= top; }
  IRect Normalized() const {
    IRect r = *this;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
  }
};

struct IPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const IPoint&) const = default;
};

// The nearest int32 to `v`: sums of coordinates read from files must not wrap.
inline std::int32_t Saturate(std::int64_t v) {
  return static_cast<std::int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
inline std::int32_t SaturateDouble(double v) {
  if (!(v == v)) return 0;
  return static_cast<std::int32_t>(v < INT32_MIN ? double(INT32_MIN) : v > INT32_MAX ? double(INT32_MAX) : v);
}

// a * b / c with a 64-bit product, rounded half away from zero; -1 when c is 0.
inline std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  std::int64_t p = static_cast<std::int64_t>(a) * b;
  std::int64_t d = c;
  if (d < 0) {
    p = -p;
    d = -d;
  }
  const std::int64_t q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<std::int32_t>(q);
}

// Perimeter of an ellipse with semi-axes a and b (Ramanujan's second approximation); 0 for
// a point.
inline double EllipsePerimeter(double a, double b) {
  if (a + b == 0) return 0;
  const double h = ((a - b) / (a + b)) * ((a - b) / (a + b));
  return std::numbers::pi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
}

}  // namespace lumavist::measure
