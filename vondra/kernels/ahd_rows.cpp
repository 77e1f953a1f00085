// The homogeneity-directed demosaic's per-row steps in vector lanes: greens, colours and
// homogeneity counts in lanes of 32 bits, one pixel a lane; the choice in lanes of the
// sample type.
#include "kernels/ahd_rows.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each target being built, so this path
// must remain the path of the file itself. Everything between HWY_BEFORE_NAMESPACE and
// HWY_AFTER_NAMESPACE is thus compiled once a target, each time in a namespace of its own.
#define HWY_TARGET_INCLUDE "kernels/ahd_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "kernels/store_pixels-inl.h"

// Turns on the target's instruction set for the functions that follow; the matching
// HWY_AFTER_NAMESPACE ends it. A function using vectors has to stand between the two.
HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
using D32 = hn::ScalableTag<std::int32_t>;
using V32 = hn::Vec<D32>;

// Division by 2 and by 4 toward zero, as / does, in lanes of any signed width.
template <class V>
HWY_INLINE V Half(V v) {
  // A plain arithmetic shift rounds down, so -3 would give -2. The sign bit, shifted down as
  // unsigned, is 1 for negative lanes and 0 for the others; adding it first gives -2 >> 1 = -1,
  // which is what -3 / 2 gives.
  const hn::DFromV<V> d;
  const hn::RebindToUnsigned<decltype(d)> du;
  constexpr int kSign = static_cast<int>(sizeof(hn::TFromV<V>) * 8 - 1);
  return hn::ShiftRight<1>(hn::Add(v, hn::BitCast(d, hn::ShiftRight<kSign>(hn::BitCast(du, v)))));
}
template <class V>
HWY_INLINE V Quarter(V v) {
  // The signed shift by kSign fills negative lanes with ones, so the And yields a bias of 3 for
  // them and 0 for the rest. For -5 this is (-5 + 3) >> 2 = -1, as -5 / 4; without the bias the
  // result would be -2.
  constexpr int kSign = static_cast<int>(sizeof(hn::TFromV<V>) * 8 - 1);
  return hn::ShiftRight<2>(hn::Add(v, hn::And(hn::ShiftRight<kSign>(v), hn::Set(hn::DFromV<V>(), 3))));
}

// Samples of a row from column x on, widened to the lanes of d.
template <class D, typename T>
HWY_INLINE hn::Vec<D> Raw(D d, const T* row, std::int32_t x) {
  // dt has as many lanes as d but in the narrower sample type, so the load reads exactly one
  // sample for each lane of d and nothing beyond. The row needs no alignment.
  const hn::Rebind<T, D> dt;
  return hn::PromoteTo(d, hn::LoadU(dt, row + x));
}
// Shorthand for the 8-bit homogeneity step, which works in 32-bit lanes throughout.
template <typename T>
HWY_INLINE V32 Raw(const T* row, std::int32_t x) {
  return Raw(D32(), row, x);
}

// Lanes of the green and colour steps: every 8-bit sum and difference they form fits 16
// bits, which gives twice the pixels a vector; 16-bit samples take 32.
template <typename T>
using ColourLanes = hn::ScalableTag<std::conditional_t<sizeof(T) == 1, std::int16_t, std::int32_t>>;

// Fills all three samples of each pixel from raw samples and greens by interpolating raw less
// green and adding the pixel's own green back. It handles whole vectors only and returns the first
// column it left undone, which is x0 if not even one vector fits. The neighbours make it read
// columns x0 - 1 to x1, so both must exist in the rows.
template <typename T>
std::int32_t ColourRun(const T* rawUp, const T* raw, const T* rawDown, const T* greenUp, const T* green,
                       const T* greenDown, T* plane, std::int32_t x0, std::int32_t x1, std::uint32_t greenParity,
                       std::uint32_t colour, std::int32_t maxv) {
  const ColourLanes<T> d;
  using L = hn::TFromD<decltype(d)>;
  const hn::Rebind<T, decltype(d)> dt;
  const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(d));
  const auto zero = hn::Zero(d), top = hn::Set(d, static_cast<L>(maxv)), one = hn::Set(d, L{1});
  // Must be 0 or 1, since it is compared with a column number masked to its lowest bit; with
  // another value no column would count as green.
  const auto parity = hn::Set(d, static_cast<L>(greenParity));
  std::int32_t x = x0;
  // A vector is taken only if it ends at or before x1. With 8 lanes, x0 = 2 and x1 = 21, the
  // passes start at 2 and 10, the next would reach 26, and 18 is returned.
  for (; x + lanes <= x1; x += lanes) {
    // Raw less green of the neighbours.
    auto k = [&](const T* r, const T* g, std::int32_t at) { return hn::Sub(Raw(d, r, at), Raw(d, g, at)); };
    const auto g = Raw(d, green, x);
    // Each difference is halved on its own, and the order matters for exact results: differences
    // of -3 and -3 become -1 and -1, so a green of 100 gives 98, while halving their sum would
    // give 97.
    const auto horizontal = hn::Add(g, hn::Add(Half(k(raw, green, x - 1)), Half(k(raw, green, x + 1))));
    const auto vertical = hn::Add(g, hn::Add(Half(k(rawUp, greenUp, x)), Half(k(rawDown, greenDown, x))));
    // Used on the columns that are not green, where the missing colour lies on the four diagonals.
    // Here too each quarter is cut toward zero before the sum: four differences of -5 add -4, not
    // -5.
    const auto diagonal =
        hn::Add(g, hn::Add(hn::Add(Quarter(k(rawUp, greenUp, x - 1)), Quarter(k(rawUp, greenUp, x + 1))),
                           hn::Add(Quarter(k(rawDown, greenDown, x - 1)), Quarter(k(rawDown, greenDown, x + 1)))));
    // Only the column's parity matters, so the lane index never outgrows 16 bits.
    const auto isGreen = hn::Eq(hn::And(hn::Add(hn::Iota(d, 0), hn::Set(d, static_cast<L>(x & 1))), one), parity);
    // On green columns the row's colour comes from the left and right neighbours; on the others it
    // is the raw sample itself, which passes through without being clamped to maxv.
    const auto mine = hn::IfThenElse(isGreen, hn::Min(hn::Max(horizontal, zero), top), Raw(d, raw, x));
    // The colour this row lacks sits in the rows above and below: straight up and down from a
    // green column, diagonally from the others. The clamp has to come before narrowing, because
    // DemoteTo saturates only at the limits of the type: with maxv 4095 a sum of 4200 would
    // otherwise stay 4200.
    const auto theirs = hn::Min(hn::Max(hn::IfThenElse(isGreen, vertical, diagonal), zero), top);
    // The interleaved store writes complete pixels, so the green has to be supplied as well
    // although this step does not change it. It is loaded in the sample type to spare a narrowing.
    const auto gt = hn::LoadU(dt, green + x);
    const auto mt = hn::DemoteTo(dt, mine), tt = hn::DemoteTo(dt, theirs);
    // The cast comes before the addition to the pointer and widens the product, so 3 * x is not
    // computed in 32 bits.
    T* at = plane + 3 * static_cast<std::ptrdiff_t>(x);
    // The row's colour goes to sample 0 if colour is 0 and to sample 2 for any other value; the
    // interpolated one takes the opposite place.
    if (colour == 0) {
      hn::StoreInterleaved3(mt, gt, tt, dt, at);
    } else {
      hn::StoreInterleaved3(tt, gt, mt, dt, at);
    }
  }
  // Columns from here to x1 have not been written and are left to the caller.
  return x;
}

// A plain function around the template, because HWY_EXPORT below takes a function by its name. The
// other functions ending in 8 and 16 that wrap a template exist for the same reason.
std::int32_t ColourRun8(const std::uint8_t* rawUp, const std::uint8_t* raw, const std::uint8_t* rawDown,
                        const std::uint8_t* greenUp, const std::uint8_t* green, const std::uint8_t* greenDown,
                        std::uint8_t* plane, std::int32_t x0, std::int32_t x1, std::uint32_t greenParity,
                        std::uint32_t colour, std::int32_t maxv) {
  return ColourRun(rawUp, raw, rawDown, greenUp, green, greenDown, plane, x0, x1, greenParity, colour, maxv);
}
std::int32_t ColourRun16(const std::uint16_t* rawUp, const std::uint16_t* raw, const std::uint16_t* rawDown,
                         const std::uint16_t* greenUp, const std::uint16_t* green, const std::uint16_t* greenDown,
                         std::uint16_t* plane, std::int32_t x0, std::int32_t x1, std::uint32_t greenParity,
                         std::uint32_t colour, std::int32_t maxv) {
  return ColourRun(rawUp, raw, rawDown, greenUp, green, greenDown, plane, x0, x1, greenParity, colour, maxv);
}

// Counts, for each pixel of both direction planes, the neighbours that are close to it in luma and
// chroma. Each row pointer leads to the first of three planes lying stride samples apart. Columns
// x0 - 1 to x1 of the middle rows are read, and the counts are stored at column x, not at x - x0.
std::int32_t HomogeneityRun8(const std::uint8_t* hUp, const std::uint8_t* h, const std::uint8_t* hDown,
                             const std::uint8_t* vUp, const std::uint8_t* v, const std::uint8_t* vDown,
                             std::ptrdiff_t stride, std::uint8_t* countH, std::uint8_t* countV, std::int32_t x0,
                             std::int32_t x1) {
  // A squared chroma distance reaches 2 * 255 * 255 = 130050, which is too large for 16-bit lanes.
  const D32 d;
  const hn::Rebind<float, D32> df;
  const hn::Rebind<std::uint8_t, D32> d8;
  const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(d));
  const V32 one = hn::Set(d, 1);
  struct Distances {
    V32 luma[4], chroma[4];  // below, right, left, above
  };
  // Y, U and V of the pixels from column x on, from the row's three planes.
  auto load = [&](const std::uint8_t* row, std::int32_t x, V32& y, V32& u, V32& w) {
    y = Raw(row, x), u = Raw(row + stride, x), w = Raw(row + 2 * stride, x);
  };
  // Compares the pixels from column x on with their four neighbours within one direction plane:
  // absolute difference for luma, sum of squares for chroma. Squares avoid a root for each
  // neighbour; only the tolerance needs one.
  auto distances = [&](const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down, std::int32_t x) {
    V32 cy, cu, cv;
    load(mid, x, cy, cu, cv);
    Distances r;
    auto neighbour = [&](int n, const std::uint8_t* row, std::int32_t at) {
      V32 y, u, w;
      load(row, at, y, u, w);
      r.luma[n] = hn::Abs(hn::Sub(y, cy));
      const V32 du = hn::Sub(u, cu), dv = hn::Sub(w, cv);
      r.chroma[n] = hn::Add(hn::Mul(du, du), hn::Mul(dv, dv));
    };
    // The slot numbers fixed here are relied on below: 1 and 2 are the neighbours along the row, 0
    // and 3 those along the column.
    neighbour(0, down, x), neighbour(1, mid, x + 1), neighbour(2, mid, x - 1), neighbour(3, up, x);
    return r;
  };
  std::int32_t x = x0;
  for (; x + lanes <= x1; x += lanes) {
    const Distances dh = distances(hUp, h, hDown, x), dv = distances(vUp, v, vDown, x);
    // Each plane is judged along its own direction: the larger of left and right for H, the larger
    // of above and below for V. The smaller of the two becomes the tolerance for both planes. With
    // 4 and 9 in H and 6 and 3 in V it is min(9, 6) = 6.
    const V32 lumaTol = hn::Min(hn::Max(dh.luma[2], dh.luma[1]), hn::Max(dv.luma[3], dv.luma[0]));
    const V32 chromaMin = hn::Min(hn::Max(dh.chroma[2], dh.chroma[1]), hn::Max(dv.chroma[3], dv.chroma[0]));
    // Below 2^17: exact in single precision, and no root of a non-square rounds up to the
    // next whole number, so truncation gives the floor the double root gives.
    const V32 root = hn::ConvertTo(d, hn::Sqrt(hn::ConvertTo(df, chromaMin)));
    // Squaring the floored root can lower the tolerance: a chromaMin of 10 gives root 3 and
    // tolerance 9, so a distance of 10 fails even though it set the minimum. Comparing with
    // chromaMin directly would change the counts.
    const V32 chromaTol = hn::Mul(root, root);
    // Gives 1 where neighbour n is within both tolerances and 0 where either is exceeded. A
    // distance equal to its tolerance still passes.
    auto pass = [&](const Distances& s, int n) {
      return hn::IfThenZeroElse(hn::Or(hn::Gt(s.luma[n], lumaTol), hn::Gt(s.chroma[n], chromaTol)), one);
    };
    // The constant one keeps every count at 1 or more. firstH enters both sums, so countH ends up
    // in 1 .. 5 and countV in 1 .. 7, and narrowing to 8 bits loses nothing.
    const V32 firstH = hn::Add(hn::Add(pass(dh, 0), pass(dh, 1)), one);
    const V32 sumH = hn::Add(firstH, hn::Add(pass(dh, 2), pass(dh, 3)));
    const V32 sumV = hn::Add(hn::Add(hn::Add(pass(dv, 0), pass(dv, 1)), firstH), hn::Add(pass(dv, 2), pass(dv, 3)));
    hn::StoreU(hn::DemoteTo(d8, sumH), d8, countH + x);
    hn::StoreU(hn::DemoteTo(d8, sumV), d8, countV + x);
  }
  return x;
}

// The same for 16-bit samples, in double lanes: squared chroma distances need more than
// 32 bits, stay exact in a double, and the root is the double root the plain loop takes.
std::int32_t HomogeneityRun16(const std::uint16_t* hUp, const std::uint16_t* h, const std::uint16_t* hDown,
                              const std::uint16_t* vUp, const std::uint16_t* v, const std::uint16_t* vDown,
                              std::ptrdiff_t stride, std::uint16_t* countH, std::uint16_t* countV, std::int32_t x0,
                              std::int32_t x1) {
  // The chroma sum can reach 2 * 65535 * 65535, about 2^33, far below the 2^53 up to which a
  // double holds every whole number.
  const hn::ScalableTag<double> df;
  using VF = hn::Vec<decltype(df)>;
  // Samples are widened in two steps, 16 bits to 32 and then to double, so di and dt have the lane
  // count of df with lanes of half and a quarter of its width.
  const hn::Rebind<std::int32_t, decltype(df)> di;
  const hn::Rebind<std::uint16_t, decltype(df)> dt;
  const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(df));
  const VF one = hn::Set(df, 1.0);
  struct Distances {
    VF luma[4], chroma[4];  // below, right, left, above
  };
  auto load = [&](const std::uint16_t* row, std::int32_t at, hn::Vec<decltype(di)>& y, hn::Vec<decltype(di)>& u,
                  hn::Vec<decltype(di)>& w) {
    y = hn::PromoteTo(di, hn::LoadU(dt, row + at));
    u = hn::PromoteTo(di, hn::LoadU(dt, row + stride + at));
    w = hn::PromoteTo(di, hn::LoadU(dt, row + 2 * stride + at));
  };
  auto distances = [&](const std::uint16_t* up, const std::uint16_t* mid, const std::uint16_t* down,
                       std::int32_t x) {
    hn::Vec<decltype(di)> cy, cu, cv;
    load(mid, x, cy, cu, cv);
    Distances r;
    auto neighbour = [&](int n, const std::uint16_t* row, std::int32_t at) {
      hn::Vec<decltype(di)> y, u, w;
      load(row, at, y, u, w);
      // Subtraction is done in 32-bit integers, where differences of 16-bit samples fit with their
      // sign, and only the result is turned into a double.
      r.luma[n] = hn::PromoteTo(df, hn::Abs(hn::Sub(y, cy)));
      const VF du = hn::PromoteTo(df, hn::Sub(u, cu)), dv = hn::PromoteTo(df, hn::Sub(w, cv));
      // Both products and their sum are whole numbers a double represents exactly, so it makes no
      // difference whether the target fuses the multiplication and addition.
      r.chroma[n] = hn::MulAdd(du, du, hn::Mul(dv, dv));
    };
    neighbour(0, down, x), neighbour(1, mid, x + 1), neighbour(2, mid, x - 1), neighbour(3, up, x);
    return r;
  };
  std::int32_t x = x0;
  for (; x + lanes <= x1; x += lanes) {
    const Distances dh = distances(hUp, h, hDown, x), dv = distances(vUp, v, vDown, x);
    const VF lumaTol = hn::Min(hn::Max(dh.luma[2], dh.luma[1]), hn::Max(dv.luma[3], dv.luma[0]));
    const VF chromaMin = hn::Min(hn::Max(dh.chroma[2], dh.chroma[1]), hn::Max(dv.chroma[3], dv.chroma[0]));
    // The 8-bit step gets its floor from the conversion to integer. Here the root stays a double,
    // so the floor has to be taken explicitly for the tolerance to come out by the same rule.
    const VF root = hn::Floor(hn::Sqrt(chromaMin));
    const VF chromaTol = hn::Mul(root, root);
    auto pass = [&](const Distances& s, int n) {
      // The same test as in the 8-bit step, stated the other way round: both distances at or below
      // the tolerance give one. The inputs are finite, so the two forms agree.
      return hn::IfThenElseZero(hn::And(hn::Le(s.luma[n], lumaTol), hn::Le(s.chroma[n], chromaTol)), one);
    };
    const VF firstH = hn::Add(hn::Add(pass(dh, 0), pass(dh, 1)), one);
    const VF sumH = hn::Add(firstH, hn::Add(pass(dh, 2), pass(dh, 3)));
    const VF sumV = hn::Add(hn::Add(hn::Add(pass(dv, 0), pass(dv, 1)), firstH), hn::Add(pass(dv, 2), pass(dv, 3)));
    // Narrowed in two steps, double to 32-bit integer to sample type, mirroring the widening in
    // load. The counts are small whole numbers, so neither step rounds or saturates.
    hn::StoreU(hn::DemoteTo(dt, hn::DemoteTo(di, sumH)), dt, countH + x);
    hn::StoreU(hn::DemoteTo(dt, hn::DemoteTo(di, sumV)), dt, countV + x);
  }
  return x;
}

// Greens of both direction planes on one row: own colour and green from the raw sample,
// on the other columns green along the row for H and along the column for V. Sample 2 -
// colour (the one still to come) is left zero.
template <typename T>
std::int32_t GreenRun(const T* const raw[5], T* planeH, T* planeV, std::int32_t x0, std::int32_t x1,
                      std::uint32_t greenParity, std::uint32_t colour, std::int32_t maxv) {
  // raw[2] is the row being worked on, with two rows above it and two below. The row itself is
  // read from column x0 - 2 to x1 + 1, so these columns must exist.
  const ColourLanes<T> d;
  using L = hn::TFromD<decltype(d)>;
  using V = hn::Vec<decltype(d)>;
  const hn::Rebind<T, decltype(d)> dt;
  const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(d));
  const V zero = hn::Zero(d), top = hn::Set(d, static_cast<L>(maxv)), one = hn::Set(d, L{1});
  const V parity = hn::Set(d, static_cast<L>(greenParity));
  // The interleaved store writes this sample too, so running the step over a plane that already
  // has its colours erases them; the colour step has to come afterwards.
  const auto none = hn::Zero(dt);
  std::int32_t x = x0;
  for (; x + lanes <= x1; x += lanes) {
    const V a = Raw(d, raw[2], x);
    // Raw samples are never negative: halving and quartering are shifts.
    auto estimate = [&](V n1, V p1, V n2, V p2) {
      // Half of both near neighbours and of the centre, less a quarter of both far ones, each term
      // cut separately. Near 101 and 103, centre 100, far 98 and 90 give 50 + 51 + 50 - 22 - 24 =
      // 105. For 8-bit samples the result lies in -126 .. 381, hence signed lanes and the clamp.
      const V sum = hn::Add(hn::Add(hn::ShiftRight<1>(n1), hn::ShiftRight<1>(p1)), hn::ShiftRight<1>(a));
      return hn::Min(hn::Max(hn::Sub(hn::Sub(sum, hn::ShiftRight<2>(p2)), hn::ShiftRight<2>(n2)), zero), top);
    };
    // Only the column's parity matters, so the lane index never outgrows 16 bits.
    const auto green = hn::Eq(hn::And(hn::Add(hn::Iota(d, 0), hn::Set(d, static_cast<L>(x & 1))), one), parity);
    // Both branches are computed for every lane and the mask picks one, so the neighbours are read
    // on green columns too. There the raw sample is taken as it is, without the clamp.
    const V gh = hn::IfThenElse(green, a, estimate(Raw(d, raw[2], x - 1), Raw(d, raw[2], x + 1),
                                                   Raw(d, raw[2], x - 2), Raw(d, raw[2], x + 2)));
    // The same estimate down the column: rows 1 and 3 are the near neighbours, rows 0 and 4 the
    // far ones, all at column x.
    const V gv = hn::IfThenElse(
        green, a, estimate(Raw(d, raw[1], x), Raw(d, raw[3], x), Raw(d, raw[0], x), Raw(d, raw[4], x)));
    // Stored on every column, so on green columns the sample of the row's colour holds the raw
    // green for now. ColourRun writes an interpolated value to that sample on green columns.
    const auto own = hn::DemoteTo(dt, a);
    T* h = planeH + 3 * static_cast<std::ptrdiff_t>(x);
    T* v = planeV + 3 * static_cast<std::ptrdiff_t>(x);
    if (colour == 0) {
      hn::StoreInterleaved3(own, hn::DemoteTo(dt, gh), none, dt, h);
      hn::StoreInterleaved3(own, hn::DemoteTo(dt, gv), none, dt, v);
    } else {
      hn::StoreInterleaved3(none, hn::DemoteTo(dt, gh), own, dt, h);
      hn::StoreInterleaved3(none, hn::DemoteTo(dt, gv), own, dt, v);
    }
  }
  return x;
}

// The choice for one row: the pixel of plane H where V's counts summed over the 3 x 3
// window exceed H's, else the pixel of plane V, into samples 0 .. 2 of `out`.
template <typename T>
std::int32_t SelectRun(const T* const h[3], const T* const v[3], const T* planeH, const T* planeV, T* out,
                       std::uint32_t ch, std::int32_t x0, std::int32_t x1) {
  // One pixel a lane in the sample type itself. Counts from the homogeneity step are at most 7, so
  // nine of them sum to at most 63 and fit even 8 bits; a larger count could make the sums wrap.
  const hn::ScalableTag<T> d;
  const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(d));
  // Sums a 3 x 3 window centred on each lane's pixel, using unaligned loads shifted by one column.
  // The three count rows are read from column x0 - 1 to x1.
  auto box = [&](const T* const r[3], std::int32_t x) {
    auto sum = hn::Zero(d);
    for (int j = 0; j < 3; ++j) {
      sum = hn::Add(sum, hn::Add(hn::Add(hn::LoadU(d, r[j] + x - 1), hn::LoadU(d, r[j] + x)), hn::LoadU(d, r[j] + x + 1)));
    }
    return sum;
  };
  std::int32_t x = x0;
  for (; x + lanes <= x1; x += lanes) {
    // The comparison is strict, so equal sums take the pixel of plane V: 30 against 30 gives V, 31
    // for V against 30 for H gives H.
    const auto takeH = hn::Gt(box(v, x), box(h, x));
    hn::Vec<decltype(d)> h0, h1, h2, v0, v1, v2;
    // Loading splits the pixels into one vector a sample, so a lane of takeH stands for the same
    // pixel in all three and one mask serves them all.
    hn::LoadInterleaved3(d, planeH + 3 * static_cast<std::ptrdiff_t>(x), h0, h1, h2);
    hn::LoadInterleaved3(d, planeV + 3 * static_cast<std::ptrdiff_t>(x), v0, v1, v2);
    const auto s0 = hn::IfThenElse(takeH, h0, v0), s1 = hn::IfThenElse(takeH, h1, v1);
    const auto s2 = hn::IfThenElse(takeH, h2, v2);
    // Planes have three samples a pixel, while out moves on by ch samples a pixel, so its offset
    // is scaled separately.
    StorePixels3(d, s0, s1, s2, ch, out + static_cast<std::ptrdiff_t>(x) * ch);
  }
  return x;
}

// Separates interleaved pixels of three samples into up to three rows, writing at the same column
// x it reads from. Returns the first column not done, like the other steps.
template <typename T>
std::int32_t SplitRun(const T* pixels, T* a, T* b, T* c, std::int32_t x0, std::int32_t x1) {
  const hn::ScalableTag<T> d;
  const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(d));
  std::int32_t x = x0;
  for (; x + lanes <= x1; x += lanes) {
    hn::Vec<decltype(d)> s0, s1, s2;
    hn::LoadInterleaved3(d, pixels + 3 * static_cast<std::ptrdiff_t>(x), s0, s1, s2);
    // A null row means that the sample is not wanted; this is how AhdGreensRun extracts the greens
    // alone.
    if (a != nullptr) hn::StoreU(s0, d, a + x);
    if (b != nullptr) hn::StoreU(s1, d, b + x);
    if (c != nullptr) hn::StoreU(s2, d, c + x);
  }
  return x;
}
std::int32_t SplitRun8(const std::uint8_t* pixels, std::uint8_t* a, std::uint8_t* b, std::uint8_t* c,
                       std::int32_t x0, std::int32_t x1) {
  return SplitRun(pixels, a, b, c, x0, x1);
}
std::int32_t SplitRun16(const std::uint16_t* pixels, std::uint16_t* a, std::uint16_t* b, std::uint16_t* c,
                        std::int32_t x0, std::int32_t x1) {
  return SplitRun(pixels, a, b, c, x0, x1);
}

std::int32_t GreenRun8(const std::uint8_t* const raw[5], std::uint8_t* planeH, std::uint8_t* planeV, std::int32_t x0,
                       std::int32_t x1, std::uint32_t greenParity, std::uint32_t colour, std::int32_t maxv) {
  return GreenRun(raw, planeH, planeV, x0, x1, greenParity, colour, maxv);
}
std::int32_t GreenRun16(const std::uint16_t* const raw[5], std::uint16_t* planeH, std::uint16_t* planeV,
                        std::int32_t x0, std::int32_t x1, std::uint32_t greenParity, std::uint32_t colour,
                        std::int32_t maxv) {
  return GreenRun(raw, planeH, planeV, x0, x1, greenParity, colour, maxv);
}
std::int32_t SelectRun8(const std::uint8_t* const h[3], const std::uint8_t* const v[3], const std::uint8_t* planeH,
                        const std::uint8_t* planeV, std::uint8_t* out, std::uint32_t ch, std::int32_t x0,
                        std::int32_t x1) {
  return SelectRun(h, v, planeH, planeV, out, ch, x0, x1);
}
std::int32_t SelectRun16(const std::uint16_t* const h[3], const std::uint16_t* const v[3],
                         const std::uint16_t* planeH, const std::uint16_t* planeV, std::uint16_t* out,
                         std::uint32_t ch, std::int32_t x0, std::int32_t x1) {
  return SelectRun(h, v, planeH, planeV, out, ch, x0, x1);
}

#else
// One lane: the caller's plain loop does it all.
std::int32_t GreenRun8(const std::uint8_t* const*, std::uint8_t*, std::uint8_t*, std::int32_t x0, std::int32_t,
                       std::uint32_t, std::uint32_t, std::int32_t) {
  // Returning x0 reports that no column was done, which fits the meaning of the vector versions'
  // result. The signatures here have to match theirs, since the export tables below hold the
  // functions of all targets under one type.
  return x0;
}
std::int32_t GreenRun16(const std::uint16_t* const*, std::uint16_t*, std::uint16_t*, std::int32_t x0, std::int32_t,
                        std::uint32_t, std::uint32_t, std::int32_t) {
  return x0;
}
std::int32_t SelectRun8(const std::uint8_t* const*, const std::uint8_t* const*, const std::uint8_t*,
                        const std::uint8_t*, std::uint8_t*, std::uint32_t, std::int32_t x0, std::int32_t) {
  return x0;
}
std::int32_t SelectRun16(const std::uint16_t* const*, const std::uint16_t* const*, const std::uint16_t*,
                         const std::uint16_t*, std::uint16_t*, std::uint32_t, std::int32_t x0, std::int32_t) {
  return x0;
}
std::int32_t ColourRun8(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                        const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::int32_t x0, std::int32_t,
                        std::uint32_t, std::uint32_t, std::int32_t) {
  return x0;
}
std::int32_t ColourRun16(const std::uint16_t*, const std::uint16_t*, const std::uint16_t*, const std::uint16_t*,
                         const std::uint16_t*, const std::uint16_t*, std::uint16_t*, std::int32_t x0, std::int32_t,
                         std::uint32_t, std::uint32_t, std::int32_t) {
  return x0;
}

std::int32_t HomogeneityRun8(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                             const std::uint8_t*, const std::uint8_t*, std::ptrdiff_t, std::uint8_t*, std::uint8_t*,
                             std::int32_t x0, std::int32_t) {
  return x0;
}
std::int32_t HomogeneityRun16(const std::uint16_t*, const std::uint16_t*, const std::uint16_t*,
                              const std::uint16_t*, const std::uint16_t*, const std::uint16_t*, std::ptrdiff_t,
                              std::uint16_t*, std::uint16_t*, std::int32_t x0, std::int32_t) {
  return x0;
}
std::int32_t SplitRun8(const std::uint8_t*, std::uint8_t*, std::uint8_t*, std::uint8_t*, std::int32_t x0,
                       std::int32_t) {
  return x0;
}
std::int32_t SplitRun16(const std::uint16_t*, std::uint16_t*, std::uint16_t*, std::uint16_t*, std::int32_t x0,
                        std::int32_t) {
  return x0;
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
// Ends the per-target part. What follows under HWY_ONCE is compiled a single time, after all
// targets have been through.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

// Each export builds a table with one pointer a compiled target, from which HWY_DYNAMIC_DISPATCH
// picks at run time. A new step needs a version in both branches above and an entry here.
HWY_EXPORT(ColourRun8);
HWY_EXPORT(ColourRun16);
HWY_EXPORT(HomogeneityRun8);
HWY_EXPORT(HomogeneityRun16);
HWY_EXPORT(GreenRun8);
HWY_EXPORT(GreenRun16);
HWY_EXPORT(SelectRun8);
HWY_EXPORT(SelectRun16);
HWY_EXPORT(SplitRun8);
HWY_EXPORT(SplitRun16);

// Runs the version for the best target the processor supports. Vector width varies with the
// target, and with it the number of columns done, so a caller has to go on from the returned
// column rather than assume a fixed remainder.
std::int32_t AhdColourRun8(const std::uint8_t* rawUp, const std::uint8_t* raw, const std::uint8_t* rawDown,
                           const std::uint8_t* greenUp, const std::uint8_t* green, const std::uint8_t* greenDown,
                           std::uint8_t* plane, std::int32_t x0, std::int32_t x1, std::uint32_t greenParity,
                           std::uint32_t colour, std::int32_t maxv) {
  return HWY_DYNAMIC_DISPATCH(ColourRun8)(rawUp, raw, rawDown, greenUp, green, greenDown, plane, x0, x1,
                                          greenParity, colour, maxv);
}
std::int32_t AhdColourRun16(const std::uint16_t* rawUp, const std::uint16_t* raw, const std::uint16_t* rawDown,
                            const std::uint16_t* greenUp, const std::uint16_t* green, const std::uint16_t* greenDown,
                            std::uint16_t* plane, std::int32_t x0, std::int32_t x1, std::uint32_t greenParity,
                            std::uint32_t colour, std::int32_t maxv) {
  return HWY_DYNAMIC_DISPATCH(ColourRun16)(rawUp, raw, rawDown, greenUp, green, greenDown, plane, x0, x1,
                                           greenParity, colour, maxv);
}
// Copies sample 1 of each pixel into a row of its own. ColourRun takes its greens in this form,
// one sample a column.
std::int32_t AhdGreensRun(const std::uint8_t* pixels, std::uint8_t* greens, std::int32_t x0, std::int32_t x1) {
  return HWY_DYNAMIC_DISPATCH(SplitRun8)(pixels, nullptr, greens, nullptr, x0, x1);
}
std::int32_t AhdGreensRun(const std::uint16_t* pixels, std::uint16_t* greens, std::int32_t x0, std::int32_t x1) {
  return HWY_DYNAMIC_DISPATCH(SplitRun16)(pixels, nullptr, greens, nullptr, x0, x1);
}
// The count rows must not overlap the input rows: results are stored while later columns still
// need their left neighbours from the input.
std::int32_t AhdHomogeneityRun8(const std::uint8_t* hUp, const std::uint8_t* h, const std::uint8_t* hDown,
                                const std::uint8_t* vUp, const std::uint8_t* v, const std::uint8_t* vDown,
                                std::ptrdiff_t stride, std::uint8_t* countH, std::uint8_t* countV, std::int32_t x0,
                                std::int32_t x1) {
  return HWY_DYNAMIC_DISPATCH(HomogeneityRun8)(hUp, h, hDown, vUp, v, vDown, stride, countH, countV, x0, x1);
}

std::int32_t AhdHomogeneityRun16(const std::uint16_t* hUp, const std::uint16_t* h, const std::uint16_t* hDown,
                                 const std::uint16_t* vUp, const std::uint16_t* v, const std::uint16_t* vDown,
                                 std::ptrdiff_t stride, std::uint16_t* countH, std::uint16_t* countV,
                                 std::int32_t x0, std::int32_t x1) {
  return HWY_DYNAMIC_DISPATCH(HomogeneityRun16)(hUp, h, hDown, vUp, v, vDown, stride, countH, countV, x0, x1);
}
// Overloaded on the sample type, so callers that are templates can use one name for both widths;
// the steps named with 8 or 16 have to be chosen explicitly.
std::int32_t AhdSplitRun(const std::uint8_t* pixels, std::uint8_t* a, std::uint8_t* b, std::uint8_t* c,
                         std::int32_t x0, std::int32_t x1) {
  return HWY_DYNAMIC_DISPATCH(SplitRun8)(pixels, a, b, c, x0, x1);
}
std::int32_t AhdSplitRun(const std::uint16_t* pixels, std::uint16_t* a, std::uint16_t* b, std::uint16_t* c,
                         std::int32_t x0, std::int32_t x1) {
  return HWY_DYNAMIC_DISPATCH(SplitRun16)(pixels, a, b, c, x0, x1);
}
// Writes both direction planes in one pass; each then needs its own colour run, because ColourRun
// fills a single plane.
std::int32_t AhdGreenRun(const std::uint8_t* const raw[5], std::uint8_t* planeH, std::uint8_t* planeV,
                         std::int32_t x0, std::int32_t x1, std::uint32_t greenParity, std::uint32_t colour,
                         std::int32_t maxv) {
  return HWY_DYNAMIC_DISPATCH(GreenRun8)(raw, planeH, planeV, x0, x1, greenParity, colour, maxv);
}
std::int32_t AhdGreenRun(const std::uint16_t* const raw[5], std::uint16_t* planeH, std::uint16_t* planeV,
                         std::int32_t x0, std::int32_t x1, std::uint32_t greenParity, std::uint32_t colour,
                         std::int32_t maxv) {
  return HWY_DYNAMIC_DISPATCH(GreenRun16)(raw, planeH, planeV, x0, x1, greenParity, colour, maxv);
}
// countH and countV each point to three rows of counts: above, at and below the output row. The
// sums treat the rows alike, but swapping the two sets reverses the choice.
std::int32_t AhdSelectRun(const std::uint8_t* const countH[3], const std::uint8_t* const countV[3],
                          const std::uint8_t* planeH, const std::uint8_t* planeV, std::uint8_t* out,
                          std::uint32_t channels, std::int32_t x0, std::int32_t x1) {
  return HWY_DYNAMIC_DISPATCH(SelectRun8)(countH, countV, planeH, planeV, out, channels, x0, x1);
}
std::int32_t AhdSelectRun(const std::uint16_t* const countH[3], const std::uint16_t* const countV[3],
                          const std::uint16_t* planeH, const std::uint16_t* planeV, std::uint16_t* out,
                          std::uint32_t channels, std::int32_t x0, std::int32_t x1) {
  return HWY_DYNAMIC_DISPATCH(SelectRun16)(countH, countV, planeH, planeV, out, channels, x0, x1);
}

}  // namespace vondra::kernels
#endif  // HWY_ONCE
