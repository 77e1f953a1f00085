#include "pipeline/white_balance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vondra {
namespace {

constexpr std::int32_t kNeutralTemp = 6503;
constexpr std::int32_t kNeutralTint = 1000;

}  // namespace

// Daylight white: the chromaticity of the daylight locus at temperature T (the CIE
// formulas above 4000 K, a fitted curve below), turned into linear sRGB (D65). Each sum
// is evaluated left to right, so the results are the same on every build.
void TempToWhiteRgb(double kelvin, double& red, double& green, double& blue) {
  const double t = kelvin;
  const double t2 = t * t;
  const double t3 = t2 * t;
  double x;
  if (t <= 4000.0) {
    x = 274750000.0 / t3 - 985980.0 / t2 + 1174.44 / t + 0.145986;
  } else if (t <= 7000.0) {
    x = 2967800.0 / t2 - 4607000000.0 / t3 + 99.11 / t + 0.244063;
  } else {
    x = 1901800.0 / t2 - 2006400000.0 / t3 + 247.48 / t + 0.23704;
  }
  const double y = 2.87 * x - (3.0 * x) * x - 0.275;
  const double cx = x / y;
  const double cz = ((1.0 - x) - y) / y;
  const double r = 3.24071 * cx - 1.53726 - 0.498571 * cz;
  const double g = 1.87599 - 0.969258 * cx + 0.0415557 * cz;
  const double b = 0.0556352 * cx - 0.203996 + 1.05707 * cz;
  const double m = std::max({std::max(r, 0.0), g, b});
  red = r / m;
  green = g / m;
  blue = b / m;
}

std::int32_t TempTintToRgbGain(std::int32_t temp, std::int32_t tint, std::int32_t gains[3]) {
  if (temp == kNeutralTemp && tint == kNeutralTint) {
    gains[0] = gains[1] = gains[2] = 256;
    return gains[1];
  }
  temp = std::clamp(temp, 2000, 15000);
  tint = std::clamp(tint, 200, 2500);
  double r, g, b;
  TempToWhiteRgb(static_cast<double>(temp), r, g, b);
  gains[0] = static_cast<std::int32_t>(256.0 / r);
  gains[1] = static_cast<std::int32_t>(256.0 / (g / (tint * 0.001)));
  gains[2] = static_cast<std::int32_t>(256.0 / b);
  return gains[1];
}

void FindTempTint(const double white[3], double* temp, double* ratio) {
  const double smallest = std::min({white[0], white[1], white[2]});
  const double w[3] = {white[0] / smallest, white[1] / smallest, white[2] / smallest};
  double lo = 2000.0, hi = 15000.0, t = 8500.0;
  double r, g, b;
  do {
    TempToWhiteRgb(t, r, g, b);
    // A model bluer than the measured white: the white is warmer.
    if (b * w[0] > r * w[2]) {
      hi = t;
    } else {
      lo = t;
    }
    t = (lo + hi) / 2.0;
  } while (hi - lo > 10.0);
  *temp = t;
  *ratio = g * w[0] / (r * w[1]);
}

bool RgbGainToTempTint(const std::int32_t gains[3], std::int32_t* temp, std::int32_t* tint) {
  if (gains[0] == gains[1] && gains[1] == gains[2]) {
    *temp = kNeutralTemp;
    *tint = kNeutralTint;
    return true;
  }
  const double white[3] = {256.0 / gains[0], 256.0 / gains[1], 256.0 / gains[2]};
  double t = 0.0, ratio = 0.0;
  FindTempTint(white, &t, &ratio);
  *temp = static_cast<std::int32_t>(t);
  const double scaled = ratio * 1000.0;
  // A ratio beyond any tint (gains of 0 or far apart) stays out of range, never wraps.
  *tint = std::isfinite(scaled) && std::fabs(scaled) < 2.0e9 ? static_cast<std::int32_t>(scaled) : std::numeric_limits<std::int32_t>::max();
  return *temp >= 2000 && *temp <= 15000 && *tint >= 200 && *tint <= 2500;
}

template <class T>
void PL_UpdateWhiteBalance(Pipeline<T>& p) {
  const std::int64_t e[3] = {std::int64_t{p.wbGain[0]} * p.wbGainInit[0], std::int64_t{p.wbGain[1]} * p.wbGainInit[1],
                             std::int64_t{p.wbGain[2]} * p.wbGainInit[2]};
  const bool isp = p.model.HasIsp();
  if (e[0] == e[1] && e[1] == e[2]) {
    // The tables keep their contents; only the switch goes off.
    auto next = std::make_shared<WhiteBalanceTables<T>>(*p.wbTables.Load());
    next->wbActive = false;
    p.wbTables.Store(std::move(next));
    if (isp && p.hooks.ispWb) {
      const std::int32_t unity[3] = {256, 256, 256};
      p.hooks.ispWb(unity);
    }
    return;
  }
  auto next = std::make_shared<WhiteBalanceTables<T>>();
  T* const tables[3] = {next->wbLut[0].data(), next->wbLut[1].data(), next->wbLut[2].data()};
  BuildWbLut(e, tables, p.bitDepth);
  next->wbActive = true;
  p.wbTables.Store(std::move(next));
  if (!isp || !p.hooks.ispWb) return;
  const std::int64_t m = std::min({e[0], e[1], e[2]});
  std::int64_t camera[3];
  for (int c = 0; c < 3; ++c) camera[c] = m > 0 ? e[c] * 256 / m : 256;
  std::int32_t gains[3] = {256, 256, 256};
  if (camera[0] <= 65535 && camera[1] <= 65535 && camera[2] <= 65535) {
    for (int c = 0; c < 3; ++c) gains[c] = static_cast<std::int32_t>(camera[c]);
  }
  p.hooks.ispWb(gains);
}

template <class T>
void BuildWbLut(const std::int64_t e[3], T* const tables[3], std::uint8_t bitDepth) {
  const std::uint32_t max = (1u << bitDepth) - 1u;
  const std::int64_t m = std::min({e[0], e[1], e[2]});
  for (int c = 0; c < 3; ++c) {
    if (m <= 0) {
      for (std::uint32_t i = 0; i <= max; ++i) tables[c][i] = static_cast<T>(i);
      continue;
    }
    const double factor = static_cast<double>(e[c]) / static_cast<double>(m);
    for (std::uint32_t i = 0; i <= max; ++i) {
      const double v = factor * i;
      tables[c][i] = v > max ? static_cast<T>(max) : static_cast<T>(v);
    }
  }
}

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
