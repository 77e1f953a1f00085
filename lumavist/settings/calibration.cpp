/*
 * Answers which calibration applies now and turns it into display lengths. The lookups share two
 * helpers that return the current entry or null: the objective list is asked first, and the
 * magnification table steps in when that gives null. The scale-bar and ruler functions are
 * separate arithmetic on values the caller passes in.
 */
#include "settings/calibration.h"

#include <cmath>
#include <limits>

#include "settings/mul_div.h"

namespace lumavist::settings {

namespace {

const ObjectiveEntry* CurrentObjective(const ObjectiveListView& objectives) {
  if (!objectives.valid || objectives.entries.empty()) return nullptr;
  // An index outside the list gives null just like an unused list, so callers then turn to the
  // magnification table.
  if (objectives.current < 0 || static_cast<std::size_t>(objectives.current) >= objectives.entries.size())
    return nullptr;
  return &objectives.entries[static_cast<std::size_t>(objectives.current)];
}

const MagnificationEntry* CurrentMagnification(const MagnificationTableView& table) {
  // As unsigned, a current of -1 becomes 4294967295 and fails the same upper-bound test.
  const auto index = static_cast<std::uint32_t>(table.current);
  if (index >= kMagnificationTableSize || index >= table.entries.size()) return nullptr;
  const MagnificationEntry& entry = table.entries[index];
  return entry.name.empty() ? nullptr : &entry;
}

}  // namespace

double CurrentCalibrationScale(const ObjectiveListView& objectives, const MagnificationTableView& magnifications,
                               std::int32_t first, std::int32_t second) {
  double value = 0;
  if (const ObjectiveEntry* objective = CurrentObjective(objectives)) {
    // Written as a negation so that NaN is rejected too. The table is not consulted in this case.
    if (!(objective->resolution > 0)) return 0;
    value = objective->resolution;
  } else if (const MagnificationEntry* entry = CurrentMagnification(magnifications)) {
    value = entry->resolution;
  } else {
    return 0;
  }
  // The product is formed in double, so nothing is truncated: 1000000 with first 2 and second 1
  // gives 500000.
  if (first != 0 && second != 0) value = value * second / first;
  return value;
}

bool GetCurrentResolution(const ObjectiveListView& objectives, const MagnificationTableView& magnifications,
                          double& resolution) {
  resolution = 0;
  if (const ObjectiveEntry* objective = CurrentObjective(objectives)) {
    if (!(objective->resolution > 0)) return false;
    resolution = objective->resolution;
    return true;
  }
  if (const MagnificationEntry* entry = CurrentMagnification(magnifications)) {
    resolution = entry->resolution;
    return true;
  }
  return false;
}

bool IsUncalibrated(const MagnificationTableView& magnifications) {
  // Looks at the table alone; an entry in use counts as calibrated even if its resolution is 0.
  return CurrentMagnification(magnifications) == nullptr;
}

// The pointer refers into the caller's entries and is valid only as long as they are.
const wxString* CurrentMagnificationName(const ObjectiveListView& objectives,
                                         const MagnificationTableView& magnifications) {
  if (const ObjectiveEntry* objective = CurrentObjective(objectives)) return &objective->name;
  if (const MagnificationEntry* entry = CurrentMagnification(magnifications)) return &entry->name;
  return nullptr;
}

std::int32_t NiceScaleBarLength(std::int32_t& exponent, double unitRatio, double resolution,
                                std::int32_t zoomNumerator, std::int32_t zoomDenominator, double factor,
                                std::int32_t verticalDpi) {
  exponent = 0;
  const double d = MulDiv(180, verticalDpi, 96);
  // Screen pixels become metres, then units, and are corrected for zoom. At 96 DPI, 1:1 zoom,
  // 1000000 units and 1000000 pixels per metre this is 180, normalised below to 1.8 with exponent
  // 2.
  double e = d * unitRatio / resolution * zoomDenominator / zoomNumerator;
  // Normalising 0, a negative, an infinite or an undefined length would never end.
  if (!std::isfinite(e) || !(e > 0)) return 0;

  std::int32_t k = 0;
  while (e >= 10) {
    e /= 10;
    ++k;
  }
  while (e < 1) {
    e *= 10;
    --k;
  }
  exponent = k;

  // The factor grows the mantissa while the exponent stays put: 1.8 times 30 is 54, held as 5.4
  // with m 10, which returns 50. The bound on m keeps the 64-bit product below from overflowing.
  std::int64_t m = 1;
  if (std::isfinite(factor) && factor > 1) {
    e *= factor;
    while (e > 10 && m <= std::numeric_limits<std::int32_t>::max()) {
      m *= 10;
      e /= 10;
    }
  }
  // Rounds down to 1, 2 or 5, so the bar does not exceed the target length.
  const std::int64_t result = m * (e < 2 ? 1 : e < 5 ? 2 : 5);
  return result > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                           : static_cast<std::int32_t>(result);
}

std::int32_t TickStepForZoom(std::int32_t zoomNumerator, std::int32_t zoomDenominator, std::int32_t verticalDpi) {
  if (zoomDenominator == 0) return 1;
  // Converts to 96-DPI pixels: at 192 DPI, 100 image pixels at 1:1 count as 50 and give step 50. A
  // zoom of 0 ends in the first case, step 500.
  const std::int64_t per100 = MulDiv(100, 96, verticalDpi > 0 ? verticalDpi : 96);
  const std::int64_t x = per100 * zoomNumerator / zoomDenominator;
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

}  // namespace lumavist::settings
