// The edge-directed demosaic's vector form. The main loops work on column pairs (see
// Pairs): each site computes only its own rule. The columns a run of pairs cannot start
// on go through a one-lane form in 32-bit lanes, in which every lane computes both the
// green-site and the colour-site rule and keeps the one its column needs. The guided fit
// divides in floating point, which truncates to the same quotient as the integer
// division: the operands are exact (below 2^24 in float for 8-bit samples, below 2^53 in
// double for 16-bit ones) and a quotient that is not whole lies at least 1 / |divisor|
// from the next integer, far more than the rounding error.
#include "kernels/edge_directed_row.h"

#include <type_traits>

// Storing pixels of three bytes is a tenth of the time here; with byte permutes it is two
// steps a vector, so this file also builds the target that has them. CMake sets the same
// for its tests, so they run that target too.
#ifndef HWY_WANT_AVX3_DL
#define HWY_WANT_AVX3_DL
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/edge_directed_row.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/cache_control.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The int32 lanes a run of T samples is worked in: as many as the quotient's float type
// (float for 8-bit samples, double for 16-bit) has.
template <typename T>
using WideTag = std::conditional_t<sizeof(T) == 1, hn::ScalableTag<std::int32_t>, hn::Rebind<std::int32_t, hn::ScalableTag<double>>>;

template <class D, typename T>
HWY_INLINE hn::Vec<D> Load(D d, const T* p) {
  return hn::PromoteTo(d, hn::LoadU(hn::Rebind<T, D>(), p));
}

template <class D, typename T>
HWY_INLINE void Store(D, hn::Vec<D> v, T* p) {
  hn::StoreU(hn::DemoteTo(hn::Rebind<T, D>(), v), hn::Rebind<T, D>(), p);
}

// v / 4, rounding toward zero.
template <class D>
HWY_INLINE hn::Vec<D> Quarter(D d, hn::Vec<D> v) {
  constexpr int kSign = static_cast<int>(sizeof(hn::TFromD<D>) * 8 - 1);
  return hn::ShiftRight<2>(hn::Add(v, hn::And(hn::ShiftRight<kSign>(v), hn::Set(d, 3))));
}

template <class D>
HWY_INLINE hn::Vec<D> Clamp(D d, hn::Vec<D> v, hn::Vec<D> maxv) {
  return hn::Min(hn::Max(v, hn::Zero(d)), maxv);
}

// Lanes whose column x + lane is a green site.
template <class D>
HWY_INLINE hn::Mask<D> GreenLanes(D d, std::int32_t x, std::uint32_t greenParity) {
  const auto one = hn::Set(d, 1);
  const auto parity = hn::And(hn::Add(hn::Iota(d, 0), hn::Set(d, x)), one);
  return hn::Eq(parity, hn::Set(d, static_cast<std::int32_t>(greenParity)));
}

// a * b / den, rounding toward zero; den is never 0.
template <typename T, class D>
HWY_INLINE hn::Vec<D> MulDiv(D d, hn::Vec<D> a, hn::Vec<D> b, hn::Vec<D> den) {
  if constexpr (sizeof(T) == 1) {
    const hn::RebindToFloat<D> df;
    const auto q = hn::Div(hn::Mul(hn::ConvertTo(df, a), hn::ConvertTo(df, b)), hn::ConvertTo(df, den));
    return hn::ConvertTo(d, q);
  } else {
    const hn::Rebind<double, D> dd;
    const auto q = hn::Div(hn::Mul(hn::PromoteTo(dd, a), hn::PromoteTo(dd, b)), hn::PromoteTo(dd, den));
    return hn::DemoteTo(d, q);
  }
}

// The guided colour at a pixel of green gc from neighbours 1 and 2, clamped.
template <typename T, class D>
HWY_INLINE hn::Vec<D> Guided(D d, hn::Vec<D> gc, hn::Vec<D> g1, hn::Vec<D> c1, hn::Vec<D> g2, hn::Vec<D> c2,
                             hn::Vec<D> maxv) {
  const auto between = hn::Or(hn::And(hn::Lt(g1, gc), hn::Lt(gc, g2)), hn::And(hn::Lt(g2, gc), hn::Lt(gc, g1)));
  const auto den = hn::IfThenElse(between, hn::Sub(g2, g1), hn::Set(d, 1));
  const auto fit = hn::Add(c1, MulDiv<T>(d, hn::Sub(gc, g1), hn::Sub(c2, c1), den));
  const auto mean = hn::Add(Quarter(d, hn::Sub(hn::Sub(hn::Add(gc, gc), g1), g2)), hn::ShiftRight<1>(hn::Add(c1, c2)));
  return Clamp(d, hn::IfThenElse(between, fit, mean), maxv);
}

template <class D, typename T>
HWY_INLINE void GreenAt(D d, const T* raw, std::ptrdiff_t s, std::uint32_t greenParity, hn::Vec<D> maxv,
                        std::int32_t x, T* green) {
  const T* a = raw + x;
  const auto c = Load(d, a);
  const auto n1 = Load(d, a - s), s1 = Load(d, a + s), w1 = Load(d, a - 1), e1 = Load(d, a + 1);
  const auto n2 = Load(d, a - 2 * s), s2 = Load(d, a + 2 * s), w2 = Load(d, a - 2), e2 = Load(d, a + 2);
  const auto vert = hn::Abs(hn::Sub(n1, s1)), horz = hn::Abs(hn::Sub(w1, e1));
  auto twice = [](hn::Vec<D> v) { return hn::Add(v, v); };
  // Estimate along direction o: 3 a[o] + a[-o] + c - a[2o]; N, E, W, S, ties to the first.
  auto estimate = [&](hn::Vec<D> near, hn::Vec<D> opposite, hn::Vec<D> far) {
    return hn::Sub(hn::Add(hn::Add(hn::Add(twice(near), near), opposite), c), far);
  };
  auto best = hn::Add(vert, twice(hn::Abs(hn::Sub(n2, c))));
  auto e = estimate(n1, s1, n2);
  const hn::Vec<D> costs[3] = {hn::Add(horz, twice(hn::Abs(hn::Sub(e2, c)))),
                               hn::Add(horz, twice(hn::Abs(hn::Sub(w2, c)))),
                               hn::Add(vert, twice(hn::Abs(hn::Sub(s2, c))))};
  const hn::Vec<D> estimates[3] = {estimate(e1, w1, e2), estimate(w1, e1, w2), estimate(s1, n1, s2)};
  for (int k = 0; k < 3; ++k) {
    const auto smaller = hn::Lt(costs[k], best);
    e = hn::IfThenElse(smaller, estimates[k], e);
    best = hn::Min(best, costs[k]);
  }
  const auto g = hn::IfThenElse(GreenLanes(d, x, greenParity), c, Clamp(d, Quarter(d, e), maxv));
  Store(d, g, green);
}

// `up`, `row` and `down` point at the greens of column x.
template <class D, typename T>
HWY_INLINE void ColourAt(D d, const T* raw, std::ptrdiff_t s, const T* up, const T* row, const T* down,
                         std::uint32_t greenParity, hn::Vec<D> maxv, std::int32_t x, T* same, T* other) {
  const T* a = raw + x;
  const auto c = Load(d, a);
  const auto gc = Load(d, row);
  const auto isGreen = GreenLanes(d, x, greenParity);
  // Own colour: the sample, or at green sites the fit along the row.
  const auto horizontal = Guided<T>(d, gc, Load(d, row - 1), Load(d, a - 1), Load(d, row + 1),
                                    Load(d, a + 1), maxv);
  Store(d, hn::IfThenElse(isGreen, horizontal, c), same);

  // The missing colour: along the column at green sites, along the smoother diagonal
  // elsewhere; the inputs are chosen first, so one fit serves every lane.
  const auto gNW = Load(d, up - 1), gNE = Load(d, up + 1);
  const auto gSW = Load(d, down - 1), gSE = Load(d, down + 1);
  const auto aNW = Load(d, a - s - 1), aNE = Load(d, a - s + 1), aSW = Load(d, a + s - 1), aSE = Load(d, a + s + 1);
  auto dist = [](hn::Vec<D> p, hn::Vec<D> q) { return hn::Abs(hn::Sub(p, q)); };
  const auto dMain = hn::Add(hn::Add(hn::Add(dist(Load(d, a + 2 * s + 2), c), dist(Load(d, a - 2 * s - 2), c)),
                                     hn::Add(dist(aNW, aSE), dist(gSE, gc))),
                             dist(gNW, gc));
  const auto dAnti = hn::Add(hn::Add(hn::Add(dist(Load(d, a + 2 * s - 2), c), dist(Load(d, a - 2 * s + 2), c)),
                                     hn::Add(dist(aSW, aNE), dist(gNE, gc))),
                             dist(gSW, gc));
  const auto alongMain = hn::Lt(dMain, dAnti);
  const auto g1 = hn::IfThenElse(isGreen, Load(d, up), hn::IfThenElse(alongMain, gNW, gNE));
  const auto c1 = hn::IfThenElse(isGreen, Load(d, a - s), hn::IfThenElse(alongMain, aNW, aNE));
  const auto g2 = hn::IfThenElse(isGreen, Load(d, down), hn::IfThenElse(alongMain, gSE, gSW));
  const auto c2 = hn::IfThenElse(isGreen, Load(d, a + s), hn::IfThenElse(alongMain, aSE, aSW));
  Store(d, Guided<T>(d, gc, g1, c1, g2, c2, maxv), other);
}

// trunc(v) of lanes known to lie in int32 range: the conversion alone, without the fix-up of
// lanes beyond it that ConvertTo adds.
template <class DI, class VF>
HWY_INLINE hn::Vec<DI> TruncToInt(DI di, VF v) {
#if HWY_ARCH_X86 && (HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL)
  if constexpr (hn::MaxLanes(di) == 16) return hn::Vec<DI>{_mm512_cvttps_epi32(v.raw)};
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
  if constexpr (hn::MaxLanes(di) == 8) return hn::Vec<DI>{_mm256_cvttps_epi32(v.raw)};
#endif
  return hn::ConvertTo(di, v);
}

#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX3_DL
// 64 pixels of three bytes from three planes of 64, each output vector from two byte
// permutes. A plane is in column order, or in the order a saturating pack of pair lanes
// leaves (see Pairs::StorePacked).
constexpr int PackedPosition(int column) { return 16 * (column / 16) + 8 * (column & 1) + ((column >> 1) & 7); }

struct RgbTables {
  alignas(64) std::uint8_t pair[3][64];   // from planes 0 and 1 (bit 6 picks plane 1)
  alignas(64) std::uint8_t third[3][64];  // from plane 2
  std::uint64_t thirdLanes[3];
};
constexpr RgbTables MakeRgbTables(bool outerPlanesPacked) {
  RgbTables t{};
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 64; ++j) {
      const int byte = 64 * k + j, pixel = byte / 3, sample = byte % 3;
      const int outer = outerPlanesPacked ? PackedPosition(pixel) : pixel;
      if (sample == 2) {
        t.third[k][j] = static_cast<std::uint8_t>(outer);
        t.thirdLanes[k] |= std::uint64_t{1} << j;
      } else {
        t.pair[k][j] = static_cast<std::uint8_t>(sample == 0 ? outer : 64 + pixel);
      }
    }
  }
  return t;
}
alignas(64) constexpr RgbTables kRgbNatural = MakeRgbTables(false);
alignas(64) constexpr RgbTables kRgbPacked = MakeRgbTables(true);

HWY_INLINE void StoreRgb64(const RgbTables& t, __m512i a, __m512i b, __m512i c, std::uint8_t* p) {
  for (int k = 0; k < 3; ++k) {
    const __m512i two = _mm512_permutex2var_epi8(a, _mm512_load_si512(t.pair[k]), b);
    const __m512i all = _mm512_mask_permutexvar_epi8(two, t.thirdLanes[k], _mm512_load_si512(t.third[k]), c);
    _mm512_storeu_si512(p + 64 * k, all);
  }
}
#endif

// Pixels of three samples from three planes in column order.
template <class D>
HWY_INLINE void StoreRgb(hn::Vec<D> a, hn::Vec<D> b, hn::Vec<D> c, D d, hn::TFromD<D>* p) {
#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX3_DL
  if constexpr (sizeof(hn::TFromD<D>) == 1 && hn::MaxLanes(d) == 64) {
    StoreRgb64(kRgbNatural, a.raw, b.raw, c.raw, p);
    return;
  }
#endif
  hn::StoreInterleaved3(a, b, c, d, p);
}

// The raw rows y - 2 .. y + 2 (at column 0) and the greens of rows y - 1 .. y + 1 (at
// column x0 - 1) of a run of colour pixels.
template <typename T>
struct ColourRows {
  const T* m2;
  const T* m1;
  const T* z;
  const T* p1;
  const T* p2;
  const T* up;
  const T* row;
  const T* down;
};

#if HWY_TARGET != HWY_SCALAR
// The pair form: a lane holds two neighbouring columns of a row, a colour site in its low
// half and the green site right of it in its high half, so the sites of each kind come
// out with a mask or a shift, no shuffles, and 8-bit samples work in 16-bit lanes.
template <typename T>
struct Pairs {
  using W = std::conditional_t<sizeof(T) == 1, std::uint16_t, std::uint32_t>;
  using S = std::make_signed_t<W>;
  static constexpr int kBits = sizeof(T) * 8;
  hn::ScalableTag<W> dw;
  hn::RebindToSigned<decltype(dw)> ds;
  hn::Repartition<T, decltype(dw)> dt;  // the samples of those lanes, twice as many
  using V = hn::Vec<decltype(ds)>;

  // The lanes over samples p[0 .. 2n): lane i holds p[2i] low, p[2i + 1] high.
  HWY_INLINE V Load(const T* p) const { return hn::BitCast(ds, hn::LoadU(dt, p)); }
  HWY_INLINE V Lo(V v) const { return hn::And(v, hn::Set(ds, static_cast<S>((W{1} << kBits) - 1))); }
  HWY_INLINE V Hi(V v) const { return hn::BitCast(ds, hn::ShiftRight<kBits>(hn::BitCast(dw, v))); }
  HWY_INLINE V Join(V lo, V hi) const { return hn::Or(lo, hn::ShiftLeft<kBits>(hi)); }
  HWY_INLINE hn::Vec<decltype(dt)> Samples(V v) const { return hn::BitCast(dt, v); }

  // floor(a * b / den) of non-negative lanes below 2^kBits, den >= 1. In floating point,
  // exact as the header explains; 8-bit lanes divide their even and odd halves in float
  // (the quotient, whole and non-negative, truncates to the floor), 16-bit ones their lower
  // and upper halves in double.
  HWY_INLINE V MulDivFloor(V a, V b, V den) const {
    if constexpr (sizeof(T) == 1) {
      const hn::Repartition<std::uint32_t, decltype(dw)> du;
      const hn::RebindToSigned<decltype(du)> di;
      const hn::RebindToFloat<decltype(du)> df;
      const auto n = hn::BitCast(du, hn::Mul(a, b));  // below 2^16: the low halves are exact
      const auto d = hn::BitCast(du, den);
      const auto low = hn::Set(du, 0xFFFFu);
      // The quotients are below 2^16, so the even one leaves the upper half clear.
      auto quotient = [&](hn::Vec<decltype(du)> nn, hn::Vec<decltype(du)> dd) {
        const auto q = hn::Div(hn::ConvertTo(df, hn::BitCast(di, nn)), hn::ConvertTo(df, hn::BitCast(di, dd)));
        return hn::BitCast(du, TruncToInt(di, q));
      };
      const auto even = quotient(hn::And(n, low), hn::And(d, low));
      const auto odd = quotient(hn::ShiftRight<16>(n), hn::ShiftRight<16>(d));
      return hn::BitCast(ds, hn::Or(even, hn::ShiftLeft<16>(odd)));
    } else {
      const hn::Half<decltype(ds)> dh;
      const hn::Rebind<double, decltype(dh)> dd;
      auto quotient = [&](hn::Vec<decltype(dh)> x, hn::Vec<decltype(dh)> y, hn::Vec<decltype(dh)> z) {
        return hn::DemoteTo(dh, hn::Div(hn::Mul(hn::PromoteTo(dd, x), hn::PromoteTo(dd, y)), hn::PromoteTo(dd, z)));
      };
      const auto lower = quotient(hn::LowerHalf(dh, a), hn::LowerHalf(dh, b), hn::LowerHalf(dh, den));
      const auto upper = quotient(hn::UpperHalf(dh, a), hn::UpperHalf(dh, b), hn::UpperHalf(dh, den));
      return hn::Combine(ds, upper, lower);
    }
  }

  // The guided colour, clamped unless the caller's saturating pack clamps it. Where gc lies
  // strictly between g1 and g2 the fit's quotient has the sign of c2 - c1, so it is taken of
  // magnitudes.
  template <bool kClamp = true>
  HWY_INLINE V Guided(V gc, V g1, V c1, V g2, V c2, V maxv) const {
    // gc lies strictly between g1 and g2 exactly when |2 gc - g1 - g2| < |g2 - g1|; the
    // first is the mean's green term too, the second the fit's divisor.
    const V rise = hn::Sub(gc, g1);
    const V twice = hn::Add(rise, hn::Sub(gc, g2));
    const V size = hn::Abs(twice), span = hn::Abs(hn::Sub(g2, g1));
    const auto between = hn::Lt(size, span);
    const V diff = hn::Sub(c2, c1);
    const V q = MulDivFloor(hn::Abs(rise), hn::Abs(diff), hn::IfThenElse(between, span, hn::Set(ds, 1)));
    const V fit = hn::IfThenElse(hn::Lt(diff, hn::Zero(ds)), hn::Sub(c1, q), hn::Add(c1, q));
    // trunc(twice / 4): a quarter of the magnitude, negated where twice is negative.
    const V quarter = hn::ShiftRight<2>(size);
    const V signedQuarter = hn::IfThenElse(hn::Lt(twice, hn::Zero(ds)), hn::Neg(quarter), quarter);
    const V mean = hn::Add(signedQuarter, hn::ShiftRight<1>(hn::Add(c1, c2)));
    const V v = hn::IfThenElse(between, fit, mean);
    if constexpr (kClamp) {
      return Clamp(ds, v, maxv);
    } else {
      return v;
    }
  }

  // Green of the colour sites x, x + 2, ... and the green sites after them, to green[0 ..).
  HWY_INLINE void Green(const T* raw, std::ptrdiff_t s, V maxv, std::int32_t x, T* green) const {
    const T* a = raw + x;
    // The row three down is the one the next row's greens read first: ask for it now, or
    // every row starts with a wait on memory.
    hwy::Prefetch(a + 3 * s);
    const V here = Load(a), left = Load(a - 2);
    const V c = Lo(here), w1 = Hi(left), w2 = Lo(left), e1 = Hi(here), e2 = Lo(Load(a + 2));
    const V n1 = Lo(Load(a - s)), s1 = Lo(Load(a + s)), n2 = Lo(Load(a - 2 * s)), s2 = Lo(Load(a + 2 * s));
    const V vert = hn::Abs(hn::Sub(n1, s1)), horz = hn::Abs(hn::Sub(w1, e1));
    auto cost = [&](V axis, V far) { return hn::Add(axis, hn::ShiftLeft<1>(hn::Abs(hn::Sub(far, c)))); };
    // 3 a[o] + a[-o] + c - a[2o] = (a[o] + a[-o] + c) + 2 a[o] - a[2o], the bracket shared by
    // the two directions of an axis; N, E, W, S, ties to the first.
    const V column = hn::Add(hn::Add(n1, s1), c), row = hn::Add(hn::Add(w1, e1), c);
    auto estimate = [](V axis, V near, V far) { return hn::Sub(hn::Add(axis, hn::ShiftLeft<1>(near)), far); };
    V best = cost(vert, n2);
    V e = estimate(column, n1, n2);
    const V costs[3] = {cost(horz, e2), cost(horz, w2), cost(vert, s2)};
    const V estimates[3] = {estimate(row, e1, e2), estimate(row, w1, w2), estimate(column, s1, s2)};
    for (int k = 0; k < 3; ++k) {
      e = hn::IfThenElse(hn::Lt(costs[k], best), estimates[k], e);
      best = hn::Min(best, costs[k]);
    }
    // clamp(trunc(e / 4)): a negative e gives 0 either way.
    const V g = hn::Min(hn::ShiftRight<2>(hn::Max(e, hn::Zero(ds))), maxv);
    hn::StoreU(Samples(Join(g, hn::BitCast(ds, hn::ShiftRight<kBits>(hn::BitCast(dw, here))))), dt, green);
  }

  // The samples of the pixels of the colour sites x, x + 2, ... (low halves) and the green
  // sites after them (high halves): the row's own colour, green, the other colour.
  struct Block {
    V colour, sameRight;  // the colour site's sample; the green site's guided value
    V otherHere, otherRight;
    hn::Vec<decltype(dt)> green;
  };

  // `i` indexes column x in the green rows.
  template <bool kClamp>
  HWY_INLINE Block Colour(const ColourRows<T>& r, std::int32_t x, std::ptrdiff_t i, V maxv) const {
    const V here = Load(r.z + x), right = Load(r.z + x + 2);
    const V nw = Load(r.m1 + x - 1), ne = Load(r.m1 + x + 1), sw = Load(r.p1 + x - 1), se = Load(r.p1 + x + 1);
    const V gMid = Load(r.row + i), gRight = Load(r.row + i + 2);
    const V gNW = Lo(Load(r.up + i - 1)), gNE = Lo(Load(r.up + i + 1));
    const V gSW = Lo(Load(r.down + i - 1)), gSE = Lo(Load(r.down + i + 1));
    const V c = Lo(here), gc = Lo(gMid);
    const V aNW = Lo(nw), aNE = Lo(ne), aSW = Lo(sw), aSE = Lo(se);
    auto dist = [](V p, V q) { return hn::Abs(hn::Sub(p, q)); };
    // Colour site: the other colour along the smoother diagonal, ties to the anti-diagonal.
    const V dMain = hn::Add(hn::Add(hn::Add(dist(Lo(Load(r.p2 + x + 2)), c), dist(Lo(Load(r.m2 + x - 2)), c)),
                                    hn::Add(dist(aNW, aSE), dist(gSE, gc))),
                            dist(gNW, gc));
    const V dAnti = hn::Add(hn::Add(hn::Add(dist(Lo(Load(r.p2 + x - 2)), c), dist(Lo(Load(r.m2 + x + 2)), c)),
                                    hn::Add(dist(aSW, aNE), dist(gNE, gc))),
                            dist(gSW, gc));
    const auto alongMain = hn::Lt(dMain, dAnti);
    Block b;
    b.colour = c;
    b.otherHere = Guided<kClamp>(gc, hn::IfThenElse(alongMain, gNW, gNE), hn::IfThenElse(alongMain, aNW, aNE),
                                 hn::IfThenElse(alongMain, gSE, gSW), hn::IfThenElse(alongMain, aSE, aSW), maxv);
    // Green site (column x + 1): the row's colour along the row, the other along the column.
    const V gcRight = Hi(gMid);
    b.sameRight = Guided<kClamp>(gcRight, gc, c, Lo(gRight), Lo(right), maxv);
    b.otherRight = Guided<kClamp>(gcRight, gNE, aNE, gSE, aSE, maxv);
    b.green = Samples(gMid);
    return b;
  }

  // The block's pixels of `kChannels` samples, `kColour` the row's own colour; a fourth
  // sample keeps its value.
  template <std::uint8_t kColour, std::uint32_t kChannels>
  HWY_INLINE void Store(const Block& b, T* pixels) const {
    const auto same = Samples(Join(b.colour, b.sameRight));
    const auto other = Samples(Join(b.otherHere, b.otherRight));
    const auto first = kColour == 0 ? same : other, last = kColour == 0 ? other : same;
    if constexpr (kChannels == 3) {
      StoreRgb(first, b.green, last, dt, pixels);
    } else {
      hn::Vec<decltype(dt)> keep[4];
      hn::LoadInterleaved4(dt, pixels, keep[0], keep[1], keep[2], keep[3]);
      hn::StoreInterleaved4(first, b.green, last, keep[3], dt, pixels);
    }
  }

#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX3_DL
  // Three-sample pixels of 8-bit samples whose guided values were left unclamped, where the
  // top is 255: a saturating pack clamps and joins each pair of halves in one step, and the
  // store's permutes undo the order it leaves.
  template <std::uint8_t kColour>
  HWY_INLINE void StorePacked(const Block& b, T* pixels) const {
    static_assert(sizeof(T) == 1);
    const __m512i same = _mm512_packus_epi16(b.colour.raw, b.sameRight.raw);
    const __m512i other = _mm512_packus_epi16(b.otherHere.raw, b.otherRight.raw);
    StoreRgb64(kRgbPacked, kColour == 0 ? same : other, b.green.raw, kColour == 0 ? other : same, pixels);
  }
#endif
};
#endif  // HWY_TARGET != HWY_SCALAR

template <typename T>
void GreenRun(const T* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::int32_t maxv, std::int32_t x0,
              std::int32_t x1, T* green) {
  std::int32_t x = x0;
#if HWY_TARGET != HWY_SCALAR
  const Pairs<T> pairs;
  const std::int32_t span = 2 * static_cast<std::int32_t>(hn::Lanes(pairs.dw));
  if (static_cast<std::uint32_t>(x & 1) == greenParity && x < x1) green[0] = raw[x++];
  const auto maxLanes = hn::Set(pairs.ds, static_cast<typename Pairs<T>::S>(maxv));
  for (; x + span <= x1; x += span) pairs.Green(raw, stride, maxLanes, x, green + (x - x0));
  // The rest again through one last run that ends at x1 (or one column short of it): it
  // writes some greens a second time, with the same values.
  if (x < x1 && x1 - x0 > span) {
    x = x1 - span - (static_cast<std::uint32_t>((x1 - span) & 1) == greenParity ? 1 : 0);
    pairs.Green(raw, stride, maxLanes, x, green + (x - x0));
    x += span;
  }
#endif
  const hn::CappedTag<std::int32_t, 1> d1;
  for (; x < x1; ++x) GreenAt(d1, raw, stride, greenParity, hn::Set(d1, maxv), x, green + (x - x0));
}

#if HWY_TARGET != HWY_SCALAR
// The pair runs of a row from column x (a colour site): whole runs, then one last run that
// ends at x1 (or one column short of it), which writes some pixels a second time with the
// same samples. Returns the first column no run wrote.
template <typename T, std::uint8_t kColour, std::uint32_t kChannels, bool kPacked>
std::int32_t ColourRuns(const Pairs<T>& pairs, const ColourRows<T>& r, std::int32_t maxv, std::int32_t x0,
                        std::int32_t x, std::int32_t x1, T* pixels) {
  const std::int32_t span = 2 * static_cast<std::int32_t>(hn::Lanes(pairs.dw));
  const auto maxLanes = hn::Set(pairs.ds, static_cast<typename Pairs<T>::S>(maxv));
  constexpr bool kPack = kPacked && sizeof(T) == 1 && kChannels == 3;
  const std::int32_t whole = (x1 - x) / span, after = x + whole * span;
  const std::int32_t last = x1 - span - (((x1 - span) ^ x) & 1);  // the parity of x
  const bool tail = after < x1 && last >= x0;
  // One call site, so the block inlines.
  for (std::int32_t k = 0, runs = whole + (tail ? 1 : 0); k < runs; ++k) {
    const std::int32_t at = k < whole ? x + k * span : last;
    const auto block = pairs.template Colour<!kPack>(r, at, at - x0 + 1, maxLanes);
    T* px = pixels + static_cast<std::ptrdiff_t>(at) * kChannels;
#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX3_DL
    if constexpr (kPack) {
      pairs.template StorePacked<kColour>(block, px);
      continue;
    }
#endif
    pairs.template Store<kColour, kChannels>(block, px);
  }
  return tail ? last + span : after;
}
#endif

// Pixels of columns [x0, x1) of an output row of `channels` samples (`pixels` at column 0).
template <typename T>
void ColourPixels(const T* raw, std::ptrdiff_t stride, const T* up, const T* row, const T* down,
                  std::uint32_t greenParity, std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint8_t colour,
                  std::uint32_t channels, T* pixels) {
  const std::uint8_t lacking = static_cast<std::uint8_t>(2 - colour);
  const hn::CappedTag<std::int32_t, 1> d1;
  // One column at a time through the lane rule.
  auto single = [&](std::int32_t x) {
    const std::ptrdiff_t i = x - x0 + 1;
    T same[1], other[1];
    ColourAt(d1, raw, stride, up + i, row + i, down + i, greenParity, hn::Set(d1, maxv), x, same, other);
    T* px = pixels + static_cast<std::ptrdiff_t>(x) * channels;
    px[colour] = same[0], px[1] = row[i], px[lacking] = other[0];
  };
  std::int32_t x = x0;
#if HWY_TARGET != HWY_SCALAR
  if (static_cast<std::uint32_t>(x & 1) == greenParity && x < x1) single(x++);
  const Pairs<T> pairs;
  const ColourRows<T> r{raw - 2 * stride, raw - stride, raw, raw + stride, raw + 2 * stride, up, row, down};
  bool packed = false;
#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX3_DL
  packed = sizeof(T) == 1 && channels == 3 && maxv == 255;
#endif
  // The row's colour as a type, so each form is its own loop.
  auto runs = [&](auto colourOfRow) {
    constexpr std::uint8_t kColour = decltype(colourOfRow)::value;
    if (packed) return ColourRuns<T, kColour, 3, true>(pairs, r, maxv, x0, x, x1, pixels);
    if (channels == 3) return ColourRuns<T, kColour, 3, false>(pairs, r, maxv, x0, x, x1, pixels);
    return ColourRuns<T, kColour, 4, false>(pairs, r, maxv, x0, x, x1, pixels);
  };
  x = colour == 0 ? runs(std::integral_constant<std::uint8_t, 0>{}) : runs(std::integral_constant<std::uint8_t, 2>{});
#endif
  for (; x < x1; ++x) single(x);
}

template <typename T>
void Interleave(const T* c0, const T* c1, const T* c2, std::int32_t n, T* pixels) {
  std::int32_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<T> d;
  const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(d));
  for (; i + lanes <= n; i += lanes) {
    hn::StoreInterleaved3(hn::LoadU(d, c0 + i), hn::LoadU(d, c1 + i), hn::LoadU(d, c2 + i), d,
                          pixels + 3 * static_cast<std::ptrdiff_t>(i));
  }
#endif
  for (; i < n; ++i) {
    T* px = pixels + 3 * static_cast<std::ptrdiff_t>(i);
    px[0] = c0[i], px[1] = c1[i], px[2] = c2[i];
  }
}

void GreenRun8(const std::uint8_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::int32_t maxv,
               std::int32_t x0, std::int32_t x1, std::uint8_t* green) {
  GreenRun(raw, stride, greenParity, maxv, x0, x1, green);
}
void GreenRun16(const std::uint16_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::int32_t maxv,
                std::int32_t x0, std::int32_t x1, std::uint16_t* green) {
  GreenRun(raw, stride, greenParity, maxv, x0, x1, green);
}
void ColourPixels8(const std::uint8_t* raw, std::ptrdiff_t stride, const std::uint8_t* up, const std::uint8_t* row,
                   const std::uint8_t* down, std::uint32_t greenParity, std::int32_t maxv, std::int32_t x0,
                   std::int32_t x1, std::uint8_t colour, std::uint32_t channels, std::uint8_t* pixels) {
  ColourPixels(raw, stride, up, row, down, greenParity, maxv, x0, x1, colour, channels, pixels);
}
void ColourPixels16(const std::uint16_t* raw, std::ptrdiff_t stride, const std::uint16_t* up,
                    const std::uint16_t* row, const std::uint16_t* down, std::uint32_t greenParity, std::int32_t maxv,
                    std::int32_t x0, std::int32_t x1, std::uint8_t colour, std::uint32_t channels,
                    std::uint16_t* pixels) {
  ColourPixels(raw, stride, up, row, down, greenParity, maxv, x0, x1, colour, channels, pixels);
}
void Interleave8(const std::uint8_t* c0, const std::uint8_t* c1, const std::uint8_t* c2, std::int32_t n,
                 std::uint8_t* pixels) {
  Interleave(c0, c1, c2, n, pixels);
}
void Interleave16(const std::uint16_t* c0, const std::uint16_t* c1, const std::uint16_t* c2, std::int32_t n,
                  std::uint16_t* pixels) {
  Interleave(c0, c1, c2, n, pixels);
}

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

HWY_EXPORT(GreenRun8);
HWY_EXPORT(GreenRun16);
HWY_EXPORT(ColourPixels8);
HWY_EXPORT(ColourPixels16);
HWY_EXPORT(Interleave8);
HWY_EXPORT(Interleave16);

void EdgeGreenRun8(const std::uint8_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::int32_t maxv,
                   std::int32_t x0, std::int32_t x1, std::uint8_t* green) {
  if (x0 < x1) HWY_DYNAMIC_DISPATCH(GreenRun8)(raw, stride, greenParity & 1, maxv, x0, x1, green);
}
void EdgeGreenRun16(const std::uint16_t* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::int32_t maxv,
                    std::int32_t x0, std::int32_t x1, std::uint16_t* green) {
  if (x0 < x1) HWY_DYNAMIC_DISPATCH(GreenRun16)(raw, stride, greenParity & 1, maxv, x0, x1, green);
}
void EdgeColourPixels8(const std::uint8_t* raw, std::ptrdiff_t stride, const std::uint8_t* greenUp,
                       const std::uint8_t* greenRow, const std::uint8_t* greenDown, std::uint32_t greenParity,
                       std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint8_t colour,
                       std::uint32_t channels, std::uint8_t* pixels) {
  if (x0 < x1 && colour != 1 && colour <= 2 && (channels == 3 || channels == 4)) {
    HWY_DYNAMIC_DISPATCH(ColourPixels8)(raw, stride, greenUp, greenRow, greenDown, greenParity & 1, maxv, x0, x1,
                                        colour, channels, pixels);
  }
}
void EdgeColourPixels16(const std::uint16_t* raw, std::ptrdiff_t stride, const std::uint16_t* greenUp,
                        const std::uint16_t* greenRow, const std::uint16_t* greenDown, std::uint32_t greenParity,
                        std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint8_t colour,
                        std::uint32_t channels, std::uint16_t* pixels) {
  if (x0 < x1 && colour != 1 && colour <= 2 && (channels == 3 || channels == 4)) {
    HWY_DYNAMIC_DISPATCH(ColourPixels16)(raw, stride, greenUp, greenRow, greenDown, greenParity & 1, maxv, x0, x1,
                                         colour, channels, pixels);
  }
}
void InterleaveRun8(const std::uint8_t* c0, const std::uint8_t* c1, const std::uint8_t* c2, std::int32_t n,
                    std::uint8_t* pixels) {
  if (n > 0) HWY_DYNAMIC_DISPATCH(Interleave8)(c0, c1, c2, n, pixels);
}
void InterleaveRun16(const std::uint16_t* c0, const std::uint16_t* c1, const std::uint16_t* c2, std::int32_t n,
                     std::uint16_t* pixels) {
  if (n > 0) HWY_DYNAMIC_DISPATCH(Interleave16)(c0, c1, c2, n, pixels);
}

}  // namespace vondra::kernels
#endif  // HWY_ONCE
