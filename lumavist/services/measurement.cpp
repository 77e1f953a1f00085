/*
 * Supplies the shared measurement state: units, magnifications, grid presets, a hook and small
 * display settings, most of it in statics built on first use. The readers and writers of table
 * files answer false without touching the disk. SettingsFilePath alone works with the user's data
 * folder.
 */
#include "services/measurement.h"

#include "services/user_folders.h"

namespace lumavist::services {
namespace {
MeasurementSetHook g_measurementSetHook = nullptr;
}  // namespace

LengthUnitTable DefaultLengthUnits() {
  struct Fixed {
    double ratio;
    const char* name;
    const char* abbreviation;
  };
  // The ratio is units per metre, so an inch is 1 / 0.0254 = 39.37. The row order fixes each
  // unit's kind.
  static const Fixed kFixed[kFixedLengthUnitCount] = {
      {0, "pixel", "px"},       {1, "meter", "m"},           {100, "centimeter", "cm"},
      {1e3, "millimeter", "mm"}, {1e6, "micrometer", "\u00b5m"}, {1e9, "nanometer", "nm"},
      {1e12, "picometer", "pm"}, {1 / 0.0254, "inch", "in"},  {1 / 0.0000254, "mil", "mil"},
      {1e10, "angstrom", "\u00c5"},
  };
  LengthUnitTable table;
  // Fills the first 10 of 24 slots; the rest keep defined = false.
  for (std::size_t i = 0; i < kFixedLengthUnitCount; ++i) {
    LengthUnit& u = table.units[i];
    u.kind = static_cast<std::int32_t>(i);
    u.defined = true;
    u.ratio = kFixed[i].ratio;
    // The micrometre and angstrom signs take more than one byte, so the text must be read as
    // UTF-8.
    u.name = wxString::FromUTF8(kFixed[i].name);
    u.abbreviation = wxString::FromUTF8(kFixed[i].abbreviation);
  }
  return table;
}

LengthUnitTable& AppLengthUnits() {
  static LengthUnitTable table = DefaultLengthUnits();
  return table;
}

std::int32_t& LengthDisplayFormat() {
  static std::int32_t places = 2;
  return places;
}

// Returns the style from before the call. Passing 2 first returns 0; a null pointer then returns 2
// and changes nothing.
std::int32_t ExchangeCursorStyle(const std::int32_t* newStyle) {
  static std::int32_t style = 0;
  const std::int32_t old = style;
  if (newStyle) style = *newStyle;
  return old;
}

MagnificationTable& AppMagnifications() {
  static MagnificationTable table;
  return table;
}

bool ReadMagnificationTable(MagnificationTable&, const std::filesystem::path&) { return false; }
bool WriteMagnificationTable(const MagnificationTable&, const std::filesystem::path&) { return false; }

bool LoadGridPresets(const std::filesystem::path&, std::vector<GridPreset>& presets) {
  presets.clear();
  return false;
}

std::vector<GridPreset>& GridPresetList() {
  static std::vector<GridPreset> presets;
  return presets;
}

void SetMeasurementSetHook(MeasurementSetHook hook) { g_measurementSetHook = hook; }
MeasurementSetHook GetMeasurementSetHook() { return g_measurementSetHook; }

void LoadMeasurementSettings() {}
void SaveStyleDefaults() {}
void WriteUnitFile() {}

std::filesystem::path SettingsFilePath(const wxString& company, const wxString& application,
                                       const std::filesystem::path& executable, const wxString& extension) {
  // Checked before the folder is asked for, so a call without a program name creates nothing.
  if (!executable.has_stem()) return {};
  const std::filesystem::path folder = UserDataFolderPath(company, application);
  // An empty folder joined with the name would give a relative path in the current directory.
  if (folder.empty()) return {};
  return folder / (executable.stem().string() + extension.utf8_string());
}

}  // namespace lumavist::services
