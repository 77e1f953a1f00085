/*
 * Builds colour gradients by moving in equal steps through hue, saturation and lightness between
 * two RGB end colours. Both ends are converted to HSL once, then each entry is converted back and
 * scaled to the sample range. Components are fractions from 0 to 1 and hues are degrees from 0 to
 * 360.
 */
#include "pipeline/hsl_ramp.h"

#include <algorithm>
#include <cmath>

namespace vondra {
namespace {

constexpr double kEpsilon = 0x1p-52;

template <class S>
S ToSample(double value, std::uint32_t max) {
  const double v = std::trunc(static_cast<double>(max) * value);
  // Written as a negation so that NaN also gives 0. Fractions are cut, not rounded: 0.5 of 255 is
  // 127.
  if (!(v > 0)) return 0;
  if (v > static_cast<double>(max)) return static_cast<S>(max);
  return static_cast<S>(v);
}

}  // namespace

Hsl RgbToHsl(double r, double g, double b) {
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  Hsl out{0, 0, (mx + mn) / 2};
  // Greys have no hue and would divide by zero below, so they return hue 0 and saturation 0.
  if (mx - mn <= kEpsilon) return out;
  const double d = mx - mn;
  out.s = out.l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  const double rc = (mx - r) / d;
  const double gc = (mx - g) / d;
  const double bc = (mx - b) / d;
  // Later matches win: pure red comes out as 360 degrees, not 0.
  if (std::abs(r - mx) <= kEpsilon) out.h = (6 + bc - gc) * 60;
  if (std::abs(g - mx) <= kEpsilon) out.h = (2 + rc - bc) * 60;
  if (std::abs(b - mx) <= kEpsilon) out.h = (4 + gc - rc) * 60;
  if (out.h > 360) out.h -= 360;
  return out;
}

// Value of one channel between the low level p and the high level q. One wrap each way is enough,
// as callers pass a hue of 0 to 360 shifted by at most 120. At h = 30 the result is halfway
// between p and q.
double HueToRgb(double p, double q, double h) {
  if (h > 360) h -= 360;
  if (h < 0) h += 360;
  double v;
  if (h < 60) {
    v = p + (q - p) * h / 60;
  } else if (h < 180) {
    v = q;
  } else if (h < 240) {
    v = p + (q - p) * (240 - h) / 60;
  } else {
    v = p;
  }
  return std::clamp(v, 0.0, 1.0);
}

template <class S>
void BuildPseudoColorLut(const double start[3], const double end[3], std::size_t n, std::uint32_t max, S* red,
                         S* green, S* blue) {
  if (n == 0) return;
  const Hsl a = RgbToHsl(start[0], start[1], start[2]);
  const Hsl b = RgbToHsl(end[0], end[1], end[2]);
  // A single entry has no step; the divisor 1 avoids dividing by zero and the entry is the start
  // colour.
  const double steps = n > 1 ? static_cast<double>(n - 1) : 1.0;
  // The hue runs straight between the two numbers, not the shorter way round: red (360) to green
  // (120) in three entries passes through 240, blue.
  const double dh = (b.h - a.h) / steps;
  const double ds = (b.s - a.s) / steps;
  const double dl = (b.l - a.l) / steps;
  double h = a.h, s = a.s, l = a.l;
  for (std::size_t i = 0; i < n; ++i) {
    double r, g, bl;
    if (std::abs(s) <= kEpsilon) {
      r = g = bl = l;
    } else {
      const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
      const double p = 2 * l - q;
      r = HueToRgb(p, q, h + 120);
      g = HueToRgb(p, q, h);
      bl = HueToRgb(p, q, h - 120);
    }
    red[i] = ToSample<S>(r, max);
    green[i] = ToSample<S>(g, max);
    blue[i] = ToSample<S>(bl, max);
    // Accumulated steps, each clamped, as the gradient is defined.
    h = std::clamp(h + dh, 0.0, 360.0);
    l = std::clamp(l + dl, 0.0, 1.0);
    s = std::clamp(s + ds, 0.0, 1.0);
  }
}


// Interleaves the three planes into 8-bit RGB triples; n = 0 yields an empty vector.
std::vector<std::uint8_t> BuildHslRamp(const double start[3], const double end[3], std::size_t n) {
  std::vector<std::uint8_t> red(n), green(n), blue(n), out(n * 3);
  BuildPseudoColorLut(start, end, n, 255, red.data(), green.data(), blue.data());
  for (std::size_t i = 0; i < n; ++i) {
    out[i * 3] = red[i];
    out[i * 3 + 1] = green[i];
    out[i * 3 + 2] = blue[i];
  }
  return out;
}

template void BuildPseudoColorLut<std::uint8_t>(const double[3], const double[3], std::size_t, std::uint32_t,
                                                std::uint8_t*, std::uint8_t*, std::uint8_t*);
template void BuildPseudoColorLut<std::uint16_t>(const double[3], const double[3], std::size_t, std::uint32_t,
                                                 std::uint16_t*, std::uint16_t*, std::uint16_t*);

}  // namespace vondra
