// The user measurement definitions as the measurement settings keep them consistent:
// label-default records per object type name, user object types with their measure
// references, user measurements and user columns. The files that hold them are read by
// their own readers through `DefinitionFileReaders`; this code only orders that reading
// and keeps the lists in step with each other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/column_layout.h"

namespace lumavist::measure {

struct LabelEntry {
  std::string guid;
  bool enabled = true;
  bool operator==(const LabelEntry&) const = default;
};

// Which user measurements the label of one type of object shows by default.
struct LabelSetting {
  std::string typeName;
  std::vector<std::int32_t> kinds;  // in memory only
  std::vector<LabelEntry> entries;
  bool operator==(const LabelSetting&) const = default;
};

struct UserMeasure {
  std::string guid;
  std::int32_t valueType = 0;  // 0: the value comes from a linked column type
  std::int32_t drawKind = 0;   // a measurement kind; 0 for none
  bool hasLinkedColumn = false;
  std::string objectType;  // guid of the object type it belongs to, or empty
  std::int32_t column = 0;  // built-in list column the value is filed under; 0: the user column
  std::string columnType;   // guid of that user column, when resolved
  std::string rowType;      // guid of the statistic row type, when resolved
  std::string code;         // the script
  bool operator==(const UserMeasure&) const = default;
};

struct MeasureReference {
  std::string text;  // "name" or a user measurement's guid
  std::uint8_t flag = 1;
  bool operator==(const MeasureReference&) const = default;
};

struct ObjectType {
  std::string guid;
  std::vector<MeasureReference> measures;  // the label: "name" and user measurements
  std::string name;
  std::vector<std::int32_t> kinds;  // member kinds
  bool showSubLabel = true;
  bool operator==(const ObjectType&) const = default;
};

// A statistic row of the measurement list.
struct StatisticRow {
  std::string guid;
  std::string name;
  bool operator==(const StatisticRow&) const = default;
};

// One column of a saved column layout: a built-in id, or 128 with a user column's guid.
struct ColumnPresetColumn {
  std::int32_t column = 0;
  std::int32_t width = 0;
  std::int32_t visible = 0;
  std::string guid;
  bool operator==(const ColumnPresetColumn&) const = default;
};
struct ColumnPreset {
  std::string name;
  std::vector<ColumnPresetColumn> columns;
  bool operator==(const ColumnPreset&) const = default;
};

struct MeasureDefinitions {
  std::optional<std::vector<LabelSetting>> labelDefaults;
  std::optional<std::vector<ObjectType>> objectTypes;
  std::vector<UserMeasure> measures;
  UserColumnList columns;
  std::optional<std::vector<StatisticRow>> rowTypes;  // built-in rows first, then the user's
  std::optional<std::vector<ColumnPreset>> columnPresets;
};

// The readers of the six definition files, called at start-up in this order: label
// defaults, object types, column types, row types, user measurements, column presets.
class DefinitionFileReaders {
 public:
  virtual ~DefinitionFileReaders() = default;
  virtual void ReadLabelDefaultsFile(MeasureDefinitions& defs) = 0;
  virtual void ReadObjectTypesFile(MeasureDefinitions& defs) = 0;
  virtual void ReadColumnTypesFile(MeasureDefinitions& defs) = 0;
  virtual void ReadRowTypesFile(MeasureDefinitions& defs) = 0;
  virtual void ReadLuaMeasuresFile(MeasureDefinitions& defs) = 0;
  virtual void ReadColumnPresetsFile(MeasureDefinitions& defs) = 0;
};
void ReadDefinitionFiles(DefinitionFileReaders& readers, MeasureDefinitions& defs);

// The built-in type names and the measurement kinds of each, in table order.
struct LabelTypeKind {
  std::string_view typeName;
  std::int32_t kind;
};
inline constexpr LabelTypeKind kLabelTypeKinds[] = {
    {"point", 2},          {"line", 5},           {"line", 20},         {"line", 19},          {"line3p", 27},
    {"line3p", 29},        {"line3p", 28},        {"linemulti", 30},    {"parallel3", 40},     {"parallel2", 10},
    {"parallel4", 23},     {"parallelany", 39},   {"vertical", 11},     {"vertical", 18},      {"verticalany", 41},
    {"angle3p", 3},        {"angle4p", 4},        {"rect", 6},          {"rect", 33},          {"circle", 13},
    {"circle", 14},        {"circle", 15},        {"arc", 12},          {"annulus", 16},       {"annulus", 17},
    {"twocircle", 21},     {"twocircle", 22},     {"ellipse", 31},      {"ellipse", 32},       {"poly1", 8},
    {"poly2", 34},         {"curve1", 24},        {"curve2", 25},       {"profiledegree", 35}, {"flatnessratio", 38},
    {"ncr", 42},           {"ncr", 43},           {"circlehollowness", 36}, {"polyhollowness", 37}};

// Creates the list when absent, a record for every built-in type name it lacks, and
// gives each record its kinds (each once).
void EnsureLabelDefaultRecords(MeasureDefinitions& defs);
// Drops label entries whose measurement is gone or not drawn for the record's kinds, then
// appends (enabled) every measurement drawn for them that the record lacks.
void SyncLabelDefaultsWithMeasures(MeasureDefinitions& defs);
// Keeps "name" and usable measurements in each object type, appends "name" when missing
// and the type's own usable measurements; an empty list of types is dropped.
void SyncObjectTypesWithMeasures(MeasureDefinitions& defs);

}  // namespace lumavist::measure
