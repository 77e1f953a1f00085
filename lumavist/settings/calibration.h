// Calibration and scale helpers: the resolution the current objective or magnification
// gives, its name, the length of a scale bar and the tick step of an uncalibrated
// ruler. They keep no state; the objective list, the magnification table and the
// screen DPI are passed in.
#pragma once

#include <cstdint>
#include <span>

#include <wx/string.h>

namespace lumavist::settings {

struct ObjectiveEntry {
  double resolution = 0;  // pixels per metre
  wxString name{};
  wxString unit{};  // abbreviation of the unit it was calibrated in; empty when never calibrated
};

// The objective list (nosepiece): in use when its port and vendor texts are set and it
// has at least one objective.
struct ObjectiveListView {
  bool valid = false;
  std::span<const ObjectiveEntry> entries;
  std::int32_t current = -1;  // Settings/CurNose
};

struct MagnificationEntry {
  wxString name{};        // in use when not empty; at most 31 characters
  double resolution = 0;  // pixels per metre
  wxString unit{};        // shown abbreviation of the unit it was measured in
  bool operator==(const MagnificationEntry&) const = default;
};

inline constexpr std::uint32_t kMagnificationTableSize = 1024;

struct MagnificationTableView {
  std::span<const MagnificationEntry> entries;  // up to 1,024
  std::int32_t current = -1;
};

// Pixels per metre of the current objective, else of the current magnification; 0 when
// uncalibrated. A valid objective list decides alone: its current entry's resolution,
// 0 when that is not above 0. When both `first` and `second` are non-zero the value is
// scaled by second / first.
double CurrentCalibrationScale(const ObjectiveListView& objectives, const MagnificationTableView& magnifications,
                               std::int32_t first = 0, std::int32_t second = 0);
// The current calibration as `CurrentCalibrationScale` chooses it, told apart from none:
// true with the resolution (also 0 for a table entry that holds 0), false with 0.
bool GetCurrentResolution(const ObjectiveListView& objectives, const MagnificationTableView& magnifications,
                          double& resolution);
// True when the table's current index names no used entry.
bool IsUncalibrated(const MagnificationTableView& magnifications);
// The name of the current objective or magnification entry, or null.
const wxString* CurrentMagnificationName(const ObjectiveListView& objectives,
                                         const MagnificationTableView& magnifications);

// The scale-bar length for about 180 screen pixels at 96 DPI: returns the mantissa
// (1, 2 or 5, times a power of ten when `factor` is above 1) and writes the decimal
// exponent; the bar is mantissa x 10^exponent units. `unitRatio` is in units per metre,
// `resolution` in pixels per metre, the zoom is numerator / denominator. Inputs that give
// no finite positive length (resolution or ratio 0, a zoom of 0 or with denominator 0,
// NaN) return 0 with exponent 0.
std::int32_t NiceScaleBarLength(std::int32_t& exponent, double unitRatio, double resolution,
                                std::int32_t zoomNumerator, std::int32_t zoomDenominator, double factor,
                                std::int32_t verticalDpi);

// Step of an uncalibrated ruler, in image pixels: 500, 200, 100, 50, 20, 10, 5, 2 or 1
// by the screen pixels (at 96 DPI) that 100 image pixels cover. A denominator of 0
// counts as an endless zoom (step 1); a DPI that is not above 0 counts as 96.
std::int32_t TickStepForZoom(std::int32_t zoomNumerator, std::int32_t zoomDenominator, std::int32_t verticalDpi);

}  // namespace lumavist::settings
