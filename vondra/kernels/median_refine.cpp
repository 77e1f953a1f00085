// The demosaic refinement run: the plain form with sorted medians, and the vector form,
// where the four medians of a pixel go through one sorting network of eight inputs in
// four lanes.
#include "kernels/median_refine.h"

#include <algorithm>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/median_refine.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#ifndef VONDRA_KERNELS_MEDIAN_REFINE_RULES
#define VONDRA_KERNELS_MEDIAN_REFINE_RULES
namespace vondra::kernels::refine {

inline std::int32_t Clamp(std::int32_t v, std::int32_t maxv) { return v < 0 ? 0 : (v > maxv ? maxv : v); }

template <int N>
std::int32_t MiddlePair(std::int32_t (&v)[N]) {
  std::sort(v, v + N);
  return (v[N / 2 - 1] + v[N / 2]) / 2;
}

template <typename T>
void RunPlain(const T* up, T* row, const T* down, std::uint32_t ch, std::uint32_t red, std::uint32_t blue,
              std::int32_t maxv, std::int32_t x0, std::int32_t x1) {
  const T* rows[3] = {up, row, down};
  for (std::int32_t x = x0; x < x1; ++x) {
    T* px = row + static_cast<std::ptrdiff_t>(x) * ch;
    const std::int32_t g = px[1];
    std::int32_t dr[8], db[8];
    int k = 0;
    for (int j = 0; j < 3; ++j) {
      for (std::int32_t i = -1; i <= 1; ++i) {
        if (i == 0 && j == 1) continue;
        const T* q = rows[j] + static_cast<std::ptrdiff_t>(x + i) * ch;
        dr[k] = static_cast<std::int32_t>(q[red]) - q[1];
        db[k] = static_cast<std::int32_t>(q[blue]) - q[1];
        ++k;
      }
    }
    const std::int32_t r = Clamp(MiddlePair(dr) + g, maxv);
    const std::int32_t b = Clamp(MiddlePair(db) + g, maxv);
    // Green from the axis neighbours N, W, E, S.
    const T* axis[4] = {up + static_cast<std::ptrdiff_t>(x) * ch, px - ch, px + ch,
                        down + static_cast<std::ptrdiff_t>(x) * ch};
    std::int32_t gr[4], gb[4];
    for (int n = 0; n < 4; ++n) {
      gr[n] = static_cast<std::int32_t>(axis[n][1]) - axis[n][red];
      gb[n] = static_cast<std::int32_t>(axis[n][1]) - axis[n][blue];
    }
    const std::int32_t mR = MiddlePair(gr);
    const std::int32_t mB = MiddlePair(gb);
    px[red] = static_cast<T>(r);
    px[blue] = static_cast<T>(b);
    px[1] = static_cast<T>(Clamp(((mB + b) + (r + mR)) / 2, maxv));
  }
}

// Beyond every difference of two samples of 16 bits: the pads of the four-value medians.
constexpr std::int32_t kBelow = -(1 << 20), kAbove = 1 << 20;
// Columns whose differences are formed ahead of the network at once.
constexpr std::int32_t kSpan = 256;

}  // namespace vondra::kernels::refine
#endif  // VONDRA_KERNELS_MEDIAN_REFINE_RULES

HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
template <class V>
HWY_INLINE void Order(V& a, V& b) {
  const V lo = hn::Min(a, b);
  b = hn::Max(a, b);
  a = lo;
}

// Red and blue less green of columns [from, to) of one row, as lane pairs.
template <typename T>
HWY_INLINE void Differences(const T* r, std::uint32_t ch, std::uint32_t red, std::uint32_t blue, std::int32_t from,
                            std::int32_t to, std::int32_t* d) {
  for (std::int32_t x = from; x < to; ++x, d += 2) {
    const T* q = r + static_cast<std::ptrdiff_t>(x) * ch;
    d[0] = static_cast<std::int32_t>(q[red]) - q[1];
    d[1] = static_cast<std::int32_t>(q[blue]) - q[1];
  }
}

template <typename T>
void RunVec(const T* up, T* row, const T* down, std::uint32_t ch, std::uint32_t red, std::uint32_t blue,
            std::int32_t maxv, std::int32_t x0, std::int32_t x1) {
  const hn::FixedTag<std::int32_t, 4> d4;
  const hn::FixedTag<std::int32_t, 2> d2;
  // Lane pairs of columns s - 1 .. e for the rows above and below and the own row.
  alignas(16) std::int32_t du[2 * (refine::kSpan + 2)], dd[2 * (refine::kSpan + 2)], dn[2 * (refine::kSpan + 2)];
  alignas(16) std::int32_t m[4];
  const auto below = hn::Set(d2, refine::kBelow), above = hn::Set(d2, refine::kAbove);
  for (std::int32_t s = x0; s < x1; s += refine::kSpan) {
    const std::int32_t e = std::min(x1, s + refine::kSpan);
    Differences(up, ch, red, blue, s - 1, e + 1, du);
    Differences(down, ch, red, blue, s - 1, e + 1, dd);
    Differences(row, ch, red, blue, s - 1, e + 1, dn);  // column s - 1 is already refined
    auto w = hn::LoadU(d2, dn);
    for (std::int32_t x = s; x < e; ++x) {
      const std::int32_t i = 2 * (x - s + 1);
      const auto nw = hn::LoadU(d2, du + i - 2), n = hn::LoadU(d2, du + i), ne = hn::LoadU(d2, du + i + 2);
      const auto sw = hn::LoadU(d2, dd + i - 2), so = hn::LoadU(d2, dd + i), se = hn::LoadU(d2, dd + i + 2);
      const auto ea = hn::LoadU(d2, dn + i + 2);
      // Lower pair: the eight neighbours' differences; upper pair: the axis neighbours'
      // green less red and blue (the negated differences) between two low and two high pads.
      auto v0 = hn::Combine(d4, below, nw), v1 = hn::Combine(d4, hn::Neg(n), n);
      auto v2 = hn::Combine(d4, hn::Neg(w), ne), v3 = hn::Combine(d4, hn::Neg(ea), w);
      auto v4 = hn::Combine(d4, hn::Neg(so), ea), v5 = hn::Combine(d4, below, sw);
      auto v6 = hn::Combine(d4, above, so), v7 = hn::Combine(d4, above, se);
      Order(v0, v1), Order(v2, v3), Order(v4, v5), Order(v6, v7);
      Order(v0, v2), Order(v1, v3), Order(v4, v6), Order(v5, v7);
      Order(v1, v2), Order(v5, v6);
      Order(v0, v4), Order(v1, v5), Order(v2, v6), Order(v3, v7);
      Order(v2, v4), Order(v3, v5);
      Order(v3, v4);
      // (v3 + v4) / 2, rounding toward zero.
      const auto sum = hn::Add(v3, v4);
      hn::Store(hn::ShiftRight<1>(hn::Sub(sum, hn::ShiftRight<31>(sum))), d4, m);
      T* px = row + static_cast<std::ptrdiff_t>(x) * ch;
      const std::int32_t g = px[1];
      const std::int32_t r = refine::Clamp(m[0] + g, maxv);
      const std::int32_t b = refine::Clamp(m[1] + g, maxv);
      const std::int32_t g2 = refine::Clamp(((m[3] + b) + (r + m[2])) / 2, maxv);
      px[red] = static_cast<T>(r);
      px[blue] = static_cast<T>(b);
      px[1] = static_cast<T>(g2);
      alignas(8) const std::int32_t refined[2] = {r - g2, b - g2};
      w = hn::LoadU(d2, refined);
    }
  }
}

#else
// One lane: the plain form.
template <typename T>
void RunVec(const T* up, T* row, const T* down, std::uint32_t ch, std::uint32_t red, std::uint32_t blue,
            std::int32_t maxv, std::int32_t x0, std::int32_t x1) {
  refine::RunPlain(up, row, down, ch, red, blue, maxv, x0, x1);
}
#endif

void RunVec8(const std::uint8_t* up, std::uint8_t* row, const std::uint8_t* down, std::uint32_t ch,
             std::uint32_t red, std::uint32_t blue, std::int32_t maxv, std::int32_t x0, std::int32_t x1) {
  RunVec(up, row, down, ch, red, blue, maxv, x0, x1);
}
void RunVec16(const std::uint16_t* up, std::uint16_t* row, const std::uint16_t* down, std::uint32_t ch,
              std::uint32_t red, std::uint32_t blue, std::int32_t maxv, std::int32_t x0, std::int32_t x1) {
  RunVec(up, row, down, ch, red, blue, maxv, x0, x1);
}

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

HWY_EXPORT(RunVec8);
HWY_EXPORT(RunVec16);

void MedianRefineRun8(const std::uint8_t* up, std::uint8_t* row, const std::uint8_t* down, std::uint32_t channels,
                      std::uint32_t red, std::uint32_t blue, std::int32_t maxv, std::int32_t x0, std::int32_t x1,
                      bool useSimd) {
  if (x0 >= x1) return;
  if (useSimd) {
    HWY_DYNAMIC_DISPATCH(RunVec8)(up, row, down, channels, red, blue, maxv, x0, x1);
  } else {
    refine::RunPlain(up, row, down, channels, red, blue, maxv, x0, x1);
  }
}

void MedianRefineRun16(const std::uint16_t* up, std::uint16_t* row, const std::uint16_t* down,
                       std::uint32_t channels, std::uint32_t red, std::uint32_t blue, std::int32_t maxv,
                       std::int32_t x0, std::int32_t x1, bool useSimd) {
  if (x0 >= x1) return;
  if (useSimd) {
    HWY_DYNAMIC_DISPATCH(RunVec16)(up, row, down, channels, red, blue, maxv, x0, x1);
  } else {
    refine::RunPlain(up, row, down, channels, red, blue, maxv, x0, x1);
  }
}

}  // namespace vondra::kernels
#endif  // HWY_ONCE
