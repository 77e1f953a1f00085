// What a ruler shows: the tick step in image pixels for a zoom, the calibrated scale,
// the tick positions and label texts, and the unit indicator. Plain arithmetic; the
// ruler window draws what these give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/calibration.h"
#include "view/zoom.h"

namespace lumavist::view {

// The tick step (`settings::TickStepForZoom`) and the calibrated scale
// (`settings::NiceScaleBarLength`) are the settings' one definition of those rules.

// Label text of value v written with exponent e: "%d" for v 0, e 0 or |e| above 3;
// v x 10^e for e 1..3; v / 10^-e with -e decimals for e -3..-1.
std::string RulerLabelText(std::int32_t v, std::int32_t exponent);

// Whether the factor ("(x10" and e raised) follows the 0 label: horizontal ruler only, |e| of 4 or more.
bool RulerShowsFactor(bool horizontal, std::int32_t exponent);

struct RulerTick {
  std::int32_t position = 0;  // ruler coordinate
  bool labelled = false;
  std::string label;
  friend bool operator==(const RulerTick&, const RulerTick&) = default;
};

// Ticks of one ruler from its start (`lead`: T for the horizontal ruler, 0 for the vertical)
// to `length`. `origin` is the image's top-left from the view's corner along this ruler.
// Uncalibrated: every step, every tenth labelled with n x step. A tick before `lead` is
// dropped; one exactly at `lead` on a ruler with a lead is drawn one pixel before it.
std::vector<RulerTick> UncalibratedTicks(ZoomFraction z, std::int32_t origin, std::int32_t lead,
                                         std::int32_t length, std::int32_t dpi = 96);
// Calibrated: n x (m/10) x 10^e units apart, every tenth labelled with (n x m)/10 at e.
std::vector<RulerTick> CalibratedTicks(ZoomFraction z, double unitsPerMetre, double resolution,
                                       std::int32_t origin, std::int32_t lead, std::int32_t length,
                                       std::int32_t dpi = 96);

// The unit indicator of image windows (|e| below `threshold` shows the name): name, or
// "name x10^|e|" / "name 1/10^|e|". Image windows use 3, live windows 4.
std::string UnitIndicatorText(const std::string& unitName, std::int32_t exponent, std::int32_t threshold);

}  // namespace lumavist::view
