// The edge-directed demosaic's vector form. Every lane computes both the green-site and
// the colour-site rule and keeps the one its column needs; the guided fit divides in
// floating point, which truncates to the same quotient as the integer division: the
// operands are exact (below 2^24 in float for 8-bit samples, below 2^53 in double for
// 16-bit ones) and a quotient that is not whole lies at least 1 / |divisor| from the next
// integer, far more than the rounding error. The last columns of a run go through the
// same code one lane wide.
#include "kernels/edge_directed_row.h"

#include <type_traits>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/edge_directed_row.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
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
  return hn::ShiftRight<2>(hn::Add(v, hn::And(hn::ShiftRight<31>(v), hn::Set(d, 3))));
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

template <typename T>
void GreenRun(const T* raw, std::ptrdiff_t stride, std::uint32_t greenParity, std::int32_t maxv, std::int32_t x0,
              std::int32_t x1, T* green) {
  const WideTag<T> d;
  const std::int32_t n = static_cast<std::int32_t>(hn::Lanes(d));
  std::int32_t x = x0;
  for (; x + n <= x1; x += n) GreenAt(d, raw, stride, greenParity, hn::Set(d, maxv), x, green + (x - x0));
  const hn::CappedTag<std::int32_t, 1> d1;
  for (; x < x1; ++x) GreenAt(d1, raw, stride, greenParity, hn::Set(d1, maxv), x, green + (x - x0));
}

template <typename T>
void ColourRun(const T* raw, std::ptrdiff_t stride, const T* up, const T* row, const T* down,
               std::uint32_t greenParity, std::int32_t maxv, std::int32_t x0, std::int32_t x1, T* same, T* other) {
  const WideTag<T> d;
  const std::int32_t n = static_cast<std::int32_t>(hn::Lanes(d));
  std::int32_t x = x0;
  for (; x + n <= x1; x += n) {
    const std::ptrdiff_t i = x - x0 + 1;
    ColourAt(d, raw, stride, up + i, row + i, down + i, greenParity, hn::Set(d, maxv), x, same + (x - x0),
             other + (x - x0));
  }
  const hn::CappedTag<std::int32_t, 1> d1;
  for (; x < x1; ++x) {
    const std::ptrdiff_t i = x - x0 + 1;
    ColourAt(d1, raw, stride, up + i, row + i, down + i, greenParity, hn::Set(d1, maxv), x, same + (x - x0),
             other + (x - x0));
  }
}

template <typename T>
void ChannelOf(const T* pixels, std::uint32_t channels, std::uint32_t index, std::int32_t n, T* out) {
  std::int32_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<T> d;
  const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(d));
  hn::Vec<decltype(d)> v[4];
  if (channels == 3 && index < 3) {
    for (; i + lanes <= n; i += lanes) {
      hn::LoadInterleaved3(d, pixels + 3 * static_cast<std::ptrdiff_t>(i), v[0], v[1], v[2]);
      hn::StoreU(v[index], d, out + i);
    }
  } else if (channels == 4 && index < 4) {
    for (; i + lanes <= n; i += lanes) {
      hn::LoadInterleaved4(d, pixels + 4 * static_cast<std::ptrdiff_t>(i), v[0], v[1], v[2], v[3]);
      hn::StoreU(v[index], d, out + i);
    }
  }
#endif
  for (; i < n; ++i) out[i] = pixels[static_cast<std::ptrdiff_t>(i) * channels + index];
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
void ColourRun8(const std::uint8_t* raw, std::ptrdiff_t stride, const std::uint8_t* up, const std::uint8_t* row,
                const std::uint8_t* down, std::uint32_t greenParity, std::int32_t maxv, std::int32_t x0,
                std::int32_t x1, std::uint8_t* same, std::uint8_t* other) {
  ColourRun(raw, stride, up, row, down, greenParity, maxv, x0, x1, same, other);
}
void ColourRun16(const std::uint16_t* raw, std::ptrdiff_t stride, const std::uint16_t* up, const std::uint16_t* row,
                 const std::uint16_t* down, std::uint32_t greenParity, std::int32_t maxv, std::int32_t x0,
                 std::int32_t x1, std::uint16_t* same, std::uint16_t* other) {
  ColourRun(raw, stride, up, row, down, greenParity, maxv, x0, x1, same, other);
}
void ChannelOf8(const std::uint8_t* pixels, std::uint32_t channels, std::uint32_t index, std::int32_t n,
                std::uint8_t* out) {
  ChannelOf(pixels, channels, index, n, out);
}
void ChannelOf16(const std::uint16_t* pixels, std::uint32_t channels, std::uint32_t index, std::int32_t n,
                 std::uint16_t* out) {
  ChannelOf(pixels, channels, index, n, out);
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
HWY_EXPORT(ColourRun8);
HWY_EXPORT(ColourRun16);
HWY_EXPORT(ChannelOf8);
HWY_EXPORT(ChannelOf16);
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
void EdgeColourRun8(const std::uint8_t* raw, std::ptrdiff_t stride, const std::uint8_t* greenUp,
                    const std::uint8_t* greenRow, const std::uint8_t* greenDown, std::uint32_t greenParity,
                    std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint8_t* same, std::uint8_t* other) {
  if (x0 < x1) {
    HWY_DYNAMIC_DISPATCH(ColourRun8)(raw, stride, greenUp, greenRow, greenDown, greenParity & 1, maxv, x0, x1, same,
                                     other);
  }
}
void EdgeColourRun16(const std::uint16_t* raw, std::ptrdiff_t stride, const std::uint16_t* greenUp,
                     const std::uint16_t* greenRow, const std::uint16_t* greenDown, std::uint32_t greenParity,
                     std::int32_t maxv, std::int32_t x0, std::int32_t x1, std::uint16_t* same, std::uint16_t* other) {
  if (x0 < x1) {
    HWY_DYNAMIC_DISPATCH(ColourRun16)(raw, stride, greenUp, greenRow, greenDown, greenParity & 1, maxv, x0, x1, same,
                                      other);
  }
}
void ChannelRun8(const std::uint8_t* pixels, std::uint32_t channels, std::uint32_t index, std::int32_t n,
                 std::uint8_t* out) {
  if (n > 0) HWY_DYNAMIC_DISPATCH(ChannelOf8)(pixels, channels, index, n, out);
}
void ChannelRun16(const std::uint16_t* pixels, std::uint32_t channels, std::uint32_t index, std::int32_t n,
                  std::uint16_t* out) {
  if (n > 0) HWY_DYNAMIC_DISPATCH(ChannelOf16)(pixels, channels, index, n, out);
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
