/*
 * Turns lengths in the current unit into live-picture pixels and back into readable scales. The
 * conversions start from the full-sensor resolution, shrink it by the preview ratio and the
 * binning, and apply the zoom last. An uncalibrated view gives a zero resolution and an empty bar,
 * while ticks fall back to a plain zoom-based step. The calibrate gate stands apart and looks only
 * at ratio, binning and zoom.
 */
#include "frames/live_scale.h"

#include <algorithm>
#include <cmath>

#include "settings/calibration.h"
#include "settings/mul_div.h"

namespace lumavist::frames {
namespace {

// (a, b): the video ratio when both its numbers are set, else full over video size.
struct Pair {
  // b / a takes full-sensor pixels to preview pixels: a 4000-wide sensor shown 2000 wide gives
  // 0.5.
  double a = 0, b = 0;
};
Pair WidthPair(const LiveGeometry& g) {
  if (g.ratioNumerator != 0 && g.ratioDenominator != 0) return {double(g.ratioNumerator), double(g.ratioDenominator)};
  return {double(g.full.width), double(g.video.width)};
}
Pair HeightPair(const LiveGeometry& g) {
  if (g.ratioNumerator != 0 && g.ratioDenominator != 0) return {double(g.ratioNumerator), double(g.ratioDenominator)};
  return {double(g.full.height), double(g.video.height)};
}

double ToScreen(const LiveGeometry& g, const LiveScale& s, Pair p, std::int32_t bin, double length, double offset) {
  // These three are divisors below; a zero yields plain 0, without the offset taken off.
  if (p.a == 0 || s.unitRatio == 0 || g.zoomDenominator == 0) return 0;
  const double d = s.resolution * length / (std::max(g.binning, 1) * std::max(bin, 1));
  // The offset is in screen pixels, so it comes off after the zoom. With 1,000,000 pixels per
  // metre, 1,000,000 units per metre, length 100, pair (4000, 2000), no binning and zoom 1/2: 100,
  // then 50, then 25.
  return g.zoomNumerator * (d * p.b / (p.a * s.unitRatio)) / g.zoomDenominator - offset;
}

}  // namespace

double LiveShownResolution(const LiveGeometry& g, const LiveScale& s) {
  if (LiveIsUncalibrated(g, s)) return 0;
  const Pair p = WidthPair(g);
  if (p.a <= 0 || p.b <= 0) return 0;
  return s.resolution * p.b / (p.a * std::max(g.binning, 1) * std::max(g.binX, 1));
}

namespace {

std::int64_t Power10(std::int32_t e) {
  std::int64_t v = 1;
  // 10^18 is the largest power of ten a signed 64-bit integer holds, hence the cap.
  for (std::int32_t i = 0; i < e && i < 18; ++i) v *= 10;
  return v;
}

// One bar: the nice length for a resolution seen through the ratio (a, b) and the text.
void Bar(double resolution, Pair p, double factor, const LiveScale& s, double& length, wxString& text) {
  length = 0;
  text.clear();
  if (p.a <= 0 || p.b <= 0 || resolution <= 0) return;
  std::int32_t e = 0;
  std::int32_t m = settings::NiceScaleBarLength(e, s.unitRatio, resolution, static_cast<std::int32_t>(p.b),
                                                static_cast<std::int32_t>(p.a), factor, s.dpiY);
  if (m <= 0) return;
  // Must precede the loop below, which changes both m and e.
  length = resolution * std::pow(10.0, e) * m * p.b / (p.a * s.unitRatio);
  // Moves tens from m into the exponent for the text: m = 50, e = -2 becomes 5 and -1, printed as
  // 5/10.
  while (m > 9) {
    ++e;
    m /= 10;
  }
  if (e < 0)
    text = wxString::Format("%d/%lld(%s)", m, static_cast<long long>(Power10(-e)), s.abbreviation);
  else
    text = wxString::Format("%lld%s%s", static_cast<long long>(Power10(e) * m), s.blank ? " " : "", s.abbreviation);
}

}  // namespace

bool LiveIsUncalibrated(const LiveGeometry& g, const LiveScale& s) {
  // The negated comparison also catches a NaN resolution.
  return s.astronomy || s.unitRatio <= 0 || g.full.width <= 0 || g.full.height <= 0 || g.video.width <= 0 ||
         g.video.height <= 0 || !(s.resolution > 0);
}

double LiveLengthToScreen(const LiveGeometry& g, const LiveScale& s, double length, double offset) {
  return ToScreen(g, s, WidthPair(g), g.binX, length, offset);
}

double LiveLengthToScreenY(const LiveGeometry& g, const LiveScale& s, double length, double offset) {
  return ToScreen(g, s, HeightPair(g), g.binY, length, offset);
}

LiveScaleBar FormatLiveScaleBar(const LiveGeometry& g, const LiveScale& s) {
  LiveScaleBar out;
  if (LiveIsUncalibrated(g, s)) return out;
  // Only binning is applied here; Bar applies the preview ratio itself, so LiveShownResolution
  // would count it twice.
  const double perPixel = s.resolution / (std::max(g.binning, 1) * std::max(g.binX, 1));
  // Grows with pictures taller than 768 rows, so 1536 rows give 2; smaller ones stay at 1.
  const double k = std::max(g.video.height / 768.0, 1.0);
  Bar(perPixel, WidthPair(g), k, s, out.length, out.text);
  if (g.still.width > 0 && g.stillFull.width > 0) {
    const Pair still = g.stillRatioNumerator != 0 && g.stillRatioDenominator != 0
                           ? Pair{double(g.stillRatioNumerator), double(g.stillRatioDenominator)}
                           : Pair{double(g.stillFull.width), double(g.still.width)};
    // The still takes the resolution without the live binning.
    Bar(s.resolution, still, 1.0, s, out.stillLength, out.stillText);
    out.stillLength = std::floor(out.stillLength + 0.5);
  }
  return out;
}

double LiveTickLength(const LiveGeometry& g, const LiveScale& s) {
  if (!LiveIsUncalibrated(g, s)) {
    // The bar is chosen for the shown picture at the live zoom, so the ticks keep their
    // screen spacing whatever the zoom.
    std::int32_t e = 0;
    const double shown = LiveShownResolution(g, s);
    const std::int32_t l =
        shown > 0 ? settings::NiceScaleBarLength(e, s.unitRatio, shown, g.zoomNumerator, g.zoomDenominator, 1.0, s.dpiY)
                  : 0;
    // Dividing by 10.0 keeps the fraction: l = 5, e = 0 gives ticks of 0.5 units.
    if (l > 0) return LiveLengthToScreen(g, s, l / 10.0 * std::pow(10.0, e), 0);
  }
  const std::int32_t step = settings::TickStepForZoom(g.zoomNumerator, g.zoomDenominator, s.dpiY);
  return g.zoomDenominator != 0 ? static_cast<double>(step) * g.zoomNumerator / g.zoomDenominator : 0;
}

CalibrateDecision LiveCalibrateGate(const LiveGeometry& g, bool cameraLibrary) {
  if (cameraLibrary && g.ratioNumerator != g.ratioDenominator) return {CalibrateGate::RefuseRatio, 0};
  // Checked after the ratio and before the zoom, so the first obstacle decides. The larger axis
  // counts: bins 2 and 1 with binning 2 report 4.
  if (g.binning > 1 || g.binX > 1 || g.binY > 1)
    return {CalibrateGate::RefuseBinning, std::max(g.binX, g.binY) * std::max(g.binning, 1)};
  const std::int32_t percent = settings::MulDiv(g.zoomNumerator, 100, g.zoomDenominator);
  if (percent < 100) return {CalibrateGate::AskZoom, percent};
  return {CalibrateGate::Open, 0};
}

}  // namespace lumavist::frames
