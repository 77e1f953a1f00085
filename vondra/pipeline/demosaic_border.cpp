// The border fill: the two outermost rows and columns, which no interior rule can reach,
// take each missing colour as the mean of that colour's in-frame samples in the 3 x 3
// window. Every built-in method starts with it.
#include "pipeline/demosaic_frame.h"
#include "pipeline/demosaic_kernels.h"

namespace vondra {

// Writes just the border pixels of image rows y0 to y1 - 1, clipped to the frame, and leaves
// interior output as it was. A method that fills the interior may therefore run its bands after
// this.
template <class T>
void DemosaicBorderRows(std::uint8_t phase, const std::uint8_t channelMap[16], const T* raw, T* out, std::int32_t w,
                        std::int32_t h, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown, std::int32_t y0,
                        std::int32_t y1) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  for (std::int32_t y = y0 < 0 ? 0 : y0; y < (y1 > h ? h : y1); ++y) {
    // Rows 0, 1, h - 2 and h - 1 are border over their full width; for h 480 these are 0, 1, 478
    // and 479.
    if (y < 2 || y > h - 3) {
      // The two end pixels are done singly because their window loses a column at the frame's
      // edge. Between them the means are worked out along the row and handed to the lambda for
      // writing.
      demosaic::FillBorderPixel(f, 0, y);
      demosaic::RowBorderMeans(f, y, 1, w - 1, [&](std::int32_t x, const std::int32_t mean[3]) {
        demosaic::WriteBorderPixel(f, x, y, mean);
      });
      demosaic::FillBorderPixel(f, w - 1, y);
    } else {
      // In the remaining rows only the two columns at each side are border.
      for (const std::int32_t x : {0, 1, w - 2, w - 1}) demosaic::FillBorderPixel(f, x, y);
    }
  }
}

template <class T>
void DemosaicBorder(std::uint8_t phase, const std::uint8_t channelMap[16], const T* raw, T* out, std::int32_t w,
                    std::int32_t h, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown) {
  DemosaicBorderRows(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown, 0, h);
}

// Explicit instantiations for the two sample types, needed because the template bodies are not in
// a header.
template void DemosaicBorderRows<std::uint8_t>(std::uint8_t, const std::uint8_t[16], const std::uint8_t*,
                                               std::uint8_t*, std::int32_t, std::int32_t, std::uint8_t, std::uint8_t,
                                               bool, std::int32_t, std::int32_t);
template void DemosaicBorderRows<std::uint16_t>(std::uint8_t, const std::uint8_t[16], const std::uint16_t*,
                                                std::uint16_t*, std::int32_t, std::int32_t, std::uint8_t,
                                                std::uint8_t, bool, std::int32_t, std::int32_t);
template void DemosaicBorder<std::uint8_t>(std::uint8_t, const std::uint8_t[16], const std::uint8_t*, std::uint8_t*,
                                           std::int32_t, std::int32_t, std::uint8_t, std::uint8_t, bool);
template void DemosaicBorder<std::uint16_t>(std::uint8_t, const std::uint8_t[16], const std::uint16_t*,
                                            std::uint16_t*, std::int32_t, std::int32_t, std::uint8_t, std::uint8_t,
                                            bool);

}  // namespace vondra
