#include "view/ruler_ticks.h"

#include <cmath>
#include <cstdio>

#include "settings/mul_div.h"

namespace lumavist::view {

using settings::MulDiv;

std::int32_t TickStepForZoom(ZoomFraction z, std::int32_t dpi) {
  if (dpi <= 0) dpi = 96;
  if (z.denominator == 0) return 1;
  const double x = (100.0 * 96 / dpi) * z.numerator / z.denominator;
  if (x <= 2) return 500;
  if (x <= 4) return 200;
  if (x <= 10) return 100;
  if (x <= 50) return 50;
  if (x <= 80) return 20;
  if (x <= 200) return 10;
  if (x <= 400) return 5;
  if (x <= 800) return 2;
  return 1;
}

NiceScale NiceScaleBarLength(double unitsPerMetre, double resolution, ZoomFraction z, std::int32_t dpi) {
  if (resolution <= 0 || z.numerator == 0 || z.denominator == 0) return {};
  double e = 180.0 * dpi / 96 * unitsPerMetre / resolution / (static_cast<double>(z.numerator) / z.denominator);
  if (!(e > 0) || !std::isfinite(e)) return {};
  std::int32_t exponent = 0;
  while (e >= 10) {
    e /= 10;
    ++exponent;
  }
  while (e < 1) {
    e *= 10;
    --exponent;
  }
  return {e < 2 ? 1 : e < 5 ? 2 : 5, exponent};
}

std::string RulerLabelText(std::int32_t v, std::int32_t e) {
  char text[64];
  if (v == 0 || e == 0 || e > 3 || e < -3) {
    std::snprintf(text, sizeof text, "%d", v);
  } else if (e > 0) {
    std::snprintf(text, sizeof text, "%d", v * static_cast<std::int32_t>(std::pow(10, e)));
  } else {
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", -e);
    std::snprintf(text, sizeof text, format, v / std::pow(10.0, -e));
  }
  return text;
}

bool RulerShowsFactor(bool horizontal, std::int32_t e) { return horizontal && (e >= 4 || e <= -4); }

namespace {

// A tick before the lead is dropped; one exactly at it is drawn one pixel before.
bool PlaceTick(std::int32_t& pos, std::int32_t lead) {
  if (pos < lead) return false;
  if (lead > 0 && pos == lead) pos = lead - 1;
  return true;
}

}  // namespace

std::vector<RulerTick> UncalibratedTicks(ZoomFraction z, std::int32_t origin, std::int32_t lead,
                                         std::int32_t length, std::int32_t dpi) {
  std::vector<RulerTick> ticks;
  const std::int32_t step = TickStepForZoom(z, dpi);
  for (std::int64_t n = 0;; ++n) {
    std::int32_t pos = MulDiv(static_cast<std::int32_t>(n * step), z.numerator, z.denominator);
    if (pos < 0) break;
    pos += origin + lead;
    if (pos >= length) break;
    if (!PlaceTick(pos, lead)) continue;
    RulerTick tick{pos, n % 10 == 0, {}};
    if (tick.labelled) tick.label = RulerLabelText(static_cast<std::int32_t>(n * step), 0);
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

std::vector<RulerTick> CalibratedTicks(ZoomFraction z, double unitsPerMetre, double resolution,
                                       std::int32_t origin, std::int32_t lead, std::int32_t length,
                                       std::int32_t dpi) {
  std::vector<RulerTick> ticks;
  if (resolution <= 0 || unitsPerMetre <= 0) return ticks;
  const NiceScale s = NiceScaleBarLength(unitsPerMetre, resolution, z, dpi);
  const double unitPixels = static_cast<double>(z.numerator) / z.denominator * resolution / unitsPerMetre;
  const double stepUnits = s.mantissa / 10.0 * std::pow(10.0, s.exponent);
  for (std::int64_t n = 0; n < 1000000; ++n) {
    std::int32_t pos = static_cast<std::int32_t>(n * stepUnits * unitPixels + origin + lead + 0.5);
    if (pos >= length) break;
    if (!PlaceTick(pos, lead)) continue;
    RulerTick tick{pos, n % 10 == 0, {}};
    if (tick.labelled) tick.label = RulerLabelText(static_cast<std::int32_t>(n * s.mantissa / 10), s.exponent);
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

std::string UnitIndicatorText(const std::string& unitName, std::int32_t e, std::int32_t threshold) {
  const std::int32_t magnitude = e < 0 ? -e : e;
  if (magnitude < threshold) return unitName;
  char text[128];
  const long long factor = static_cast<long long>(std::llround(std::pow(10.0, magnitude)));
  std::snprintf(text, sizeof text, e > 0 ? "%s x%lld" : "%s 1/%lld", unitName.c_str(), factor);
  return text;
}

}  // namespace lumavist::view
