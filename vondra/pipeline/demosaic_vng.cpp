// Method 1: at each interior pixel eight directional gradients are measured; the
// directions whose gradient stays within min + max / 2 vote, and each missing colour is
// the pixel's own sample plus the mean colour difference over the voting directions.
#include <algorithm>
#include <cstdlib>

#include "kernels/edge_directed_row.h"
#include "kernels/vng_row.h"
#include "kernels/vng_rules.h"
#include "pipeline/demosaic_frame.h"
#include "pipeline/demosaic_kernels.h"

namespace vondra {

namespace {

using kernels::vng::Estimate;
using kernels::vng::Gradient;
using kernels::vng::GradientOf;
using kernels::vng::kColourEstimates;
using kernels::vng::kDirections;
using kernels::vng::kGreenEstimates;

// The tables are read with constant indices only, so once inlined every count and
// offset is a constant: the loops unroll and the reads become fixed addresses.
template <class T>
[[gnu::always_inline]] inline std::int32_t At(const T* a, std::ptrdiff_t s, std::int8_t i, std::int8_t j) {
  return a[j * s + i];
}

template <class T>
[[gnu::always_inline]] inline std::int32_t GradientAt(const T* a, std::ptrdiff_t s, const Gradient& g) {
  std::int32_t sum = 0;
  for (int t = 0; t < g.fullCount; ++t) {
    sum += std::abs(At(a, s, g.full[t].i1, g.full[t].j1) - At(a, s, g.full[t].i2, g.full[t].j2));
  }
  for (int t = 0; t < g.halfCount; ++t) {
    sum += std::abs(At(a, s, g.half[t].i1, g.half[t].j1) - At(a, s, g.half[t].i2, g.half[t].j2)) >> 1;
  }
  return sum;
}

template <class T>
[[gnu::always_inline]] inline std::int32_t EstimateAt(const T* a, std::ptrdiff_t s, const Estimate& e) {
  std::int32_t sum = 0;
  for (int t = 0; t < e.count; ++t) sum += At(a, s, e.at[t][0], e.at[t][1]);
  return sum >> (e.count == 4 ? 2 : (e.count == 2 ? 1 : 0));
}

// Votes over the directions within the threshold; sums[k] collects estimate k.
template <bool kGreen, class T>
[[gnu::always_inline]] inline std::int32_t Vote(const T* a, std::ptrdiff_t s, std::int32_t (&sums)[3]) {
  const auto& est = kGreen ? kGreenEstimates : kColourEstimates;
  std::int32_t g[kDirections];
#pragma GCC unroll 8
  for (int d = 0; d < kDirections; ++d) g[d] = GradientAt(a, s, GradientOf<kGreen>(d));
  std::int32_t lo = g[0], hi = g[0];
  for (int d = 1; d < kDirections; ++d) {
    lo = std::min(lo, g[d]);
    hi = std::max(hi, g[d]);
  }
  const std::int32_t threshold = lo + (hi >> 1);
  std::int32_t used = 0;
  sums[0] = sums[1] = sums[2] = 0;
#pragma GCC unroll 8
  for (int d = 0; d < kDirections; ++d) {
    // Every estimate is formed and masked in: no branch on the data.
    const std::int32_t in = g[d] <= threshold ? 1 : 0;
    used += in;
    for (int k = 0; k < 3; ++k) sums[k] += EstimateAt(a, s, est[d][k]) & -in;
  }
  return used;
}

// The plain form over columns [xa, xb) of interior row y.
template <class T>
void VngPlainRun(const demosaic::BayerFrame<T>& f, std::int32_t y, std::int32_t xa, std::int32_t xb) {
  const std::ptrdiff_t s = f.w;
  T* row = f.Row(y);
  // Pixels alternate between green and the row's other colour: each kind in its own loop.
  for (std::int32_t first = xa; first <= xa + 1; ++first) {
    const std::uint8_t own = f.Code(first, y);
    const std::uint8_t side = f.Code(first + 1, y);
    for (std::int32_t x = first; x < xb; x += 2) {
      const T* a = f.raw + static_cast<std::ptrdiff_t>(y) * f.w + x;
      const std::int32_t centre = a[0];
      T* px = row + static_cast<std::ptrdiff_t>(x) * f.ch;
      std::int32_t sums[3];
      if (own == 1) {
        const std::int32_t k = Vote<true>(a, s, sums);
        px[1] = a[0];
        px[side] = f.Clamp(centre + (sums[1] - sums[0]) / k);
        px[2 - side] = f.Clamp(centre + (sums[2] - sums[0]) / k);
      } else {
        const std::int32_t k = Vote<false>(a, s, sums);
        px[own] = a[0];
        px[2 - own] = f.Clamp(centre + (sums[1] - sums[0]) / k);
        px[1] = f.Clamp(centre + (sums[2] - sums[0]) / k);
      }
    }
  }
}

// Interior row y in vector form where the row alternates green with one colour, in runs
// of planes on the stack; the columns short of a whole vector step take the plain form.
constexpr std::int32_t kRun = 1024;

template <class T>
void VngRowVector(const demosaic::BayerFrame<T>& f, std::int32_t y, std::uint32_t greenParity,
                  std::uint8_t colour) {
  T p0[kRun], p1[kRun], p2[kRun];
  T* const planes[3] = {p0, p1, p2};
  const T* a = f.raw + static_cast<std::ptrdiff_t>(y) * f.w;
  T* row = f.Row(y);
  const std::ptrdiff_t ch = f.ch;
  for (std::int32_t x0 = 2; x0 <= f.w - 3; x0 += kRun) {
    const std::int32_t x1 = std::min(f.w - 2, x0 + kRun);
    const std::int32_t done = kernels::VngRun<T>(a, f.w, greenParity, colour, f.maxv, x0, x1, planes);
    if (ch == 3) {
      kernels::InterleaveRun<T>(p0, p1, p2, done, row + x0 * ch);
    } else {
      for (std::int32_t i = 0; i < done; ++i) {
        T* px = row + (x0 + i) * ch;
        px[0] = p0[i], px[1] = p1[i], px[2] = p2[i];
      }
    }
    if (x0 + done < x1) VngPlainRun(f, y, x0 + done, x1);
  }
}

}  // namespace

template <class T>
void DemosaicVngRows(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                     const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                     std::int32_t y0, std::int32_t y1, bool useSimd) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  DemosaicBorderRows(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown, y0, y1);
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior()) return;
  // Both passes read only the raw frame, so one sweep does the work of the two.
  for (std::int32_t y = std::max(2, y0); y <= std::min(h - 3, y1 - 1); ++y) {
    std::uint32_t greenParity = 0;
    std::uint8_t colour = 0;
    if (useSimd && f.Alternating(y, greenParity, colour)) {
      VngRowVector(f, y, greenParity, colour);
    } else {
      VngPlainRun(f, y, 2, w - 2);
    }
  }
}

template <class T>
void DemosaicVng(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                 const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown, bool useSimd) {
  DemosaicVngRows(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown, 0, h, useSimd);
}

template void DemosaicVng<std::uint8_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                        const std::uint8_t*, std::uint8_t*, std::uint8_t, std::uint8_t, bool, bool);
template void DemosaicVng<std::uint16_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                         const std::uint16_t*, std::uint16_t*, std::uint8_t, std::uint8_t, bool,
                                         bool);

template void DemosaicVngRows<std::uint8_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                            const std::uint8_t*, std::uint8_t*, std::uint8_t, std::uint8_t, bool,
                                            std::int32_t, std::int32_t, bool);
template void DemosaicVngRows<std::uint16_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                             const std::uint16_t*, std::uint16_t*, std::uint8_t, std::uint8_t, bool,
                                             std::int32_t, std::int32_t, bool);

}  // namespace vondra
