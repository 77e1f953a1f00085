// The built-in tone curve: 65,536 entries that lift the shadows strongly.
//
// Only samples of the curve are fixed: its value at every 4,096th entry, and the 8-bit
// curve derived from it (entry i = curve[i x 257] >> 8) at every 16th entry. No smooth
// curve through the first set meets the second (after entries 40960, 45056, 53248,
// 57344 and 61440 the curve must stay almost flat for a few hundred entries), so the
// curve is built in two passes of one rule, a monotone piecewise cubic:
//   1. through the 16 wide samples and (65535, 65535), evaluated at i x 257 for every
//      16th 8-bit entry i and clamped into the range whose top byte is the 8-bit sample
//      (and between the neighbouring wide samples);
//   2. through the 16 wide samples, those 15 clamped points and (65535, 65535): this is
//      the curve, rounded to the nearest integer.
// The cubic is the Hermite form with Fritsch-Butland tangents (weighted harmonic mean of
// the two neighbouring slopes, 0 at a flat step) and end tangents equal to the end
// slopes, so it passes through every point and never decreases; all arithmetic in
// doubles.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/tone.h"

namespace vondra {
namespace {

constexpr std::array<std::uint16_t, 16> kWideSamples = {0,     6907,  15356, 22777, 29483, 35373, 40754, 45634,
                                                        49730, 53312, 56540, 59110, 61207, 62965, 64250, 65021};
constexpr std::array<std::uint8_t, 16> kNarrowSamples = {0,   27,  60,  89,  115, 138, 159, 178,
                                                         194, 208, 220, 230, 239, 245, 250, 253};

struct Knot {
  double x;
  double y;
};

class MonotoneCubic {
 public:
  explicit MonotoneCubic(std::vector<Knot> knots) : k_(std::move(knots)), m_(k_.size()) {
    const std::size_t n = k_.size();
    std::vector<double> h(n - 1), d(n - 1);
    for (std::size_t j = 0; j + 1 < n; ++j) {
      h[j] = k_[j + 1].x - k_[j].x;
      d[j] = (k_[j + 1].y - k_[j].y) / h[j];
    }
    m_[0] = d[0];
    m_[n - 1] = d[n - 2];
    for (std::size_t j = 1; j + 1 < n; ++j) {
      if (d[j - 1] <= 0 || d[j] <= 0) {
        m_[j] = 0;
      } else {
        const double w1 = 2 * h[j] + h[j - 1];
        const double w2 = h[j] + 2 * h[j - 1];
        m_[j] = (w1 + w2) / (w1 / d[j - 1] + w2 / d[j]);
      }
    }
  }

  double At(double x) const {
    std::size_t j = 0;
    while (j + 2 < k_.size() && x > k_[j + 1].x) ++j;
    const double h = k_[j + 1].x - k_[j].x;
    const double t = (x - k_[j].x) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * k_[j].y + (t3 - 2 * t2 + t) * h * m_[j] + (-2 * t3 + 3 * t2) * k_[j + 1].y +
           (t3 - t2) * h * m_[j + 1];
  }

 private:
  std::vector<Knot> k_;
  std::vector<double> m_;
};

std::uint16_t RoundEntry(double v) {
  const double r = std::floor(v + 0.5);
  return static_cast<std::uint16_t>(r < 0 ? 0 : r > 65535 ? 65535 : r);
}

std::array<std::uint16_t, 65536> BuildWide() {
  std::vector<Knot> wide;
  for (std::size_t k = 0; k < kWideSamples.size(); ++k) wide.push_back({4096.0 * k, double(kWideSamples[k])});
  wide.push_back({65535, 65535});
  const MonotoneCubic first(wide);

  std::vector<Knot> knots;
  for (std::size_t k = 0; k < kWideSamples.size(); ++k) {
    knots.push_back(wide[k]);
    if (k == 0) continue;
    const double next = k + 1 < kWideSamples.size() ? kWideSamples[k + 1] : 65535.0;
    const double low = std::max(256.0 * kNarrowSamples[k], double(kWideSamples[k]));
    const double high = std::min(256.0 * kNarrowSamples[k] + 255, next);
    const double x = 16.0 * k * 257;
    knots.push_back({x, std::clamp(double(RoundEntry(first.At(x))), low, high)});
  }
  knots.push_back({65535, 65535});
  const MonotoneCubic curve(knots);

  std::array<std::uint16_t, 65536> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = RoundEntry(curve.At(double(i)));
  return table;
}

}  // namespace

const std::uint16_t* BuiltinCurve16() {
  static const std::array<std::uint16_t, 65536> curve = BuildWide();
  return curve.data();
}

const std::uint8_t* BuiltinCurve8() {
  static const std::array<std::uint8_t, 256> curve = [] {
    const std::uint16_t* wide = BuiltinCurve16();
    std::array<std::uint8_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(wide[i * 257] >> 8);
    return table;
  }();
  return curve.data();
}

}  // namespace vondra
