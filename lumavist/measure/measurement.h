// Measurement sets, units and calibration as the program uses them so far: the unit
// table with its ten fixed units, the magnification table, the grid presets and the
// measurement-set hook.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "measure/measure_cursors.h"
#include "measure/definition_files.h"
#include "measure/measure_definitions.h"
#include "measure/name_prefixes.h"
#include "measure/set_events.h"
#include "measure/settings_key.h"
#include "measure/style_defaults.h"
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

// The unit table as the measurement sets read it: the one table of the state.
class StateUnits : public UnitSource {
 public:
  explicit StateUnits(LengthUnitTable& table) : table_(table) {}
  double UnitRatio(std::int32_t slot) const override;
  std::int32_t UnitCount() const override;
  std::int32_t CurrentUnit() const override { return table_.current; }
  void MakeUnitCurrent(std::int32_t slot) override { table_.current = slot; }
  std::u16string UnitName(std::int32_t slot) const override;
  std::u16string UnitSymbol(std::int32_t slot) const override;

 private:
  LengthUnitTable& table_;
};

// What the measurement windows share: the unit table, the decimal places of lengths
// (0..6), the cursor style, the magnification table, the hook the measurement sets
// call, and the session that holds every set and carries their events.
class DrawingTools;

class MeasureState {
 public:
  MeasureState() {
    session.units = &unitSource_;
    session.showSubobj = true;  // "ShowSubobj" is on until read
  }
  MeasureState(const MeasureState&) = delete;
  MeasureState& operator=(const MeasureState&) = delete;

  MeasureSession session;
  LengthUnitTable units = DefaultLengthUnits();
  std::int32_t angleUnit = 1;
  std::int32_t lengthDecimals = 2;  // "Decimal"
  MagnificationTable magnifications;
  // Where the unit file and the magnification file live; empty (nothing read or
  // written) in the astronomy edition and when the per-user folder cannot be made.
  std::filesystem::path unitFile;
  std::filesystem::path magnificationFile;

  // The style groups and global settings; the settings key (absent in the astronomy
  // edition and when it could not be opened); the automatic name prefixes.
  StyleDefaults styles = InitialStyleDefaults();
  std::optional<SettingsKey> settingsKey;
  NamePrefixes namePrefixes;
  MeasureDefinitions definitions;
  // Writes one definition file from `definitions`; unset where there is no per-user folder.
  std::function<void(DefinitionFile)> saveDefinitionFile;

  // Screen-size constants, the label item texts and the measurement clipboard format.
  ScreenMetrics screen;
  double hitTolerance = 3.2;
  std::int32_t angleArcMargin = 13;
  std::array<wxString, 24> labelItemNames;
  std::uint32_t clipboardFormat = 0;
  MeasureCursors cursors;
  // Invalid until LabelFont() asks for it: finding its size measures text through the toolkit.
  wxFont labelFont;

  // The measurement cursor style (0 cross, 1 cross-hair, 2 point, 3 none); replaced when
  // `newStyle` is not null. Returns the style before.
  std::int32_t ExchangeCursorStyle(const std::int32_t* newStyle);
  // The "Cursor" setting itself, for its reader.
  std::int32_t& CursorStyle() { return cursorStyle_; }

  // The drawing tools the views' Measure mode drives, made by the first view needing them;
  // declared after the session so they go before it.
  std::shared_ptr<DrawingTools> drawingTools;
  // The clipboard the session's cut and copy use, owned here once a view made it.
  std::shared_ptr<ObjectClipboard> objectClipboard;
  // The questions and refusals of the session as message boxes, owned here once a view made it.
  std::shared_ptr<Prompt> messagePrompt;

 private:
  std::int32_t cursorStyle_ = 0;
  StateUnits unitSource_{units};
};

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
// "ShowAllAngle": angle rows in all three units at once. A change rebuilds the property grid
// and raises event 21 (not while loading or in the astronomy edition); false when unchanged.
bool ApplyShowAllAngle(MeasureState& state, bool showAll);

// What start-up supplies to the measurement settings.
struct MeasureStartup {
  ScreenMetrics screen;
  std::function<wxString(std::string_view)> lookup;  // translation by key, empty when missing
  std::string settingsKeyPath;
  std::function<std::uint32_t(std::string_view name)> registerClipboardFormat;
  DefinitionFileReaders* definitionReaders = nullptr;
  bool loadCursors = true;  // false where there is no display
};
// The measurement clipboard format's name.
inline constexpr std::string_view kMeasureClipboardFormat = "{B939DD61-0BE0-45aa-8801-4B731FD1F92C}";

// Start-up in the microscope edition: screen constants, label texts, style defaults, the
// clipboard format; then, when the settings key opens, the stored settings, the unit
// file, the definition files with their upkeep, the column layout and the cursors.
// Answers whether the key opened.
bool LoadMeasurementSettings(MeasureState& state, const MeasureStartup& startup);
// Connects the session's value texts to the state (angle unit, unit texts, name prefixes,
// default colours) and copies the label settings the objects read.
void ConnectSessionTexts(MeasureState& state);
// Fills the session's registry of user measurements (ids, cache keys, display names,
// kinds, units, object types), the user object types and the label defaults from the
// definitions; after they were read and after every change of them. `lookup` translates
// the built-in column titles that stand in for a measurement without a column of its own.
void SyncSessionDefinitions(MeasureState& state, const std::function<wxString(std::string_view)>& lookup);
// The registry entries of the definitions, in their order.
std::vector<UserMeasureEntry> UserMeasureEntries(const MeasureDefinitions& defs,
                                                 const std::function<std::u16string(std::string_view)>& text);
// Copies "Auto_Name", "HideMoving", "ShowAllAngle", "DrawSize_Unit" and the hit tolerance
// to the session; after every change of them.
void SyncSessionSettings(MeasureState& state);
// Drops the label font after a change of "Label_FontSize": LabelFont() makes it anew.
void RebuildLabelFonts(MeasureState& state);
// The label font of "Label_FontSize", made the first time it is asked for.
const wxFont& LabelFont(MeasureState& state);
// Exit in the microscope edition: the style defaults in one write; nothing without a key.
bool SaveStyleDefaults(MeasureState& state);
// Marks every set's label boxes stale and repaints every set's view.
void InvalidateAllMeasurementViews(MeasureState& state);

}  // namespace lumavist::measure
