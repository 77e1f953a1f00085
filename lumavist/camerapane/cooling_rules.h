// The cooling group's arithmetic: temperatures in tenths of a degree Celsius shown and
// entered in the user's unit, the typed target's parsing, the camera's target range, the
// cooler power text and the unit in the target label. Free of windows and devices.
#pragma once

#include <cstdint>
#include <optional>

#include <wx/string.h>

namespace lumavist::camerapane {

// A value in 0.1 degrees Celsius in the shown unit.
double TenthsToShown(std::int32_t tenths, bool celsius);
// An entered value in the shown unit to 0.1 degrees Celsius, truncated toward zero.
std::int32_t ShownToTenths(double value, bool celsius);

// A typed target: trimmed of blanks at both ends, then a decimal number with nothing after it.
enum class EntryStatus { Empty, Invalid, Ok };
struct TemperatureEntry {
  EntryStatus status = EntryStatus::Empty;
  double value = 0;
};
TemperatureEntry ParseTemperatureEntry(const wxString& text);

// The target range the camera allows, in 0.1 degrees Celsius.
struct TecRange {
  std::int32_t minimum = -500;
  std::int32_t maximum = 400;
  friend bool operator==(const TecRange&, const TecRange&) = default;
};
// From the range option (maximum in bits 16-31, minimum in 0-15, both signed); the
// fall-back range when the read failed.
TecRange UnpackTecRange(bool read, std::int32_t packed);
constexpr bool InTecRange(const TecRange& r, std::int32_t tenths) { return tenths >= r.minimum && tenths <= r.maximum; }

// What the cooler power display reads from the camera.
struct CoolerReadings {
  bool tecRead = false;
  std::int32_t tecOn = 0;
  bool maxRead = false;
  std::int32_t maximum = 0;  // cooler drive maximum
  bool presentRead = false;
  std::int32_t present = 0;  // present cooler drive
};
// The power text; none when it stays as it was. `modelFlags` the camera's model flags.
std::optional<wxString> CoolerPowerText(bool hasCamera, std::uint64_t modelFlags, const CoolerReadings& r);

// The target label with "(unit)" inserted right before its first colon; unchanged without one.
wxString TargetLabelWithUnit(const wxString& label, const wxString& unit);

}  // namespace lumavist::camerapane
