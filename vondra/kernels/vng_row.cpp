// The gradient-vote demosaic's vector form. The mean colour difference divides in float:
// the difference of two sums of eight 16-bit means is exact there, and a quotient by 1 to
// 8 that is not whole lies at least 1 / 8 from the next integer, so truncating the float
// quotient gives the integer division's.
#include "kernels/vng_row.h"

#include "kernels/vng_rules.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/vng_row.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
using D32 = hn::ScalableTag<std::int32_t>;
using V32 = hn::Vec<D32>;
// The 5 x 5 neighbourhood of each lane's pixel: a[j + 2][i + 2] holds offset (i, j).
using Window = V32[5][5];

template <class V>
HWY_INLINE V AbsDiff(V p, V q) {
  return hn::Abs(hn::Sub(p, q));
}

template <bool kGreen>
HWY_INLINE V32 GradientOf(const Window& a, int dir) {
  const vng::Gradient& g = vng::GradientOf<kGreen>(dir);
  const D32 d;
  V32 sum = hn::Zero(d);
  for (int t = 0; t < g.fullCount; ++t) {
    const vng::Diff& q = g.full[t];
    sum = hn::Add(sum, AbsDiff(a[q.j1 + 2][q.i1 + 2], a[q.j2 + 2][q.i2 + 2]));
  }
  for (int t = 0; t < g.halfCount; ++t) {
    const vng::Diff& q = g.half[t];
    sum = hn::Add(sum, hn::ShiftRight<1>(AbsDiff(a[q.j1 + 2][q.i1 + 2], a[q.j2 + 2][q.i2 + 2])));
  }
  return sum;
}

HWY_INLINE V32 EstimateOf(const Window& a, const vng::Estimate& e) {
  V32 sum = a[e.at[0][1] + 2][e.at[0][0] + 2];
  for (int t = 1; t < e.count; ++t) sum = hn::Add(sum, a[e.at[t][1] + 2][e.at[t][0] + 2]);
  if (e.count == 4) return hn::ShiftRight<2>(sum);
  if (e.count == 2) return hn::ShiftRight<1>(sum);
  return sum;
}

// The centre plus the mean difference (sum - base) / used, clamped.
HWY_INLINE V32 Shifted(V32 centre, V32 sum, V32 base, hn::Vec<hn::RebindToFloat<D32>> used, V32 maxv) {
  const D32 d;
  const hn::RebindToFloat<D32> df;
  const V32 q = hn::ConvertTo(d, hn::Div(hn::ConvertTo(df, hn::Sub(sum, base)), used));
  return hn::Min(hn::Max(hn::Add(centre, q), hn::Zero(d)), maxv);
}

// The two computed colours of each lane: `first` from estimate 1, `second` from 2.
template <bool kGreen>
HWY_INLINE void Vote(const Window& a, V32 maxv, V32& first, V32& second) {
  const D32 d;
  const auto& est = kGreen ? vng::kGreenEstimates : vng::kColourEstimates;
  V32 g[vng::kDirections];
#pragma GCC unroll 8
  for (int dir = 0; dir < vng::kDirections; ++dir) g[dir] = GradientOf<kGreen>(a, dir);
  V32 lo = g[0], hi = g[0];
  for (int dir = 1; dir < vng::kDirections; ++dir) {
    lo = hn::Min(lo, g[dir]);
    hi = hn::Max(hi, g[dir]);
  }
  const V32 threshold = hn::Add(lo, hn::ShiftRight<1>(hi));
  V32 used = hn::Zero(d);
  V32 sums[3] = {hn::Zero(d), hn::Zero(d), hn::Zero(d)};
  const V32 one = hn::Set(d, 1);
#pragma GCC unroll 8
  for (int dir = 0; dir < vng::kDirections; ++dir) {
    const auto in = hn::Not(hn::Lt(threshold, g[dir]));  // g <= threshold
    used = hn::Add(used, hn::IfThenElseZero(in, one));
    for (int k = 0; k < 3; ++k) sums[k] = hn::Add(sums[k], hn::IfThenElseZero(in, EstimateOf(a, est[dir][k])));
  }
  const auto usedF = hn::ConvertTo(hn::RebindToFloat<D32>(), used);
  const V32 centre = a[2][2];
  first = Shifted(centre, sums[1], sums[0], usedF, maxv);
  second = Shifted(centre, sums[2], sums[0], usedF, maxv);
}

// The window of the lanes at columns x + odd + 2k, k = 0 .. lanes - 1.
template <typename T>
HWY_INLINE void Gather(const T* raw, std::ptrdiff_t stride, std::int32_t x, bool odd, Window& a) {
  const D32 d;
  const hn::Rebind<T, D32> dt;
  for (int j = 0; j < 5; ++j) {
    const T* r = raw + (j - 2) * stride + x;
    hn::Vec<decltype(dt)> e[3], o[3];
    for (int k = 0; k < 3; ++k) hn::LoadInterleaved2(dt, r + 2 * (k - 1), e[k], o[k]);
    // Columns x - 2, x - 1, x, x + 1, x + 2, x + 3 of pair k: e[0], o[0], e[1], o[1], e[2], o[2].
    if (odd) {
      a[j][0] = hn::PromoteTo(d, o[0]), a[j][1] = hn::PromoteTo(d, e[1]), a[j][2] = hn::PromoteTo(d, o[1]);
      a[j][3] = hn::PromoteTo(d, e[2]), a[j][4] = hn::PromoteTo(d, o[2]);
    } else {
      a[j][0] = hn::PromoteTo(d, e[0]), a[j][1] = hn::PromoteTo(d, o[0]), a[j][2] = hn::PromoteTo(d, e[1]);
      a[j][3] = hn::PromoteTo(d, o[1]), a[j][4] = hn::PromoteTo(d, e[2]);
    }
  }
}

// Samples 0, 1, 2 of the lanes of one kind of site.
template <typename T>
HWY_INLINE void Site(const T* raw, std::ptrdiff_t stride, std::int32_t x, bool odd, bool green, std::uint32_t colour,
                     V32 maxv, V32 (&px)[3]) {
  Window a;
  Gather(raw, stride, x, odd, a);
  V32 first, second;
  if (green) {
    Vote<true>(a, maxv, first, second);
    px[1] = a[2][2], px[colour] = first, px[2 - colour] = second;
  } else {
    Vote<false>(a, maxv, first, second);
    px[colour] = a[2][2], px[2 - colour] = first, px[1] = second;
  }
}

template <typename T>
std::int32_t Run(const T* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::uint32_t colour,
                 std::int32_t maxv, std::int32_t x0, std::int32_t x1, T* const planes[3]) {
  const D32 d;
  const hn::Rebind<T, D32> dt;
  const std::int32_t step = 2 * static_cast<std::int32_t>(hn::Lanes(d));
  const bool evenGreen = static_cast<std::uint32_t>(x0 & 1) == greenParity;
  const V32 top = hn::Set(d, maxv);
  std::int32_t x = x0;
  for (; x + step <= x1; x += step) {
    V32 even[3], odd[3];
    Site(raw, stride, x, false, evenGreen, colour, top, even);
    Site(raw, stride, x, true, !evenGreen, colour, top, odd);
    for (int k = 0; k < 3; ++k) {
      hn::StoreInterleaved2(hn::DemoteTo(dt, even[k]), hn::DemoteTo(dt, odd[k]), dt, planes[k] + (x - x0));
    }
  }
  return x - x0;
}
#else
template <typename T>
std::int32_t Run(const T*, std::ptrdiff_t, std::uint32_t, std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                 T* const*) {
  return 0;  // one lane: the plain form does it all
}
#endif

std::int32_t Run8(const std::uint8_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::uint32_t colour,
                  std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint8_t* const planes[3]) {
  return Run(raw, stride, greenParity, colour, maxv, x0, x1, planes);
}
std::int32_t Run16(const std::uint16_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::uint32_t colour,
                   std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint16_t* const planes[3]) {
  return Run(raw, stride, greenParity, colour, maxv, x0, x1, planes);
}

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

HWY_EXPORT(Run8);
HWY_EXPORT(Run16);

std::int32_t VngRun8(const std::uint8_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::uint32_t colour,
                     std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint8_t* const planes[3]) {
  if (x0 >= x1 || (colour != 0 && colour != 2)) return 0;
  return HWY_DYNAMIC_DISPATCH(Run8)(raw, stride, greenParity & 1, colour, maxv, x0, x1, planes);
}
std::int32_t VngRun16(const std::uint16_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity,
                      std::uint32_t colour, std::int32_t maxv, std::int32_t x0, std::int32_t x1,
                      std::uint16_t* const planes[3]) {
  if (x0 >= x1 || (colour != 0 && colour != 2)) return 0;
  return HWY_DYNAMIC_DISPATCH(Run16)(raw, stride, greenParity & 1, colour, maxv, x0, x1, planes);
}

}  // namespace vondra::kernels
#endif  // HWY_ONCE
