// Lengths on the live picture: the current magnification's pixels per metre (of the full
// sensor) scaled by the preview resolution, binning and zoom of the live geometry; the
// scale bar handed to the capture engine; and the gate before Calibrate on a live view.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "frames/live_geometry.h"

namespace lumavist::frames {

// The length scale of the live picture: R the live resolution (pixels per metre, 0 when
// uncalibrated), the current unit's ratio (units per metre; 0 or below: the pixel unit)
// and abbreviation, and whether a blank goes between number and unit.
struct LiveScale {
  double resolution = 0;
  double unitRatio = 0;
  wxString abbreviation;
  bool blank = false;
  bool astronomy = false;
  std::int32_t dpiY = 96;
};

// Uncalibrated: the astronomy edition, the pixel unit, sizes not yet known, or R <= 0.
bool LiveIsUncalibrated(const LiveGeometry& g, const LiveScale& s);

// A length in the current unit as screen pixels of the live view, less `offset`
// (horizontal: widths and bin x; vertical: heights and bin y).
double LiveLengthToScreen(const LiveGeometry& g, const LiveScale& s, double length, double offset);
double LiveLengthToScreenY(const LiveGeometry& g, const LiveScale& s, double length, double offset);

// Pixels per metre of the shown live picture (before zoom) in the horizontal direction:
// the live resolution through the preview ratio and binning; 0 while uncalibrated. The
// view's rulers and grid use it as an image's resolution.
double LiveShownResolution(const LiveGeometry& g, const LiveScale& s);

// The scale bar of the live picture and of the still, in preview (still) pixels, with
// their texts ("5/10(um)", "20 um"). Zero and empty while uncalibrated.
struct LiveScaleBar {
  double length = 0;
  wxString text;
  double stillLength = 0;
  wxString stillText;
};
LiveScaleBar FormatLiveScaleBar(const LiveGeometry& g, const LiveScale& s);

// The ruler's tick length in screen pixels: a tenth of the calibrated scale-bar length,
// or the uncalibrated tick step at the live zoom.
double LiveTickLength(const LiveGeometry& g, const LiveScale& s);

// Calibrate on a live view: it opens at once, is refused with a message (a preview
// resolution with a ratio, binning) or asks first (zoom below 100 %).
enum class CalibrateGate { Open, RefuseRatio, RefuseBinning, AskZoom };
struct CalibrateDecision {
  CalibrateGate gate = CalibrateGate::Open;
  std::int32_t value = 0;  // the binning, or the zoom in percent
};
CalibrateDecision LiveCalibrateGate(const LiveGeometry& g, bool cameraLibrary);

}  // namespace lumavist::frames
