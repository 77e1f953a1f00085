// The six per-user files that keep the user measurement definitions: each is a 16-byte
// marker and one JSON array of records. Reading never reports: a missing, short, foreign
// or malformed file reads as no records; incomplete records are dropped one by one.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "measure/measure_definitions.h"

namespace lumavist::measure {

enum class DefinitionFile : std::int32_t { LabelDefaults, ObjectTypes, ColumnTypes, RowTypes, LuaMeasures, ColumnPresets };
inline constexpr std::int32_t kDefinitionFileCount = 6;

using FileMarker = std::array<std::uint8_t, 16>;
// The marker bytes (a GUID as laid out in memory) and the extension of each file.
const FileMarker& DefinitionFileMarker(DefinitionFile file);
std::string_view DefinitionFileExtension(DefinitionFile file);

// The value-type and kind names of the JSON forms; unknown names read as 0.
std::string_view ColumnValueTypeName(std::int32_t valueType);
std::int32_t ColumnValueTypeFromName(std::string_view name);
std::string_view MeasureKindName(std::int32_t kind);
std::int32_t MeasureKindFromName(std::string_view name);

// Built-in list columns a user measurement may fill, and the kinds it may be drawn for.
bool IsLuaOverridableColumn(std::int32_t column);
bool IsLuaMeasureKind(std::int32_t kind);
// The same two lists in the order the definition dialogs offer them.
std::span<const std::int32_t> LuaOverridableColumns();
std::span<const std::int32_t> LuaMeasureKinds();
// The kind of a user measurement drawn for a user-defined object type.
inline constexpr std::int32_t kObjectTypeKind = 44;

// The six built-in statistic rows in list order: guid, name key, and the index of their
// switch in `StyleDefaults::statistics`.
struct BuiltinRowType {
  std::string_view guid;
  std::string_view nameKey;
  std::int32_t statistic;
};
inline constexpr BuiltinRowType kBuiltinRowTypes[] = {
    {"d03e285c-b110-44b0-b434-d05b24832546", "ids_count", 0},
    {"90b9e544-33fa-4be6-9a79-63098687fa88", "ids_mean", 1},
    {"cdf723dc-2708-47a8-8984-bbbefc1d9f22", "ids_max", 3},
    {"7b6ece56-a36c-405a-8187-4b28217d3969", "ids_min", 4},
    {"33b6c512-a57c-4175-832f-992eb2e25234", "ids_starddev", 2},
    {"d310811c-a204-46aa-bfa1-ad206415bd74", "ids_samstarddev", 5},
};
bool IsBuiltinRowType(std::string_view guid);
// Removes the built-in rows, then puts the switched-on ones first in list order; the list
// is absent when nothing is left.
void RefreshBuiltinRowTypes(MeasureDefinitions& defs, const std::array<bool, 6>& statistics,
                            const std::function<std::string(std::string_view key)>& text);

// Whole file contents (marker included) into the definitions. Each replaces its list
// only when the file reads and keeps at least one record; otherwise the list is left as
// it was. The user measurements resolve their references against the lists read before.
bool ParseLabelDefaults(std::string_view content, MeasureDefinitions& defs);
bool ParseObjectTypes(std::string_view content, MeasureDefinitions& defs);
bool ParseColumnTypes(std::string_view content, MeasureDefinitions& defs);
bool ParseRowTypes(std::string_view content, MeasureDefinitions& defs);
bool ParseLuaMeasures(std::string_view content, MeasureDefinitions& defs);
bool ParseColumnPresets(std::string_view content, MeasureDefinitions& defs);
bool ParseDefinitionFile(DefinitionFile file, std::string_view content, MeasureDefinitions& defs);

// The complete content of a file (marker and JSON text), or nothing when there is nothing
// to write (then the file is deleted).
std::optional<std::string> SerializeDefinitionFile(DefinitionFile file, const MeasureDefinitions& defs);

// The text of a Lua file the user loads into a measurement's code: 0, or an errno as
// platform::ReadRegularFile gives it (EFBIG past a bound no script comes near).
int ReadMeasureCodeFile(const std::filesystem::path& path, std::string& text);

// The readers and writers on disk; `path` gives each file's path (empty: cannot be built).
class DefinitionFiles : public DefinitionFileReaders {
 public:
  using PathFor = std::function<std::filesystem::path(std::string_view extension)>;
  DefinitionFiles(PathFor path, const std::array<bool, 6>* statistics,
                  std::function<std::string(std::string_view key)> text);

  void ReadLabelDefaultsFile(MeasureDefinitions& defs) override { Read(DefinitionFile::LabelDefaults, defs); }
  void ReadObjectTypesFile(MeasureDefinitions& defs) override { Read(DefinitionFile::ObjectTypes, defs); }
  void ReadColumnTypesFile(MeasureDefinitions& defs) override { Read(DefinitionFile::ColumnTypes, defs); }
  // Ends with the built-in rows, whether or not the file was read.
  void ReadRowTypesFile(MeasureDefinitions& defs) override;
  void ReadLuaMeasuresFile(MeasureDefinitions& defs) override { Read(DefinitionFile::LuaMeasures, defs); }
  void ReadColumnPresetsFile(MeasureDefinitions& defs) override { Read(DefinitionFile::ColumnPresets, defs); }

  // Writes the file whole through a temporary file and a rename, or deletes it when there
  // is nothing to write; false when it could not be written.
  bool Write(DefinitionFile file, const MeasureDefinitions& defs) const;

 private:
  void Read(DefinitionFile file, MeasureDefinitions& defs) const;
  PathFor path_;
  const std::array<bool, 6>* statistics_;
  std::function<std::string(std::string_view key)> text_;
};

}  // namespace lumavist::measure
