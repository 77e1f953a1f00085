// What the shell uses of measurement sets, units and calibration before that subsystem
// exists: the unit table with its ten fixed units, the magnification table, the grid
// presets, the measurement-set hook and the per-user settings file paths.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <wx/string.h>

#include "settings/calibration.h"

namespace lumavist::measure {
class MeasurementSet;
}

namespace lumavist::services {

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
// come with the unit file of the measurement subsystem.
LengthUnitTable DefaultLengthUnits();
LengthUnitTable& AppLengthUnits();

// Decimal places of lengths (0..6).
std::int32_t& LengthDisplayFormat();

// The measurement cursor style (0 cross, 1 cross-hair, 2 point, 3 none); replaced when
// `newStyle` is not null.
std::int32_t ExchangeCursorStyle(const std::int32_t* newStyle);

// The magnification table: 1,024 entries, empty names unused, current -1 for none.
struct MagnificationTable {
  std::vector<settings::MagnificationEntry> entries =
      std::vector<settings::MagnificationEntry>(settings::kMagnificationTableSize);
  std::int32_t current = -1;
  settings::MagnificationTableView View() const { return {entries, current}; }
};
MagnificationTable& AppMagnifications();
// The .magn reader and writer come with the measurement subsystem: until then reading
// leaves the table as it is, and writing does nothing, so a user's file is never
// overwritten by an empty table. Both answer false.
bool ReadMagnificationTable(MagnificationTable& table, const std::filesystem::path& file);
bool WriteMagnificationTable(const MagnificationTable& table, const std::filesystem::path& file);

struct GridPreset {
  wxString name;
};
// Reads the grid presets; the list is cleared when the file cannot be read.
bool LoadGridPresets(const std::filesystem::path& file, std::vector<GridPreset>& presets);
std::vector<GridPreset>& GridPresetList();

// The hook measurement sets call with their events (objects added or changed, 10 and 15;
// unit events 17 and 18; count events 20).
using MeasurementSetHook = void (*)(measure::MeasurementSet* set, std::int32_t event);
void SetMeasurementSetHook(MeasurementSetHook hook);
MeasurementSetHook GetMeasurementSetHook();

// Loads the measurement settings and files (nothing to load before the subsystem exists).
void LoadMeasurementSettings();
void SaveStyleDefaults();
void WriteUnitFile();

// The per-user settings file named after the program with `extension` (".grid",
// ".magn", ...), in UserDataFolderPath; empty when that folder cannot be made.
std::filesystem::path SettingsFilePath(const wxString& company, const wxString& application,
                                       const std::filesystem::path& executable, const wxString& extension);

}  // namespace lumavist::services
