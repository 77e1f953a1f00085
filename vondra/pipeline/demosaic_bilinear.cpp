// The default demosaic: border fill, then plain means over 2 x 2 blocks of the interior.
// The colour layout of a block is the same everywhere, so the codes are looked up once
// per frame, not per pixel.
#include "pipeline/demosaic_frame.h"
#include "pipeline/demosaic_kernels.h"

namespace vondra {

template <class T>
void DemosaicBilinear(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                      const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  DemosaicBorder(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown);
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior()) return;

  // Blocks start on even rows and columns; for an odd size the last block reaches the
  // border column (row) w - 2 and overwrites the border fill there.
  const std::int32_t lastX = 2 + 2 * ((w - 5) / 2);
  const std::int32_t lastY = 2 + 2 * ((h - 5) / 2);
  const std::ptrdiff_t stride = w;
  for (std::int32_t by = 2; by <= lastY; by += 2) {
    for (std::int32_t dy = 0; dy < 2; ++dy) {
      const std::int32_t y = by + dy;
      const T* r = raw + static_cast<std::ptrdiff_t>(y) * stride;
      T* row = f.Row(y);
      for (std::int32_t dx = 0; dx < 2; ++dx) {
        const std::uint8_t own = f.Code(dx, y);
        const std::uint8_t side = f.Code(dx + 1, y);  // colour of the left and right neighbours
        const std::uint8_t vert = f.Code(dx, y + 1);  // colour of the upper and lower neighbours
        for (std::int32_t x = 2 + dx; x <= lastX + dx; x += 2) {
          const T* a = r + x;
          const std::int32_t n = a[-stride], s = a[stride], west = a[-1], east = a[1];
          T* px = row + static_cast<std::ptrdiff_t>(x) * channels;
          if (own == 1) {
            px[1] = static_cast<T>((a[0] + a[-stride - 1]) >> 1);
            px[side] = static_cast<T>((west + east) >> 1);
            px[vert] = static_cast<T>((n + s) >> 1);
          } else {
            px[own] = a[0];
            px[1] = static_cast<T>((n + s + west + east) >> 2);
            px[2 - own] = static_cast<T>((a[-stride - 1] + a[-stride + 1] + a[stride - 1] + a[stride + 1]) >> 2);
          }
        }
      }
    }
  }
}

template void DemosaicBilinear<std::uint8_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                             const std::uint8_t*, std::uint8_t*, std::uint8_t, std::uint8_t, bool);
template void DemosaicBilinear<std::uint16_t>(std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,
                                              const std::uint16_t*, std::uint16_t*, std::uint8_t, std::uint8_t, bool);

}  // namespace vondra
