#include "pipeline/demosaic_dispatch.h"

#include "pipeline/demosaic_kernels.h"

namespace vondra {

template <class T>
bool DemosaicHooks(Pipeline<T>& p, bool still, std::uint8_t phase, std::int32_t w, std::int32_t h, const T* raw,
                   T* out) {
  const InstalledHooks hooks = TakeInstalledHooks(p);
  if (hooks.frame != nullptr) {
    hooks.frame(kFrameHookDemosaic, still, kFourccYYYY, w, h, raw, p.pixelFormat, hooks.frameContext);
  }
  if (hooks.demosaic == nullptr) return false;
  hooks.demosaic(BayerFourcc(phase), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), raw, out,
                 p.bitDepth, hooks.demosaicContext);
  return true;
}

bool DemosaicRunsInRows(std::uint8_t method, std::uint8_t phase) {
  return phase <= 3 && method != 1 && method != 2 && method != 3;
}

template <class T>
void DemosaicRows(Pipeline<T>& p, std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w,
                  std::int32_t h, const T* raw, T* out, std::int32_t y0, std::int32_t y1) {
  if (phase > 3 || raw == nullptr || out == nullptr || channelMap == nullptr) return;
  const std::uint8_t depth = sizeof(T) == 1 ? 8 : p.bitDepth;
  DemosaicBilinearRows<T>(phase, channelMap, w, h, raw, out, depth, p.channels, p.upsideDown != 0, y0, y1,
                          p.useSimd != 0);
}

template <class T>
void DemosaicBuiltIn(Pipeline<T>& p, std::uint8_t phase, const std::uint8_t channelMap[16], std::uint8_t method,
                     std::int32_t w, std::int32_t h, const T* raw, T* out) {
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
      DemosaicRows(p, phase, channelMap, w, h, raw, out, 0, h);
      break;
  }
}

template <class T>
void Demosaic(Pipeline<T>& p, bool still, std::uint8_t phase, const std::uint8_t channelMap[16],
              std::uint8_t method, std::int32_t w, std::int32_t h, const T* raw, T* out) {
  if (DemosaicHooks(p, still, phase, w, h, raw, out)) return;
  DemosaicBuiltIn(p, phase, channelMap, method, w, h, raw, out);
}

#define VONDRA_DISPATCH_INSTANTIATE(T)                                                                              \
  template bool DemosaicHooks<T>(Pipeline<T>&, bool, std::uint8_t, std::int32_t, std::int32_t, const T*, T*);       \
  template void DemosaicRows<T>(Pipeline<T>&, std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,     \
                                const T*, T*, std::int32_t, std::int32_t);                                          \
  template void DemosaicBuiltIn<T>(Pipeline<T>&, std::uint8_t, const std::uint8_t[16], std::uint8_t, std::int32_t, \
                                   std::int32_t, const T*, T*);                                                     \
  template void Demosaic<T>(Pipeline<T>&, bool, std::uint8_t, const std::uint8_t[16], std::uint8_t, std::int32_t,   \
                            std::int32_t, const T*, T*);

VONDRA_DISPATCH_INSTANTIATE(std::uint8_t)
VONDRA_DISPATCH_INSTANTIATE(std::uint16_t)
#undef VONDRA_DISPATCH_INSTANTIATE

}  // namespace vondra
