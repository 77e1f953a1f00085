// Measurement sets, units and calibration as the program uses them so far: the unit
// table with its ten fixed units, the magnification table, the grid presets and the
// measurement-set hook.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <wx/string.h>

#include "measure/set_events.h"
#include "settings/calibration.h"

namespace lumavist::measure {
class MeasurementSet;
}

namespace lumavist::measure {

struct LengthUnit {
  std::int32_t kind = 0;
  bool defined = false;
  double ratio = 0;  // units per metre; 0 for the pixel
  wxString name;
  wxString abbreviation;
};
inline constexpr std::size_t kLengthUnitCount = 24;
inline constexpr std::size_t kFixedLengthUnitCount = 10;

struct LengthUnitTable {
  std::array<LengthUnit, kLengthUnitCount> units;
  std::int32_t current = 0;
};
// The fixed units (pixel, m, cm, mm, um, nm, pm, inch, mil, angstrom); the user's units
// come with the unit file of measurement.
LengthUnitTable DefaultLengthUnits();


// The magnification table: 1,024 entries, empty names unused, current -1 for none.
struct MagnificationTable {
  std::vector<settings::MagnificationEntry> entries =
      std::vector<settings::MagnificationEntry>(settings::kMagnificationTableSize);
  std::int32_t current = -1;
  settings::MagnificationTableView View() const { return {entries, current}; }
};
// The .magn reader and writer come with measurement: until then reading
// leaves the table as it is, and writing does nothing, so a user's file is never
// overwritten by an empty table. Both answer false.
bool ReadMagnificationTable(MagnificationTable& table, const std::filesystem::path& file);
bool WriteMagnificationTable(const MagnificationTable& table, const std::filesystem::path& file);

// The hook measurement sets call with their events (objects added or changed, 10 and 15;
// unit events 17 and 18; count events 20).
using MeasurementSetHook = void (*)(measure::MeasurementSet* set, std::int32_t event);

// What the measurement windows share: the unit table, the decimal places of lengths
// (0..6), the cursor style, the magnification table, the hook the measurement sets
// call, and the session that holds every set and carries their events.
class MeasureState {
 public:
  MeasureSession session;
  LengthUnitTable units = DefaultLengthUnits();
  std::int32_t lengthDecimals = 2;
  MagnificationTable magnifications;
  MeasurementSetHook setHook = nullptr;

  // The measurement cursor style (0 cross, 1 cross-hair, 2 point, 3 none); replaced when
  // `newStyle` is not null. Returns the style before.
  std::int32_t ExchangeCursorStyle(const std::int32_t* newStyle);

 private:
  std::int32_t cursorStyle_ = 0;
};

// Loads the measurement settings and files (nothing to load before measurement exists).
void LoadMeasurementSettings();
void SaveStyleDefaults();
void WriteUnitFile();

}  // namespace lumavist::measure
