/*
 * Computes where ruler ticks fall and what their labels say, without drawing. Both tick builders
 * walk n upwards from the image's origin, derive each position afresh from n, pass it through
 * PlaceTick and stop at the ruler's end. RulerLabelText writes a value with its exponent, while
 * larger exponents are left to RulerShowsFactor and UnitIndicatorText.
 */
#include "view/ruler_ticks.h"

#include <cmath>
#include <cstdio>

#include "settings/mul_div.h"

namespace lumavist::view {

using settings::MulDiv;

std::string RulerLabelText(std::int32_t v, std::int32_t e) {
  char text[64];
  if (v == 0 || e == 0 || e > 3 || e < -3) {
    std::snprintf(text, sizeof text, "%d", v);
  } else if (e > 0) {
    std::snprintf(text, sizeof text, "%d", v * static_cast<std::int32_t>(std::pow(10, e)));
  } else {
    // The precision goes into the format first: e = -2 builds "%.2f", and v = 15 then prints as
    // 0.15.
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
  const std::int32_t step = settings::TickStepForZoom(z.numerator, z.denominator, dpi);
  for (std::int64_t n = 0;; ++n) {
    std::int32_t pos = MulDiv(static_cast<std::int32_t>(n * step), z.numerator, z.denominator);
    if (pos < 0) break;
    pos += origin + lead;
    if (pos >= length) break;
    // Skipped ticks still advance n, so an image scrolled past the ruler's start keeps its labels
    // on the right ticks.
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
  std::int32_t exponent = 0;
  const std::int32_t mantissa =
      settings::NiceScaleBarLength(exponent, unitsPerMetre, resolution, z.numerator, z.denominator, 1.0, dpi);
  if (mantissa <= 0) return ticks;
  // Screen pixels per unit: zoom 1/2, 10000 pixels per metre and 1000 units per metre give 5.
  const double unitPixels = static_cast<double>(z.numerator) / z.denominator * resolution / unitsPerMetre;
  // The mantissa spans ten ticks. Mantissa 5 with exponent 1 makes each tick 5 units, and the
  // label at n = 10 is 5 at exponent 1, shown as "50".
  const double stepUnits = mantissa / 10.0 * std::pow(10.0, exponent);
  // The cap ends the loop even when the step is too small to reach `length`.
  for (std::int64_t n = 0; n < 1000000; ++n) {
    std::int32_t pos = static_cast<std::int32_t>(n * stepUnits * unitPixels + origin + lead + 0.5);
    if (pos >= length) break;
    if (!PlaceTick(pos, lead)) continue;
    RulerTick tick{pos, n % 10 == 0, {}};
    if (tick.labelled) tick.label = RulerLabelText(static_cast<std::int32_t>(n * mantissa / 10), exponent);
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

std::string UnitIndicatorText(const std::string& unitName, std::int32_t e, std::int32_t threshold) {
  const std::int32_t magnitude = e < 0 ? -e : e;
  if (magnitude < threshold) return unitName;
  char text[128];
  // For "mm" with threshold 3, exponent 3 gives "mm x1000" and exponent -4 gives "mm 1/10000".
  const long long factor = static_cast<long long>(std::llround(std::pow(10.0, magnitude)));
  std::snprintf(text, sizeof text, e > 0 ? "%s x%lld" : "%s 1/%lld", unitName.c_str(), factor);
  return text;
}

}  // namespace lumavist::view
