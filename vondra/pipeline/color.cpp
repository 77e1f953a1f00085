#include "pipeline/color.h"

#include <algorithm>

#include "pipeline/library_services.h"
#include "pipeline/tone.h"

namespace vondra {

template <class T>
std::int32_t PL_SetHSB(Pipeline<T>& p, std::int32_t hue, std::int32_t saturation, std::int32_t brightness) {
  PipelineSettings& s = p.settings;
  if (p.model.Monochrome()) return 0;
  if (s.hue == hue && s.saturation == saturation && s.brightness == brightness) return 0;
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %d, %d, %d", "PL_SetHSB", hue, saturation, brightness);
  }
  const std::int32_t oldBrightness = s.brightness;
  s.hue = std::clamp(hue, -180, 180);
  s.saturation = std::clamp(saturation, 0, 255);
  s.brightness = std::clamp(brightness, -255, 255);
  PL_UpdateColorMatrix(p);
  if (s.brightness != oldBrightness) PL_UpdateLut(p);
  return 0;
}

template <class T>
void PL_UpdateColorMatrix(Pipeline<T>&) {
  // The colour tables are not in place yet; the colour stage leaves colours as they are.
}

template <class T>
void ColorStage(Pipeline<T>&, T*, std::int32_t, std::uint32_t) {}

#define VONDRA_COLOR_INSTANTIATE(T)                                                             \
  template std::int32_t PL_SetHSB<T>(Pipeline<T>&, std::int32_t, std::int32_t, std::int32_t);   \
  template void PL_UpdateColorMatrix<T>(Pipeline<T>&);                                          \
  template void ColorStage<T>(Pipeline<T>&, T*, std::int32_t, std::uint32_t);

VONDRA_COLOR_INSTANTIATE(std::uint8_t)
VONDRA_COLOR_INSTANTIATE(std::uint16_t)
#undef VONDRA_COLOR_INSTANTIATE

}  // namespace vondra
