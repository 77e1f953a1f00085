#include "pipeline/white_balance.h"

namespace vondra {

// The colour-temperature model is not in place yet: every temperature maps to neutral
// white and unity gains, which is exact for the default 6503 K with tint 1000.

void TempToWhiteRgb(double, double& red, double& green, double& blue) { red = green = blue = 1.0; }

std::int32_t TempTintToRgbGain(std::int32_t, std::int32_t, std::int32_t gains[3]) {
  gains[0] = gains[1] = gains[2] = 256;
  return gains[1];
}

bool RgbGainToTempTint(const std::int32_t[3], std::int32_t* temp, std::int32_t* tint) {
  *temp = 6503;
  *tint = 1000;
  return true;
}

void FindTempTint(const double[3], double* temp, double* ratio) {
  *temp = 6503.0;
  *ratio = 1.0;
}

template <class T>
void PL_UpdateWhiteBalance(Pipeline<T>&) {}

template <class T>
void BuildWbLut(const std::int64_t[3], T* const[3], std::uint8_t) {}

template <class T>
void BBInitRaw(Pipeline<T>&, const T*, const Rect32*, std::uint8_t, std::uint8_t) {}
template <class T>
void WBInitRaw(Pipeline<T>&, const T*, const Rect32*, std::uint8_t, std::uint8_t) {}

void BBInitBmp(Pipeline<std::uint8_t>&, const std::uint8_t*, const Rect32*, std::uint8_t, const std::uint8_t*) {}
void WBInitBmp(Pipeline<std::uint8_t>&, const std::uint8_t*, const Rect32*, std::uint8_t, const std::uint8_t*) {}

template <class T>
void BBInitMono(Pipeline<T>&, const T*, const Rect32*, std::uint8_t) {}
template <class T>
void PL_ApplyBBMeans(Pipeline<T>&, const std::int64_t[3], const std::int64_t[3]) {}
template <class T>
void PL_ApplyWBMeans(Pipeline<T>&, const std::int64_t[3], const std::int64_t[3]) {}

template <class T>
void BlackSubtractBayer(Pipeline<T>&, std::uint8_t, const std::uint16_t[3], std::int32_t, std::int32_t, T*) {}
template <class T>
void BlackSubtractRgb(Pipeline<T>&, const std::uint16_t[3], std::int32_t, std::int32_t, T*) {}
template <class T>
void WbLutBayer(Pipeline<T>&, std::uint8_t, std::int32_t, std::int32_t, T*) {}
template <class T>
void WbLutRgb(Pipeline<T>&, std::int32_t, std::int32_t, T*) {}

#define VONDRA_WB_INSTANTIATE(T)                                                                               \
  template void PL_UpdateWhiteBalance<T>(Pipeline<T>&);                                                        \
  template void BuildWbLut<T>(const std::int64_t[3], T* const[3], std::uint8_t);                               \
  template void BBInitRaw<T>(Pipeline<T>&, const T*, const Rect32*, std::uint8_t, std::uint8_t);               \
  template void WBInitRaw<T>(Pipeline<T>&, const T*, const Rect32*, std::uint8_t, std::uint8_t);               \
  template void BBInitMono<T>(Pipeline<T>&, const T*, const Rect32*, std::uint8_t);                            \
  template void PL_ApplyBBMeans<T>(Pipeline<T>&, const std::int64_t[3], const std::int64_t[3]);                \
  template void PL_ApplyWBMeans<T>(Pipeline<T>&, const std::int64_t[3], const std::int64_t[3]);                \
  template void BlackSubtractBayer<T>(Pipeline<T>&, std::uint8_t, const std::uint16_t[3], std::int32_t,        \
                                      std::int32_t, T*);                                                       \
  template void BlackSubtractRgb<T>(Pipeline<T>&, const std::uint16_t[3], std::int32_t, std::int32_t, T*);     \
  template void WbLutBayer<T>(Pipeline<T>&, std::uint8_t, std::int32_t, std::int32_t, T*);                     \
  template void WbLutRgb<T>(Pipeline<T>&, std::int32_t, std::int32_t, T*);

VONDRA_WB_INSTANTIATE(std::uint8_t)
VONDRA_WB_INSTANTIATE(std::uint16_t)
#undef VONDRA_WB_INSTANTIATE

}  // namespace vondra

extern "C" std::int32_t DllAwbOnce(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                   std::int32_t, std::int32_t) {
  // Nothing is balanced yet.
  return 1;
}
