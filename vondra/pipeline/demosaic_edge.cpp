// Method 2: green at red and blue sites along the smoothest of four directions, then red
// and blue guided by green: horizontally and vertically at green sites, along the
// smoother diagonal at red and blue sites. The output is the working image of the later
// passes, which read the greens that the earlier ones (or the border fill) wrote.
#include <cstdlib>

#include "pipeline/demosaic_frame.h"
#include "pipeline/demosaic_kernels.h"

namespace vondra {

std::int64_t EdgeGuidedInterpolate(std::int32_t gc, std::int32_t g1, std::int32_t c1, std::int32_t g2,
                                   std::int32_t c2) {
  if ((g1 < gc && gc < g2) || (g2 < gc && gc < g1)) {
    return c1 + static_cast<std::int64_t>(gc - g1) * (c2 - c1) / (g2 - g1);
  }
  return (2 * gc - g1 - g2) / 4 + ((c1 + c2) >> 1);
}

template <class T>
void DemosaicEdge(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                  const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  DemosaicBorder(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown);
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior()) return;
  const std::ptrdiff_t s = w;

  // Pass 1: green everywhere in the interior.
  for (std::int32_t y = 2; y <= h - 3; ++y) {
    for (std::int32_t x = 2; x <= w - 3; ++x) {
      const T* a = raw + y * s + x;
      T* px = f.Pixel(x, y);
      const std::uint8_t own = f.Code(x, y);
      if (own == 1) {
        px[1] = a[0];
        continue;
      }
      const std::int32_t c = a[0];
      const std::int32_t vert = std::abs(a[-s] - a[s]);
      const std::int32_t horz = std::abs(a[-1] - a[1]);
      const std::int32_t cost[4] = {vert + 2 * std::abs(a[-2 * s] - c), horz + 2 * std::abs(a[2] - c),
                                    horz + 2 * std::abs(a[-2] - c), vert + 2 * std::abs(a[2 * s] - c)};
      const std::ptrdiff_t step[4] = {-s, 1, -1, s};  // N, E, W, S; ties go to the first
      int best = 0;
      for (int d = 1; d < 4; ++d) {
        if (cost[d] < cost[best]) best = d;
      }
      const std::ptrdiff_t o = step[best];
      const std::int32_t e = 3 * a[o] + a[-o] + c - a[2 * o];
      px[1] = f.Clamp(e / 4);
      px[own] = a[0];
    }
  }

  // Pass 2: the two missing colours of green pixels from their axis neighbours.
  for (std::int32_t y = 2; y <= h - 3; ++y) {
    for (std::int32_t x = 2; x <= w - 3; ++x) {
      if (f.Code(x, y) != 1) continue;
      const T* a = raw + y * s + x;
      T* px = f.Pixel(x, y);
      const std::int32_t gc = a[0];
      const std::uint8_t side = f.Code(x + 1, y);
      px[side] = f.Clamp(EdgeGuidedInterpolate(gc, f.Pixel(x - 1, y)[1], a[-1], f.Pixel(x + 1, y)[1], a[1]));
      px[2 - side] = f.Clamp(EdgeGuidedInterpolate(gc, f.Pixel(x, y - 1)[1], a[-s], f.Pixel(x, y + 1)[1], a[s]));
    }
  }

  // Pass 3: the other of red and blue at red and blue pixels, along the smoother diagonal.
  for (std::int32_t y = 2; y <= h - 3; ++y) {
    for (std::int32_t x = 2; x <= w - 3; ++x) {
      const std::uint8_t own = f.Code(x, y);
      if (own == 1) continue;
      const T* a = raw + y * s + x;
      T* px = f.Pixel(x, y);
      const std::int32_t c = a[0];
      const std::int32_t gc = px[1];
      const std::int32_t gSE = f.Pixel(x + 1, y + 1)[1], gNW = f.Pixel(x - 1, y - 1)[1];
      const std::int32_t gNE = f.Pixel(x + 1, y - 1)[1], gSW = f.Pixel(x - 1, y + 1)[1];
      const std::int32_t dMain = std::abs(a[2 * s + 2] - c) + std::abs(a[-2 * s - 2] - c) +
                                 std::abs(a[-s - 1] - a[s + 1]) + std::abs(gSE - gc) + std::abs(gNW - gc);
      const std::int32_t dAnti = std::abs(a[2 * s - 2] - c) + std::abs(a[-2 * s + 2] - c) +
                                 std::abs(a[s - 1] - a[-s + 1]) + std::abs(gNE - gc) + std::abs(gSW - gc);
      px[2 - own] = dMain < dAnti ? f.Clamp(EdgeGuidedInterpolate(gc, gNW, a[-s - 1], gSE, a[s + 1]))
                                  : f.Clamp(EdgeGuidedInterpolate(gc, gNE, a[-s + 1], gSW, a[s - 1]));
    }
  }
}

template void DemosaicEdge<std::uint8_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                         const std::uint8_t*, std::uint8_t*, std::uint8_t, std::uint8_t, bool);
template void DemosaicEdge<std::uint16_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                          const std::uint16_t*, std::uint16_t*, std::uint8_t, std::uint8_t, bool);

}  // namespace vondra
