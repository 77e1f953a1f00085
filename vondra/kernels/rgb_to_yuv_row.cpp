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

// Full-depth 8-bit samples in 32-bit integers. The factors are n / 255000 with integer n
// (65481 / 255000 for red in Y, and so on), so each output is the floor of an exact
// fraction unless that fraction is a whole number: the double rule's rounding error
// (about 1e-13) cannot carry a value across a whole number it is 1 / 255000 away from.
// The quotient comes from a float product and is checked by its remainder; a vector
// with a remainder of zero (a whole number, which the double sums may leave one below)
// or outside the divisor takes the per-pixel rule.
void RgbToYuvRow8Exact(const std::uint8_t* HWY_RESTRICT rgb, std::uint8_t* HWY_RESTRICT yuv, std::size_t pixels,
                       std::uint32_t redIndex) {
  const hn::ScalableTag<std::int32_t> di;
  const hn::Rebind<float, decltype(di)> df;
  const hn::Rebind<std::uint8_t, decltype(di)> d8;
  const std::size_t lanes = hn::Lanes(di);
  constexpr std::int32_t kDen = 255000;
  const auto yr = hn::Set(di, 65481), yg = hn::Set(di, 128553), yb = hn::Set(di, 24966);
  const auto ur = hn::Set(di, -37797), ug = hn::Set(di, -74203), ub = hn::Set(di, 112000);
  const auto vr = hn::Set(di, 112000), vg = hn::Set(di, -93786), vb = hn::Set(di, -18214);
  const auto offY = hn::Set(di, 16 * kDen), offC = hn::Set(di, 128 * kDen);
  const auto den = hn::Set(di, kDen);
  const auto reciprocal = hn::Set(df, 1.0f / static_cast<float>(kDen));
  auto quotient = [&](auto num) { return hn::ConvertTo(di, hn::Mul(hn::ConvertTo(df, num), reciprocal)); };
  auto remainder = [&](auto num, auto q) { return hn::Sub(num, hn::Mul(q, den)); };
  const std::uint32_t blueIndex = 2 - redIndex;
  std::size_t i = 0;
  for (; i + lanes <= pixels; i += lanes) {
    hn::Vec<decltype(d8)> c0, c1, c2;
    hn::LoadInterleaved3(d8, rgb + 3 * i, c0, c1, c2);
    const auto r = hn::PromoteTo(di, redIndex == 0 ? c0 : c2);
    const auto g = hn::PromoteTo(di, c1);
    const auto b = hn::PromoteTo(di, redIndex == 0 ? c2 : c0);
    const auto ny = hn::Add(hn::Add(hn::Add(hn::Mul(r, yr), hn::Mul(g, yg)), hn::Mul(b, yb)), offY);
    const auto nu = hn::Add(hn::Add(hn::Add(hn::Mul(r, ur), hn::Mul(g, ug)), hn::Mul(b, ub)), offC);
    const auto nv = hn::Add(hn::Add(hn::Add(hn::Mul(r, vr), hn::Mul(g, vg)), hn::Mul(b, vb)), offC);
    const auto y = quotient(ny), u = quotient(nu), v = quotient(nv);
    const auto ry = remainder(ny, y), ru = remainder(nu, u), rv = remainder(nv, v);
    const auto least = hn::Min(hn::Min(ry, ru), rv), most = hn::Max(hn::Max(ry, ru), rv);
    const auto sure = hn::And(hn::Gt(least, hn::Zero(di)), hn::Lt(most, den));
    if (HWY_UNLIKELY(!hn::AllTrue(di, sure))) {
      for (std::size_t k = i; k < i + lanes; ++k) {
        const std::uint8_t* p = rgb + 3 * k;
        std::uint8_t* q = yuv + 3 * k;
        RgbToYuv<std::uint8_t>(p[redIndex], p[1], p[blueIndex], q, q + 1, q + 2, 8);
      }
      continue;
    }
    hn::StoreInterleaved3(hn::DemoteTo(d8, y), hn::DemoteTo(d8, u), hn::DemoteTo(d8, v), d8, yuv + 3 * i);
  }
  for (; i < pixels; ++i) {
    const std::uint8_t* p = rgb + 3 * i;
    std::uint8_t* q = yuv + 3 * i;
    RgbToYuv<std::uint8_t>(p[redIndex], p[1], p[blueIndex], q, q + 1, q + 2, 8);
  }
}

void RgbToYuvRow8Vec(const std::uint8_t* rgb, std::uint8_t* yuv, std::size_t pixels, std::uint32_t redIndex,
                     std::uint8_t bitDepth) {
#if HWY_TARGET != HWY_SCALAR
  if (bitDepth >= 8) {
    RgbToYuvRow8Exact(rgb, yuv, pixels, redIndex);
    return;
  }
#endif
  RgbToYuvRowVec(rgb, yuv, pixels, redIndex, bitDepth);
}
void RgbToYuvRow16Vec(const std::uint16_t* rgb, std::uint16_t* yuv, std::size_t pixels, std::uint32_t redIndex,
                      std::uint8_t bitDepth) {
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
