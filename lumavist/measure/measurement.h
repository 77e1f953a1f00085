// Measurement sets, units and calibration as the program uses them so far: the unit
// table with its ten fixed units, the magnification table, the grid presets and the
// measurement-set hook.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "measure/set_events.h"
#include "settings/calibration.h"

namespace lumavist::measure {
class MeasurementSet;
}

namespace lumavist::measure {

struct LengthUnit {
  std::int32_t kind = 0;  // 1 built-in, 0 the user's
  bool defined = false;   // the slot holds a unit
  double ratio = -1;      // units per metre; -1 for the pixel
  wxString name;
  wxString abbreviation;        // shown after values and in lists
  wxString storedAbbreviation;  // kept in the unit file
  bool operator==(const LengthUnit&) const = default;
};
inline constexpr std::size_t kLengthUnitCount = kUnitSlots;
inline constexpr std::size_t kFixedLengthUnitCount = 10;
// A user unit's ratio: inside this range when entered (ends refused), within it when read
// from the unit file (ends accepted).
inline constexpr double kMinUnitRatio = 1e-36;
inline constexpr double kMaxUnitRatio = 1e36;

struct LengthUnitTable {
  std::array<LengthUnit, kLengthUnitCount> units;
  std::int32_t current = 0;
  bool operator==(const LengthUnitTable&) const = default;
};
// The ten built-in units (pixel, m, cm, mm, um, nm, pm, inch, mil, angstrom) with their
// ratios and kinds; their texts come with the unit file's reading, the user's units too.
LengthUnitTable DefaultLengthUnits();
// The number of units in use: the slots from 0 up to the first one not in use.
std::int32_t UnitCount(const LengthUnitTable& table);
// The text written after values: the shown abbreviation, else the stored one, else the name.
const wxString& UnitSymbol(const LengthUnit& unit);

// Angle units: 0 radian, 1 degree, 2 multiples of pi; the factor applied to radians.
inline constexpr std::int32_t kAngleUnitCount = 3;
inline constexpr double kAngleUnitFactor[kAngleUnitCount] = {1.0, 57.29577951308232, 0.3183098861837907};


// The magnification table: 1,024 entries, empty names unused, current -1 for none.
struct MagnificationTable {
  std::vector<settings::MagnificationEntry> entries =
      std::vector<settings::MagnificationEntry>(settings::kMagnificationTableSize);
  std::int32_t current = -1;
  settings::MagnificationTableView View() const { return {entries, current}; }
};

// What the measurement windows share: the unit table, the decimal places of lengths
// (0..6), the cursor style, the magnification table, the hook the measurement sets
// call, and the session that holds every set and carries their events.
class MeasureState {
 public:
  MeasureSession session;
  LengthUnitTable units = DefaultLengthUnits();
  std::int32_t angleUnit = 1;
  std::int32_t lengthDecimals = 2;
  MagnificationTable magnifications;
  // Where the unit file and the magnification file live; empty (nothing read or
  // written) in the astronomy edition and when the per-user folder cannot be made.
  std::filesystem::path unitFile;
  std::filesystem::path magnificationFile;

  // The measurement cursor style (0 cross, 1 cross-hair, 2 point, 3 none); replaced when
  // `newStyle` is not null. Returns the style before.
  std::int32_t ExchangeCursorStyle(const std::int32_t* newStyle);

 private:
  std::int32_t cursorStyle_ = 0;
};

// Hands the unit table's ratios, slots in use and current unit to the session, which the
// objects read their lengths through.
void SyncSessionUnits(MeasureState& state);
// Length-unit page steps on its copy of the table. Adding takes the first free slot
// (false when all 24 are in use); deleting a user unit moves the later ones up and keeps
// the same unit current (the pixel when the current one goes).
bool AddUserUnit(LengthUnitTable& table, const wxString& name, const wxString& symbol, double ratio);
bool DeleteUserUnit(LengthUnitTable& table, std::int32_t slot);
// Takes a page's copy of the table (with its current unit); false and nothing announced
// when it equals the table in use. Otherwise the measurement list and the property grid
// show the new units and event 17 is raised (not while loading, nor in the astronomy edition).
bool ApplyUnitTable(MeasureState& state, const LengthUnitTable& copy);
// The angle unit; event 19 when it changed.
bool ApplyAngleUnit(MeasureState& state, std::int32_t angleUnit);

// Start-up in the microscope edition: the unit file at `state.unitFile`, with the
// built-in unit texts from `lookup` (translation by key, empty when missing).
void LoadMeasurementSettings(MeasureState& state, const std::function<wxString(std::string_view)>& lookup);

}  // namespace lumavist::measure
