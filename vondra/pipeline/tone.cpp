#include "pipeline/tone.h"

#include <algorithm>
#include <array>

#include "pipeline/library_services.h"

namespace vondra {
namespace {

template <class T>
bool IspPath(const Pipeline<T>& p) {
  return p.model.HasIsp() && p.forceSoftIsp == 0;
}

}  // namespace

// The tone tables and curves are not computed yet: CalcLut and the curve builders
// leave their destinations as they are, and the stages change no sample.

void CalcLut(void*, std::uint8_t, std::uint8_t, std::int32_t, std::int32_t, std::int32_t, const void*) {}

void ToneMapCurve8(std::uint8_t[256]) {}

void ToneMapCurve16(std::uint8_t, std::uint16_t*) {}

const std::uint16_t* BuiltinCurve16() {
  // Identity until the built-in curve's table is in place.
  static const std::array<std::uint16_t, 65536> curve = [] {
    std::array<std::uint16_t, 65536> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(i);
    return table;
  }();
  return curve.data();
}

template <class T>
void PL_UpdateLut(Pipeline<T>&) {}

template <class T>
std::int32_t PL_SetContrastGamma(Pipeline<T>& p, std::int32_t contrast, std::int32_t gamma) {
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %d, %d", "PL_SetContrastGamma", contrast, gamma);
  }
  contrast = std::clamp(contrast, -255, 255);
  gamma = std::clamp(gamma, 20, 180);
  if (p.settings.contrast == contrast && p.settings.gamma == gamma) return 1;
  p.settings.contrast = contrast;
  p.settings.gamma = gamma;
  PL_UpdateLut(p);
  return 0;
}

template <class T>
std::int32_t PL_SetCurveTable(Pipeline<T>& p, const std::uint8_t* curve8, const std::uint16_t* curve16) {
  p.userCurve8 = curve8;
  p.userCurve16 = curve16;
  if (IspPath(p)) {
    PL_UpdateLut(p);
  } else if (p.model.toneCurve != 0) {
    PL_UpdateCurve(p);
  }
  return 0;
}

template <class T>
void PL_UpdateCurve(Pipeline<T>&) {}

template <class T>
const void* PL_CurveLut(Pipeline<T>&, std::uint8_t) {
  return nullptr;
}

template <class T>
std::int32_t PL_SetCurve(Pipeline<T>& p, std::uint32_t mode) {
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %d", "PL_SetCurve", static_cast<int>(mode));
  }
  const std::uint32_t bits = mode == 1 ? settings_flags::kToneBuiltinCurve
                             : mode == 2 ? settings_flags::kToneComputedCurve
                                         : 0u;
  const std::uint32_t flags = (p.settings.flags & ~settings_flags::kToneMask) | bits;
  if (flags == p.settings.flags) return 1;
  p.settings.flags = flags;
  if (IspPath(p)) {
    PL_UpdateLut(p);
  } else if (p.model.toneCurve != 0) {
    PL_UpdateCurve(p);
  }
  return 0;
}

template <class T>
std::uint32_t PL_GetCurve(const Pipeline<T>& p) {
  if (p.model.toneCurve == 0) return 0;
  if (p.settings.flags & settings_flags::kToneBuiltinCurve) return 1;
  if (p.settings.flags & settings_flags::kToneComputedCurve) return 2;
  return 0;
}

template <class T>
void ToneStage(Pipeline<T>&, T*, std::int32_t, std::uint32_t, std::uint32_t, bool) {}

#define VONDRA_TONE_INSTANTIATE(T)                                                                     \
  template void PL_UpdateLut<T>(Pipeline<T>&);                                                         \
  template std::int32_t PL_SetContrastGamma<T>(Pipeline<T>&, std::int32_t, std::int32_t);              \
  template std::int32_t PL_SetCurveTable<T>(Pipeline<T>&, const std::uint8_t*, const std::uint16_t*);  \
  template void PL_UpdateCurve<T>(Pipeline<T>&);                                                       \
  template const void* PL_CurveLut<T>(Pipeline<T>&, std::uint8_t);                                     \
  template std::int32_t PL_SetCurve<T>(Pipeline<T>&, std::uint32_t);                                   \
  template std::uint32_t PL_GetCurve<T>(const Pipeline<T>&);                                           \
  template void ToneStage<T>(Pipeline<T>&, T*, std::int32_t, std::uint32_t, std::uint32_t, bool);

VONDRA_TONE_INSTANTIATE(std::uint8_t)
VONDRA_TONE_INSTANTIATE(std::uint16_t)
#undef VONDRA_TONE_INSTANTIATE

}  // namespace vondra
