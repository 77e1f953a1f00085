// Method 3, homogeneity-directed: a horizontal and a vertical full-colour interpolation
// are compared in YUV; per pixel the one whose 3 x 3 neighbourhood is more homogeneous
// is kept, then a median of colour differences refines red, blue and green in place.
//
// The work runs in horizontal strips of kStripRows image rows, each with the halo rows
// its 3 x 3 and 5 x 5 windows need, so each worker's scratch stays a few megabytes
// whatever the frame size; the result equals a whole-frame run. Plane pixels in the ring
// just outside the interior (columns 1 and w - 2, rows 1 and h - 2), which the interior
// rules read but never compute, hold the border fill's values. With useSimd the rows that
// alternate green with one colour go through the vector kernels (kernels/ahd_rows,
// kernels/median_refine), which give the plain loops' samples.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "kernels/ahd_rows.h"
#include "kernels/median_refine.h"
#include "kernels/rgb_to_yuv.h"
#include "kernels/rgb_to_yuv_row.h"
#include "pipeline/demosaic_frame.h"
#include "pipeline/demosaic_kernels.h"

namespace vondra {

namespace {

constexpr std::int32_t kStripRows = 32;
// Plane rows a strip needs beyond its own on either side: selection reads counts one row
// out, counts read YUV one row further, the colour step reads greens one more.
constexpr std::int32_t kHalo = 3;

template <class T>
class AhdStrips {
 public:
  AhdStrips(AhdScratch<T>& scratch, const demosaic::BayerFrame<T>& f, bool bgr, std::uint8_t bitDepth, bool useSimd)
      : s_(scratch), f_(f), red_(bgr ? 2 : 0), bitDepth_(bitDepth), useSimd_(useSimd) {}

  // Both direction planes, their colour-space forms, the homogeneity maps and the choice
  // between the planes, for interior rows y0 .. y1 - 1.
  //
  // The steps go down the strip together, each as few rows behind the one before as its
  // window allows (colours one behind the greens, YUV with them, counts one further, the
  // choice one more), so the rows a step reads are still in cache from the step before.
  void Run(std::int32_t y0, std::int32_t y1) {
    const std::int32_t h = f_.h;
    top_ = std::max(1, y0 - kHalo);
    const std::int32_t bottom = std::min(h - 2, y1 - 1 + kHalo);
    // Counts outside the interior are zero: the ring rows the selection reads.
    for (const std::int32_t y : {1, h - 2}) {
      if (y >= y0 - 1 && y <= y1) {
        std::fill_n(s_.homH + Index(0, y), f_.w, T{0});
        std::fill_n(s_.homV + Index(0, y), f_.w, T{0});
      }
    }
    auto within = [](std::int32_t y, std::int32_t first, std::int32_t last) { return y >= first && y <= last; };
    for (std::int32_t t = top_; t <= y1 + 2; ++t) {
      if (t <= bottom) Greens(t);
      if (within(t - 1, std::max(2, y0 - 2), std::min(h - 3, y1 + 1))) Colours(t - 1);
      if (within(t - 1, std::max(1, y0 - 2), std::min(h - 2, y1 + 1))) Yuv(t - 1);
      if (within(t - 2, std::max(2, y0 - 1), std::min(h - 3, y1))) Homogeneity(t - 2);
      if (within(t - 3, y0, y1 - 1)) Select(t - 3);
    }
  }

 private:
  std::size_t Index(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y - top_) * f_.w + x;
  }
  T* At(T* plane, std::int32_t x, std::int32_t y) { return plane + 3 * Index(x, y); }
  bool Interior(std::int32_t x, std::int32_t y) const {
    return x >= 2 && x <= f_.w - 3 && y >= 2 && y <= f_.h - 3;
  }

  // Green of both direction planes, and the ring copied from the border fill.
  void Greens(std::int32_t y) {
    const std::int32_t w = f_.w;
    const std::ptrdiff_t s = w;
    auto green = [&](std::int32_t x) {
      T* ph = At(s_.planeH, x, y);
      T* pv = At(s_.planeV, x, y);
      if (!Interior(x, y)) {
        const T* o = f_.Pixel(x, y);
        for (int c = 0; c < 3; ++c) ph[c] = pv[c] = o[c];
        return;
      }
      const T* a = f_.raw + static_cast<std::ptrdiff_t>(y) * s + x;
      const std::uint8_t own = f_.Code(x, y);
      if (own == 1) {
        ph[1] = pv[1] = a[0];
        return;
      }
      ph[own] = pv[own] = a[0];
      ph[1] = f_.Clamp(a[-1] / 2 + a[1] / 2 + a[0] / 2 - a[2] / 4 - a[-2] / 4);
      pv[1] = f_.Clamp(a[-s] / 2 + a[s] / 2 + a[0] / 2 - a[2 * s] / 4 - a[-2 * s] / 4);
    };
    green(1);
    std::int32_t x = 2;
    std::uint32_t greenParity = 0;
    std::uint8_t colour = 0;
    if (useSimd_ && y >= 2 && y <= f_.h - 3 && f_.Alternating(y, greenParity, colour)) {
      const T* a = f_.raw + static_cast<std::ptrdiff_t>(y) * s;
      const T* const rows[5] = {a - 2 * s, a - s, a, a + s, a + 2 * s};
      x = kernels::AhdGreenRun(rows, At(s_.planeH, 0, y), At(s_.planeV, 0, y), x, w - 2, greenParity, colour,
                               f_.maxv);
    }
    for (; x <= w - 2; ++x) green(x);
    // The greens alone too, for the vector colour step.
    if (!useSimd_) return;
    for (T* const plane : {s_.planeH, s_.planeV}) {
      T* const greens = (plane == s_.planeH ? s_.greenH : s_.greenV) + Index(0, y);
      std::int32_t c = kernels::AhdGreensRun(At(plane, 0, y), greens, 1, w - 1);
      for (; c <= w - 2; ++c) greens[c] = At(plane, c, y)[1];
    }
  }

  // Red and blue of one plane at one interior row, from the greens.
  void ColoursOf(T* plane, const T* greens, std::int32_t y) {
    const std::int32_t w = f_.w;
    std::int32_t x = 2;
    std::uint32_t greenParity = 0;
    std::uint8_t colour = 0;
    if (useSimd_ && f_.Alternating(y, greenParity, colour)) {
      const T* raw = f_.raw + static_cast<std::ptrdiff_t>(y) * w;
      x = ColourRun(raw - w, raw, raw + w, greens + Index(0, y - 1), greens + Index(0, y), greens + Index(0, y + 1),
                    At(plane, 0, y), x, w - 2, greenParity, colour);
    }
    for (; x <= w - 3; ++x) {
      T* p = At(plane, x, y);
      const std::int32_t g = p[1];
      const std::uint8_t own = f_.Code(x, y);
      auto diff = [&](std::int32_t i, std::int32_t j, std::int32_t n) {
        return (f_.A(x + i, y + j) - static_cast<std::int32_t>(At(plane, x + i, y + j)[1])) / n;
      };
      if (own == 1) {
        const std::uint8_t side = f_.Code(x + 1, y);
        p[side] = f_.Clamp(g + diff(-1, 0, 2) + diff(1, 0, 2));
        p[2 - side] = f_.Clamp(g + diff(0, -1, 2) + diff(0, 1, 2));
      } else {
        p[2 - own] = f_.Clamp(g + diff(-1, -1, 4) + diff(1, -1, 4) + diff(-1, 1, 4) + diff(1, 1, 4));
      }
    }
  }
  std::int32_t ColourRun(const T* up, const T* raw, const T* down, const T* greenUp, const T* green,
                         const T* greenDown, T* plane, std::int32_t x0, std::int32_t x1, std::uint32_t greenParity,
                         std::uint8_t colour) {
    if constexpr (sizeof(T) == 1) {
      return kernels::AhdColourRun8(up, raw, down, greenUp, green, greenDown, plane, x0, x1, greenParity, colour,
                                    f_.maxv);
    } else {
      return kernels::AhdColourRun16(up, raw, down, greenUp, green, greenDown, plane, x0, x1, greenParity, colour,
                                     f_.maxv);
    }
  }
  void Colours(std::int32_t y) {
    ColoursOf(s_.planeH, s_.greenH, y);
    ColoursOf(s_.planeV, s_.greenV, y);
  }

  // Sample c (Y, U or V) of pixel x in a row of a colour-space plane, kept as three planes.
  T* YuvRow(T* plane, std::int32_t y) { return plane + 3 * Index(0, y); }
  T& Yuv(T* plane, std::int32_t x, std::int32_t y, int c) {
    return YuvRow(plane, y)[static_cast<std::size_t>(c) * f_.w + x];
  }

  // The colour-space form of both planes, over the interior and its ring, each row split
  // into its Y, U and V planes, which the homogeneity step loads whole vectors of.
  void Yuv(std::int32_t y) {
    if (f_.w < 3) return;
    const std::int32_t w = f_.w;
    for (T* const plane : {s_.planeH, s_.planeV}) {
      T* const yuv = plane == s_.planeH ? s_.yuvH : s_.yuvV;
      kernels::RgbToYuvRow<T>(At(plane, 1, y), s_.yuvRow + 3, static_cast<std::size_t>(w - 2), red_, bitDepth_);
      T* const row = YuvRow(yuv, y);
      std::int32_t x = 1;
      if (useSimd_) x = kernels::AhdSplitRun(s_.yuvRow, row, row + w, row + 2 * w, x, w - 1);
      for (; x <= w - 2; ++x) {
        for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(c) * w + x] = s_.yuvRow[3 * x + c];
      }
    }
  }

  // The tolerances and homogeneity counts for one interior row. The tolerances are used only at their own pixel,
  // so they are formed on the spot, at full width (no narrowing to the sample type).
  void Homogeneity(std::int32_t y) {
    // 8-bit chroma distances fit 32 bits.
    using Wide = std::conditional_t<sizeof(T) == 1, std::int32_t, std::int64_t>;
    for (const std::int32_t x : {1, f_.w - 2}) s_.homH[Index(x, y)] = s_.homV[Index(x, y)] = T{0};
    std::int32_t x = 2;
    if (useSimd_) {
      const T* h[3] = {YuvRow(s_.yuvH, y - 1), YuvRow(s_.yuvH, y), YuvRow(s_.yuvH, y + 1)};
      const T* v[3] = {YuvRow(s_.yuvV, y - 1), YuvRow(s_.yuvV, y), YuvRow(s_.yuvV, y + 1)};
      if constexpr (sizeof(T) == 1) {
        x = kernels::AhdHomogeneityRun8(h[0], h[1], h[2], v[0], v[1], v[2], f_.w, s_.homH + Index(0, y),
                                        s_.homV + Index(0, y), x, f_.w - 2);
      } else {
        x = kernels::AhdHomogeneityRun16(h[0], h[1], h[2], v[0], v[1], v[2], f_.w, s_.homH + Index(0, y),
                                         s_.homV + Index(0, y), x, f_.w - 2);
      }
    }
    for (; x <= f_.w - 3; ++x) {
      // Neighbours in pass order: below, right, left, above.
      const std::int32_t nx[4] = {x, x + 1, x - 1, x};
      const std::int32_t ny[4] = {y + 1, y, y, y - 1};
      std::int32_t lumaH[4], lumaV[4];
      Wide chromaH[4], chromaV[4];
      for (int n = 0; n < 4; ++n) {
        auto diff = [&](T* plane, int c) {
          return static_cast<Wide>(Yuv(plane, nx[n], ny[n], c)) - static_cast<Wide>(Yuv(plane, x, y, c));
        };
        lumaH[n] = static_cast<std::int32_t>(std::abs(diff(s_.yuvH, 0)));
        lumaV[n] = static_cast<std::int32_t>(std::abs(diff(s_.yuvV, 0)));
        const Wide duh = diff(s_.yuvH, 1), dvh = diff(s_.yuvH, 2);
        const Wide duv = diff(s_.yuvV, 1), dvv = diff(s_.yuvV, 2);
        chromaH[n] = duh * duh + dvh * dvh;
        chromaV[n] = duv * duv + dvv * dvv;
      }
      // H is judged by its left and right neighbours (1, 2), V by those above and below (0, 3).
      const std::int32_t lumaTol = std::min(std::max(lumaH[2], lumaH[1]), std::max(lumaV[3], lumaV[0]));
      const Wide chromaMin = std::min(std::max(chromaH[2], chromaH[1]), std::max(chromaV[3], chromaV[0]));
      // The root of a non-negative number: truncation is the floor.
      const auto chromaTol = static_cast<Wide>(std::sqrt(static_cast<double>(chromaMin)));
      const Wide chromaTol2 = chromaTol * chromaTol;
      auto pass = [&](const std::int32_t* luma, const Wide* chroma, int n) {
        return luma[n] <= lumaTol && chroma[n] <= chromaTol2 ? 1 : 0;
      };
      // Below and right, then one for H that V receives with H's count so far, then left and above.
      std::int32_t countH = pass(lumaH, chromaH, 0) + pass(lumaH, chromaH, 1);
      std::int32_t countV = pass(lumaV, chromaV, 0) + pass(lumaV, chromaV, 1);
      countH += 1;
      countV += countH;
      countH += pass(lumaH, chromaH, 2) + pass(lumaH, chromaH, 3);
      countV += pass(lumaV, chromaV, 2) + pass(lumaV, chromaV, 3);
      s_.homH[Index(x, y)] = static_cast<T>(countH);
      s_.homV[Index(x, y)] = static_cast<T>(countV);
    }
  }

  // The choice between the planes for one interior row: sums of the counts over the 3 x 3
  // window, as three column sums that slide along the row (counts outside the interior are zero).
  void Select(std::int32_t y) {
    const T* hu = s_.homH + Index(0, y - 1);
    const T* hc = s_.homH + Index(0, y);
    const T* hd = s_.homH + Index(0, y + 1);
    const T* vu = s_.homV + Index(0, y - 1);
    const T* vc = s_.homV + Index(0, y);
    const T* vd = s_.homV + Index(0, y + 1);
    auto columnH = [&](std::int32_t x) { return std::int32_t{hu[x]} + hc[x] + hd[x]; };
    auto columnV = [&](std::int32_t x) { return std::int32_t{vu[x]} + vc[x] + vd[x]; };
    T* row = f_.Row(y);
    std::int32_t x = 2;
    if (useSimd_) {
      const T* const countH[3] = {hu, hc, hd};
      const T* const countV[3] = {vu, vc, vd};
      x = kernels::AhdSelectRun(countH, countV, At(s_.planeH, 0, y), At(s_.planeV, 0, y), row, f_.ch, x, f_.w - 2);
    }
    std::int32_t leftH = columnH(x - 1), midH = columnH(x), leftV = columnV(x - 1), midV = columnV(x);
    for (; x <= f_.w - 3; ++x) {
      const std::int32_t rightH = columnH(x + 1), rightV = columnV(x + 1);
      const std::int32_t sumH = leftH + midH + rightH, sumV = leftV + midV + rightV;
      const T* from = sumV > sumH ? At(s_.planeH, x, y) : At(s_.planeV, x, y);
      T* px = row + static_cast<std::ptrdiff_t>(x) * f_.ch;
      px[0] = from[0];
      px[1] = from[1];
      px[2] = from[2];
      leftH = midH, midH = rightH, leftV = midV, midV = rightV;
    }
  }

  AhdScratch<T> s_;
  const demosaic::BayerFrame<T>& f_;
  std::uint8_t red_;
  std::uint8_t bitDepth_;
  bool useSimd_;
  std::int32_t top_ = 1;
};

}  // namespace

namespace {

std::size_t StripPixels(std::int32_t w) {
  return static_cast<std::size_t>(kStripRows + 2 * kHalo) * static_cast<std::size_t>(w < 0 ? 0 : w);
}

}  // namespace

std::size_t AhdScratchSamples(std::int32_t w) {
  return StripPixels(w) * (4 * 3 + 4) + 3 * static_cast<std::size_t>(w < 0 ? 0 : w);
}

template <class T>
AhdScratch<T> AhdScratchIn(T* block, std::int32_t w) {
  const std::size_t pixels = StripPixels(w);
  T* at = block;
  auto take = [&](std::size_t n) {
    T* p = at;
    at += n;
    return p;
  };
  AhdScratch<T> s{};
  s.planeH = take(3 * pixels);
  s.planeV = take(3 * pixels);
  s.yuvH = take(3 * pixels);
  s.yuvV = take(3 * pixels);
  s.homH = take(pixels);
  s.homV = take(pixels);
  s.greenH = take(pixels);
  s.greenV = take(pixels);
  s.yuvRow = take(3 * static_cast<std::size_t>(w < 0 ? 0 : w));
  return s;
}

template <class T>
void DemosaicAhdSelectRows(AhdScratch<T> scratch, bool bgr, std::uint8_t phase, const std::uint8_t channelMap[16],
                           std::int32_t w, std::int32_t h, const T* raw, T* out, std::uint8_t bitDepth,
                           std::uint8_t channels, bool upsideDown, std::int32_t y0, std::int32_t y1, bool useSimd) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior()) return;
  const std::int32_t first = std::max(2, y0), end = std::min(h - 2, y1);
  if (first >= end) return;
  AhdStrips<T> strips(scratch, f, bgr, bitDepth, useSimd);
  for (std::int32_t y = first; y < end; y += kStripRows) strips.Run(y, std::min(end, y + kStripRows));
}

template <class T>
void DemosaicAhdRefineRow(bool bgr, std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w,
                          std::int32_t h, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                          std::int32_t y, std::int32_t x0, std::int32_t x1, bool useSimd) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, nullptr, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior() || y < 2 || y > h - 3) return;
  kernels::MedianRefineRun<T>(f.Row(y - 1), f.Row(y), f.Row(y + 1), channels, bgr ? 2 : 0, bgr ? 0 : 2, f.maxv,
                              std::max(2, x0), std::min(w - 2, x1), useSimd);
}

template <class T>
void DemosaicAhdRefineRows(bool bgr, std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w,
                           std::int32_t h, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown,
                           std::int32_t y, std::int32_t n, const std::int32_t x0[], const std::int32_t x1[],
                           bool useSimd) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, nullptr, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior() || y < 2 || y > h - 3) return;
  // Rows past the interior are left alone.
  n = std::min({n, kernels::kMaxRefineRows, h - 2 - y});
  T* rows[kernels::kMaxRefineRows];
  std::int32_t from[kernels::kMaxRefineRows], to[kernels::kMaxRefineRows];
  for (std::int32_t k = 0; k < n; ++k) {
    rows[k] = f.Row(y + k);
    from[k] = std::max(2, x0[k]), to[k] = std::min(w - 2, x1[k]);
  }
  kernels::MedianRefineRows<T>(f.Row(y - 1), rows, n, f.Row(y + n), channels, bgr ? 2 : 0, bgr ? 0 : 2, f.maxv,
                               from, to, useSimd);
}

template <class T>
void DemosaicAhd(AhdScratch<T> scratch, bool bgr, std::uint8_t phase, const std::uint8_t channelMap[16],
                 std::int32_t w, std::int32_t h, const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels,
                 bool upsideDown, bool useSimd) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  DemosaicBorder(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown);
  DemosaicAhdSelectRows(scratch, bgr, phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown, 0, h,
                        useSimd);
  const std::int32_t from[kernels::kMaxRefineRows] = {}, to[kernels::kMaxRefineRows] = {w, w, w, w};
  for (std::int32_t y = 2; y <= h - 3; y += kernels::kMaxRefineRows) {
    DemosaicAhdRefineRows(bgr, phase, channelMap, w, h, out, bitDepth, channels, upsideDown, y,
                          kernels::kMaxRefineRows, from, to, useSimd);
  }
}

#define VONDRA_AHD_INSTANTIATE(T)                                                                                 \
  template AhdScratch<T> AhdScratchIn<T>(T*, std::int32_t);                                                       \
  template void DemosaicAhd<T>(AhdScratch<T>, bool, std::uint8_t, const std::uint8_t[16], std::int32_t,           \
                               std::int32_t, const T*, T*, std::uint8_t, std::uint8_t, bool, bool);               \
  template void DemosaicAhdSelectRows<T>(AhdScratch<T>, bool, std::uint8_t, const std::uint8_t[16], std::int32_t, \
                                         std::int32_t, const T*, T*, std::uint8_t, std::uint8_t, bool,            \
                                         std::int32_t, std::int32_t, bool);                                       \
  template void DemosaicAhdRefineRow<T>(bool, std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,  \
                                        T*, std::uint8_t, std::uint8_t, bool, std::int32_t, std::int32_t,         \
                                        std::int32_t, bool);                                                      \
  template void DemosaicAhdRefineRows<T>(bool, std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t, \
                                         T*, std::uint8_t, std::uint8_t, bool, std::int32_t, std::int32_t,        \
                                         const std::int32_t[], const std::int32_t[], bool);

VONDRA_AHD_INSTANTIATE(std::uint8_t)
VONDRA_AHD_INSTANTIATE(std::uint16_t)
#undef VONDRA_AHD_INSTANTIATE

}  // namespace vondra
