#include "pipeline/demosaic_dispatch.h"

#include "pipeline/demosaic_kernels.h"

namespace vondra {

template <class T>
void Demosaic(Pipeline<T>& p, bool still, std::uint8_t phase, const std::uint8_t channelMap[16],
              std::uint8_t method, std::int32_t w, std::int32_t h, const T* raw, T* out) {
  const InstalledHooks hooks = TakeInstalledHooks(p);
  if (hooks.frame != nullptr) {
    hooks.frame(kFrameHookDemosaic, still, kFourccYYYY, w, h, raw, p.pixelFormat, hooks.frameContext);
  }
  if (hooks.demosaic != nullptr) {
    hooks.demosaic(BayerFourcc(phase), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), raw, out,
                   p.bitDepth, hooks.demosaicContext);
    return;
  }
  // An unknown phase has no entry in the channel map: leave the output alone rather
  // than read colours from past its end.
  if (phase > 3 || raw == nullptr || out == nullptr || channelMap == nullptr) return;

  const std::uint8_t depth = sizeof(T) == 1 ? 8 : p.bitDepth;
  const bool upsideDown = p.upsideDown != 0;
  const bool bgr = p.bgr != 0;
  // Without the accelerated library the accelerated forms fall back to the built-in
  // methods they stand for (method 4 to the default), so the image never depends on it.
  switch (method) {
    case 1:
      (bgr ? DemosaicVngBgr<T> : DemosaicVngRgb<T>)(phase, channelMap, w, h, raw, out, depth, p.channels,
                                                    upsideDown);
      break;
    case 2:
      (bgr ? DemosaicEdgeBgr<T> : DemosaicEdgeRgb<T>)(phase, channelMap, w, h, raw, out, depth, p.channels,
                                                      upsideDown);
      break;
    case 3: {
      AhdScratch<T> scratch{p.ahdPlaneH, p.ahdPlaneV, p.ahdYuvH, p.ahdYuvV, p.ahdHomH, p.ahdHomV};
      DemosaicAhd<T>(scratch, bgr, phase, channelMap, w, h, raw, out, depth, p.channels, upsideDown);
      break;
    }
    default:
      (bgr ? DemosaicBilinearBgr<T> : DemosaicBilinearRgb<T>)(phase, channelMap, w, h, raw, out, depth, p.channels,
                                                              upsideDown);
      break;
  }
}

template void Demosaic<std::uint8_t>(Pipeline<std::uint8_t>&, bool, std::uint8_t, const std::uint8_t[16],
                                     std::uint8_t, std::int32_t, std::int32_t, const std::uint8_t*, std::uint8_t*);
template void Demosaic<std::uint16_t>(Pipeline<std::uint16_t>&, bool, std::uint8_t, const std::uint8_t[16],
                                      std::uint8_t, std::int32_t, std::int32_t, const std::uint16_t*,
                                      std::uint16_t*);

}  // namespace vondra
