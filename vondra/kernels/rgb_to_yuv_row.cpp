// RGB to YUV over a run of pixels, compiled once per Highway target.
#include "kernels/rgb_to_yuv_row.h"

#include "kernels/rgb_to_yuv.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/rgb_to_yuv_row.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <typename T>
void RgbToYuvRowVec(const T* HWY_RESTRICT rgb, T* HWY_RESTRICT yuv, std::size_t pixels, std::uint32_t redIndex,
                    std::uint8_t bitDepth) {
  constexpr unsigned kBits = sizeof(T) * 8;
  constexpr std::uint32_t kAll = (1u << kBits) - 1u;
  const unsigned depth = bitDepth < 1 ? 1u : (bitDepth > kBits ? kBits : bitDepth);
  const std::uint32_t maxv = kAll >> (kBits - depth);
  const std::uint32_t s = maxv / 255u;

  const hn::ScalableTag<double> d;
  const hn::Rebind<std::int32_t, decltype(d)> di;
  const hn::Rebind<T, decltype(d)> dt;
  const std::size_t lanes = hn::Lanes(d);
  const auto kYg = hn::Set(d, 0.5041294117647058), kYr = hn::Set(d, 0.2567882352941176),
             kYb = hn::Set(d, 0.09790588235294118), kUr = hn::Set(d, -0.1482235294117647),
             kUg = hn::Set(d, 0.2909921568627451), kUb = hn::Set(d, 0.4392156862745098),
             kVr = hn::Set(d, 0.4392156862745098), kVg = hn::Set(d, 0.36778823529411764),
             kVb = hn::Set(d, 0.07142745098039215);
  const auto offY = hn::Set(d, 16.0 * s), offC = hn::Set(d, 128.0 * s);
  const auto zero = hn::Zero(d), top = hn::Set(d, static_cast<double>(maxv));
  // Clamp then truncate toward zero: the same as the scalar rule's three cases.
  auto fit = [&](auto x) { return hn::DemoteTo(dt, hn::DemoteTo(di, hn::Min(hn::Max(x, zero), top))); };
  auto wide = [&](auto v) { return hn::PromoteTo(d, hn::PromoteTo(di, v)); };

  std::size_t i = 0;
  for (; i + lanes <= pixels; i += lanes) {
    hn::Vec<decltype(dt)> c0, c1, c2;
    hn::LoadInterleaved3(dt, rgb + 3 * i, c0, c1, c2);
    const auto r = wide(redIndex == 0 ? c0 : c2);
    const auto g = wide(c1);
    const auto b = wide(redIndex == 0 ? c2 : c0);
    const auto yv = hn::Add(hn::Add(hn::Add(hn::Mul(g, kYg), hn::Mul(r, kYr)), hn::Mul(b, kYb)), offY);
    const auto uv = hn::Add(hn::Add(hn::Sub(hn::Mul(r, kUr), hn::Mul(g, kUg)), hn::Mul(b, kUb)), offC);
    const auto vv = hn::Add(hn::Sub(hn::Sub(hn::Mul(r, kVr), hn::Mul(g, kVg)), hn::Mul(b, kVb)), offC);
    hn::StoreInterleaved3(fit(yv), fit(uv), fit(vv), dt, yuv + 3 * i);
  }
  const std::uint32_t blueIndex = 2 - redIndex;
  for (; i < pixels; ++i) {
    const T* p = rgb + 3 * i;
    T* q = yuv + 3 * i;
    RgbToYuv<T>(p[redIndex], p[1], p[blueIndex], q, q + 1, q + 2, bitDepth);
  }
}

#if HWY_TARGET != HWY_SCALAR
// Samples of 8 to 12 significant bits, none above the depth's maximum max = 2^d - 1. The
// factors are n / 255000 with integer n (65481 / 255000 for red in Y, and so on), so each
// output is the floor of an exact fraction E = N / 255000 plus the offset, unless E is a
// whole number: the double rule's rounding error (about 1e-13 of max) cannot carry a
// value across a whole number it is at least 1 / 255000 away from. E lies between about
// 16s and 240s, well inside 0..max (so no clamp acts), and so do the partial sums.
//
// The estimate lifted by 2^d lies in [2^d, 2^(d+1)), so its float holds the whole part in
// bits 23-d .. 22 and the fraction in bits 0 .. 22-d, in steps of 2^(d-23). It is within
// 2.44 steps of E + 2^d: the rounded factors (0.88 x 2^d x 2^-24, 0.44 steps), six
// roundings of values below 2^d (a quarter step each) and the lift's rounding (half a
// step); with fused multiply-adds only three roundings, 1.69 steps. Where the fraction is
// at least 3 (fused: 2) steps from a whole number, the whole part is E's floor; the other
// pixels (E a whole number among them) are redone by the double rule.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
constexpr std::uint32_t kDoubtSteps = 2;  // MulAdd is one fused rounding here
#else
constexpr std::uint32_t kDoubtSteps = 3;
#endif

template <class DF>
struct YuvEstimate {
  using DU = hn::Rebind<std::uint32_t, DF>;
  hn::Vec<DF> yr, yg, yb, ur, ug, ub, vr, vg, vb, offY, offC, lift;
  hn::Vec<DU> keep, margin, fraction, limit;
  int shift;
  YuvEstimate(DF df, unsigned depth) : shift(static_cast<int>(23 - depth)) {
    const DU du;
    const std::uint32_t maxv = (1u << depth) - 1u, s = maxv / 255u;
    auto k = [&](double n) { return hn::Set(df, static_cast<float>(n / 255000.0)); };
    yr = k(65481), yg = k(128553), yb = k(24966);
    ur = k(-37797), ug = k(-74203), ub = k(112000);
    vr = k(112000), vg = k(-93786), vb = k(-18214);
    offY = hn::Set(df, static_cast<float>(16 * s)), offC = hn::Set(df, static_cast<float>(128 * s));
    lift = hn::Set(df, static_cast<float>(maxv + 1));
    keep = hn::Set(du, maxv);
    margin = hn::Set(du, kDoubtSteps);
    const std::uint32_t frac = (1u << shift) - 1u;
    fraction = hn::Set(du, frac);
    // (F - m) mod 2^shift above frac - 2m <=> F below m or above 2^shift - m.
    limit = hn::Set(du, frac - 2 * kDoubtSteps);
  }
};

// One part of a vector, as many pixels as float lanes: the floors of Y, U, V in the
// sample type, and the lanes whose estimate is too close to a whole number to trust.
template <class DF, class DP>
HWY_INLINE hn::Mask<DF> YuvPart(DF df, DP dp, const YuvEstimate<DF>& k, hn::Vec<DP> rs, hn::Vec<DP> gs,
                                hn::Vec<DP> bs, hn::Vec<DP>& y, hn::Vec<DP>& u, hn::Vec<DP>& v) {
  const hn::Rebind<std::int32_t, DF> di;
  const hn::Rebind<std::uint32_t, DF> du;
  auto wide = [&](auto x) { return hn::ConvertTo(df, hn::PromoteTo(di, x)); };
  const auto r = wide(rs), g = wide(gs), b = wide(bs);
  const auto ey = hn::MulAdd(b, k.yb, hn::MulAdd(g, k.yg, hn::MulAdd(r, k.yr, k.offY)));
  const auto eu = hn::MulAdd(b, k.ub, hn::MulAdd(g, k.ug, hn::MulAdd(r, k.ur, k.offC)));
  const auto ev = hn::MulAdd(b, k.vb, hn::MulAdd(g, k.vg, hn::MulAdd(r, k.vr, k.offC)));
  const auto by = hn::BitCast(du, hn::Add(ey, k.lift)), bu = hn::BitCast(du, hn::Add(eu, k.lift)),
             bv = hn::BitCast(du, hn::Add(ev, k.lift));
  auto whole = [&](auto bits) {
    if constexpr (sizeof(hn::TFromD<DP>) == 1) {
      return hn::TruncateTo(dp, hn::ShiftRightSame(bits, k.shift));  // d is 8: the low byte
    } else {
      return hn::TruncateTo(dp, hn::And(hn::ShiftRightSame(bits, k.shift), k.keep));
    }
  };
  y = whole(by), u = whole(bu), v = whole(bv);
  auto off = [&](auto bits) { return hn::And(hn::Sub(bits, k.margin), k.fraction); };
  const auto worst = hn::Max(hn::Max(off(by), off(bu)), off(bv));
  return hn::RebindMask(df, hn::Gt(worst, k.limit));
}

// Redoes the doubtful pixels of one part by the double rule: one by one when they are
// at most `fewest`, else the part in double-precision vectors.
template <class DF, typename T>
HWY_INLINE void RedoDoubtful(DF df, hn::Mask<DF> doubt, const T* rgb, T* yuv, std::uint32_t redIndex,
                             std::uint8_t depth, std::size_t fewest) {
  if (HWY_LIKELY(hn::AllFalse(df, doubt))) return;
  const std::size_t lanes = hn::Lanes(df);
  if (hn::CountTrue(df, doubt) > fewest) {
    RgbToYuvRowVec(rgb, yuv, lanes, redIndex, depth);
    return;
  }
  std::uint8_t bits[8] = {};
  hn::StoreMaskBits(df, doubt, bits);
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    if (((bits[lane / 8] >> (lane % 8)) & 1) == 0) continue;
    const T* p = rgb + 3 * lane;
    T* q = yuv + 3 * lane;
    RgbToYuv<T>(p[redIndex], p[1], p[2 - redIndex], q, q + 1, q + 2, depth);
  }
}

// 8-bit samples at depth 8: whole byte vectors, worked on in quarters of float lanes, so
// that the three-way interleave runs on full vectors.
void RgbToYuvRow8Lifted(const std::uint8_t* HWY_RESTRICT rgb, std::uint8_t* HWY_RESTRICT yuv, std::size_t pixels,
                        std::uint32_t redIndex) {
  using D8 = hn::ScalableTag<std::uint8_t>;
  using DH = hn::Half<D8>;
  using DQ = hn::Half<DH>;
  using DF = hn::Rebind<float, DQ>;
  const D8 d8;
  const DH dh;
  const DQ dq;
  const DF df;
  const YuvEstimate<DF> k(df, 8);
  const std::size_t lanes = hn::Lanes(d8), quarter = hn::Lanes(dq);
  std::size_t i = 0;
  for (; i + lanes <= pixels; i += lanes) {
    hn::Vec<D8> c0, c1, c2;
    hn::LoadInterleaved3(d8, rgb + 3 * i, c0, c1, c2);
    const auto r = redIndex == 0 ? c0 : c2;
    const auto b = redIndex == 0 ? c2 : c0;
    const auto rl = hn::LowerHalf(dh, r), gl = hn::LowerHalf(dh, c1), bl = hn::LowerHalf(dh, b);
    const auto ru = hn::UpperHalf(dh, r), gu = hn::UpperHalf(dh, c1), bu = hn::UpperHalf(dh, b);
    hn::Vec<DQ> y[4], u[4], v[4];
    hn::Mask<DF> doubt[4];
    doubt[0] = YuvPart(df, dq, k, hn::LowerHalf(dq, rl), hn::LowerHalf(dq, gl), hn::LowerHalf(dq, bl), y[0], u[0],
                       v[0]);
    doubt[1] = YuvPart(df, dq, k, hn::UpperHalf(dq, rl), hn::UpperHalf(dq, gl), hn::UpperHalf(dq, bl), y[1], u[1],
                       v[1]);
    doubt[2] = YuvPart(df, dq, k, hn::LowerHalf(dq, ru), hn::LowerHalf(dq, gu), hn::LowerHalf(dq, bu), y[2], u[2],
                       v[2]);
    doubt[3] = YuvPart(df, dq, k, hn::UpperHalf(dq, ru), hn::UpperHalf(dq, gu), hn::UpperHalf(dq, bu), y[3], u[3],
                       v[3]);
    auto whole = [&](const hn::Vec<DQ>* q) {
      return hn::Combine(d8, hn::Combine(dh, q[3], q[2]), hn::Combine(dh, q[1], q[0]));
    };
    hn::StoreInterleaved3(whole(y), whole(u), whole(v), d8, yuv + 3 * i);
    for (std::size_t n = 0; n < 4; ++n) {
      const std::size_t first = i + n * quarter;
      RedoDoubtful(df, doubt[n], rgb + 3 * first, yuv + 3 * first, redIndex, 8, 2);
    }
  }
  RgbToYuvRowVec(rgb + 3 * i, yuv + 3 * i, pixels - i, redIndex, 8);
}

// 16-bit samples at depths 8 to 12, in halves of float lanes. A vector with a sample above
// the depth's maximum (where the clamps may act) runs in double precision.
void RgbToYuvRow16Lifted(const std::uint16_t* HWY_RESTRICT rgb, std::uint16_t* HWY_RESTRICT yuv, std::size_t pixels,
                         std::uint32_t redIndex, std::uint8_t depth) {
  using D16 = hn::ScalableTag<std::uint16_t>;
  using DH = hn::Half<D16>;
  using DF = hn::Rebind<float, DH>;
  const D16 d16;
  const DH dh;
  const DF df;
  const YuvEstimate<DF> k(df, depth);
  const auto top = hn::Set(d16, static_cast<std::uint16_t>((1u << depth) - 1u));
  const std::size_t lanes = hn::Lanes(d16), half = hn::Lanes(dh);
  constexpr std::size_t kFewest = 0;
  std::size_t i = 0;
  for (; i + lanes <= pixels; i += lanes) {
    hn::Vec<D16> c0, c1, c2;
    hn::LoadInterleaved3(d16, rgb + 3 * i, c0, c1, c2);
    const auto most = hn::Max(hn::Max(c0, c1), c2);
    if (HWY_UNLIKELY(!hn::AllTrue(d16, hn::Eq(hn::Min(most, top), most)))) {
      RgbToYuvRowVec(rgb + 3 * i, yuv + 3 * i, lanes, redIndex, depth);
      continue;
    }
    const auto r = redIndex == 0 ? c0 : c2;
    const auto b = redIndex == 0 ? c2 : c0;
    hn::Vec<DH> y[2], u[2], v[2];
    hn::Mask<DF> doubt[2];
    doubt[0] = YuvPart(df, dh, k, hn::LowerHalf(dh, r), hn::LowerHalf(dh, c1), hn::LowerHalf(dh, b), y[0], u[0], v[0]);
    doubt[1] = YuvPart(df, dh, k, hn::UpperHalf(dh, r), hn::UpperHalf(dh, c1), hn::UpperHalf(dh, b), y[1], u[1], v[1]);
    hn::StoreInterleaved3(hn::Combine(d16, y[1], y[0]), hn::Combine(d16, u[1], u[0]), hn::Combine(d16, v[1], v[0]),
                          d16, yuv + 3 * i);
    RedoDoubtful(df, doubt[0], rgb + 3 * i, yuv + 3 * i, redIndex, depth, kFewest);
    RedoDoubtful(df, doubt[1], rgb + 3 * (i + half), yuv + 3 * (i + half), redIndex, depth, kFewest);
  }
  RgbToYuvRowVec(rgb + 3 * i, yuv + 3 * i, pixels - i, redIndex, depth);
}
#endif

void RgbToYuvRow8Vec(const std::uint8_t* rgb, std::uint8_t* yuv, std::size_t pixels, std::uint32_t redIndex,
                     std::uint8_t bitDepth) {
#if HWY_TARGET != HWY_SCALAR
  if (bitDepth >= 8) {
    RgbToYuvRow8Lifted(rgb, yuv, pixels, redIndex);
    return;
  }
#endif
  RgbToYuvRowVec(rgb, yuv, pixels, redIndex, bitDepth);
}
void RgbToYuvRow16Vec(const std::uint16_t* rgb, std::uint16_t* yuv, std::size_t pixels, std::uint32_t redIndex,
                      std::uint8_t bitDepth) {
#if HWY_TARGET != HWY_SCALAR
  // Above 12 bits the fraction has too few steps left for the estimate to settle most
  // pixels; the double lanes do better there.
  if (bitDepth >= 8 && bitDepth <= 12) {
    RgbToYuvRow16Lifted(rgb, yuv, pixels, redIndex, bitDepth);
    return;
  }
#endif
  RgbToYuvRowVec(rgb, yuv, pixels, redIndex, bitDepth);
}

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

HWY_EXPORT(RgbToYuvRow8Vec);
HWY_EXPORT(RgbToYuvRow16Vec);

// Inputs above the depth's maximum, and 8-bit samples of any value, need no masking:
// the samples are already of the routine's width.
void RgbToYuvRow8(const std::uint8_t* rgb, std::uint8_t* yuv, std::size_t pixels, std::uint32_t redIndex,
                  std::uint8_t bitDepth) {
  if (rgb == nullptr || yuv == nullptr || pixels == 0) return;
  HWY_DYNAMIC_DISPATCH(RgbToYuvRow8Vec)(rgb, yuv, pixels, redIndex == 2 ? 2u : 0u, bitDepth);
}

void RgbToYuvRow16(const std::uint16_t* rgb, std::uint16_t* yuv, std::size_t pixels, std::uint32_t redIndex,
                   std::uint8_t bitDepth) {
  if (rgb == nullptr || yuv == nullptr || pixels == 0) return;
  HWY_DYNAMIC_DISPATCH(RgbToYuvRow16Vec)(rgb, yuv, pixels, redIndex == 2 ? 2u : 0u, bitDepth);
}

template <typename T>
void RgbToYuvRowReference(const T* rgb, T* yuv, std::size_t pixels, std::uint32_t redIndex, std::uint8_t bitDepth) {
  const std::uint32_t red = redIndex == 2 ? 2u : 0u;
  for (std::size_t i = 0; i < pixels; ++i) {
    const T* p = rgb + 3 * i;
    T* q = yuv + 3 * i;
    RgbToYuv<T>(p[red], p[1], p[2 - red], q, q + 1, q + 2, bitDepth);
  }
}
template void RgbToYuvRowReference<std::uint8_t>(const std::uint8_t*, std::uint8_t*, std::size_t, std::uint32_t,
                                                 std::uint8_t);
template void RgbToYuvRowReference<std::uint16_t>(const std::uint16_t*, std::uint16_t*, std::size_t, std::uint32_t,
                                                  std::uint8_t);

}  // namespace vondra::kernels
#endif  // HWY_ONCE
