#include "pipeline/sharpen_vignet.h"

#include <algorithm>
#include <cmath>

namespace vondra {

std::int32_t VignetRadiusCount(std::int32_t width, std::int32_t height) {
  const double halfW = width * 0.5;
  const double halfH = height * 0.5;
  return static_cast<std::int32_t>(std::sqrt(halfW * halfW + halfH * halfH) + 0.5);
}

template <class T>
HRESULT PL_SetVignet(Pipeline<T>& p, double amount, double midpoint) {
  LockedSettings locked(p);
  locked->vignetAmount = std::isnan(amount) ? 0.0 : std::clamp(amount, -100.0, 100.0);
  locked->vignetMidpoint = std::isnan(midpoint) ? 0.125 : std::clamp(midpoint, 0.0, 0.25);
  const std::size_t pixels = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  if (locked->vignetEnable && p.vignetRadius.size() == pixels &&
      p.vignetGain.size() == static_cast<std::size_t>(VignetRadiusCount(p.width, p.height))) {
    BuildVignetTables(p, p.width, p.height, p.vignetRadius.data(), p.vignetGain.data());
  }
  return S_OK;
}

// The vignetting and sharpening computations are not in place yet: the tables are left
// as they are and no sample changes.
template <class T>
void BuildVignetTables(Pipeline<T>&, std::int32_t, std::int32_t, std::int32_t*, double*) {}

template <class T>
void VignetCorrect(Pipeline<T>&, T*, std::int32_t, std::uint32_t, const std::int32_t*) {}

template <class T>
HRESULT PL_SetUSM(Pipeline<T>&, std::int32_t) {
  return S_OK;
}

template <class T>
void Sharpen(Pipeline<T>&, T*, std::int32_t, std::int32_t) {}

#define VONDRA_SV_INSTANTIATE(T)                                                                              \
  template HRESULT PL_SetVignet<T>(Pipeline<T>&, double, double);                                             \
  template void BuildVignetTables<T>(Pipeline<T>&, std::int32_t, std::int32_t, std::int32_t*, double*);       \
  template void VignetCorrect<T>(Pipeline<T>&, T*, std::int32_t, std::uint32_t, const std::int32_t*);         \
  template HRESULT PL_SetUSM<T>(Pipeline<T>&, std::int32_t);                                                  \
  template void Sharpen<T>(Pipeline<T>&, T*, std::int32_t, std::int32_t);

VONDRA_SV_INSTANTIATE(std::uint8_t)
VONDRA_SV_INSTANTIATE(std::uint16_t)
#undef VONDRA_SV_INSTANTIATE

}  // namespace vondra
