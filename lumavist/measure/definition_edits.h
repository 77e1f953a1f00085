// Edits of the user measurement definitions as the definition dialogs make them: the
// dialogs work on copies of the lists, and on OK these functions put a copy in place and
// bring everything that refers to its records (user measurements, the column layout,
// groups of open sets) up to date by GUID. No windows here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measure/column_layout.h"
#include "measure/definition_files.h"
#include "measure/measure_definitions.h"

namespace lumavist::measure {

class MeasureSession;

// A new record's GUID: 36 lower-case characters without braces (random, version 4).
std::string NewDefinitionGuid();

// Longest name of a column, row or object type, in characters.
inline constexpr std::size_t kDefinitionNameLimit = 127;
// Surrounding white space removed, then cut to `kDefinitionNameLimit` characters (never
// inside a UTF-8 sequence).
std::string TrimDefinitionName(std::string_view text);
// Whether `name` differs (exactly, case included) from every name of `taken`.
bool NameIsFree(std::string_view name, std::span<const std::string> taken);

// The files an edit changed, in the order they are to be written; empty when nothing
// changed.
using ChangedFiles = std::vector<DefinitionFile>;

// Puts the object types in place (absent when empty). User measurements drawn for a type
// that is gone are deleted, the label lists follow.
ChangedFiles ApplyObjectTypes(MeasureDefinitions& defs, std::vector<ObjectType> working);
// Groups name their type: in every open set a group of a type renamed since `before` (same
// GUID) takes the new name, and a group whose type is no longer defined is dissolved (its
// members stay). Answers how many groups went.
std::size_t UpdateGroupTypes(MeasureSession& session, const std::optional<std::vector<ObjectType>>& before,
                             const MeasureDefinitions& defs);

// Puts the user columns in place when they differ (GUIDs, order or names) from the list in
// use. Measurements filed under a column that is gone are deleted; in each layout a slot of
// a deleted column is removed (the later slots move up), a renamed one gets its new title,
// and a new column takes the first free slot from 1, visible, 96 pixels at 96 dpi.
ChangedFiles ApplyColumnTypes(MeasureDefinitions& defs, std::vector<UserColumn> working,
                              std::span<ColumnLayout* const> layouts, std::int32_t dpiX);

// One layout brought in line with `columns`: a slot of a column that is not there is removed
// (the later slots move up), a listed one gets its title, and a column without a slot takes
// the first free one from 1, visible, 96 pixels at 96 dpi.
void FollowUserColumns(ColumnLayout& layout, const std::vector<UserColumn>& columns, std::int32_t dpiX);

// The user's statistic rows (without the built-in ones) put in place behind the switched-on
// built-in rows; measurements of a row that is gone are deleted.
ChangedFiles ApplyRowTypes(MeasureDefinitions& defs, std::vector<StatisticRow> working,
                           const std::array<bool, 6>& statistics,
                           const std::function<std::string(std::string_view key)>& text);
// The user's own rows of `defs`.
std::vector<StatisticRow> UserRowTypes(const MeasureDefinitions& defs);

// The user measurements put in place; the label lists follow.
ChangedFiles ApplyLuaMeasures(MeasureDefinitions& defs, std::vector<UserMeasure> working);

// The value type a user measurement gets when filed under a built-in column (0 real,
// 1 length, 2 angle, 3 area, 4 percent); real for a user column.
std::int32_t DefaultValueTypeForColumn(std::int32_t column);

// One user measurement as the dialog collects it.
struct LuaMeasureDraft {
  std::int32_t column = -1;  // built-in column id; 0 with `columnType` set: a user column; -1: none chosen
  std::string columnType;
  std::int32_t valueType = 0;
  std::int32_t drawKind = 5;  // a kind; kObjectTypeKind with `objectType`; 0 with `rowType`
  std::string objectType;
  std::string rowType;
  std::string code;
};
enum class LuaDraftProblem { None, NoColumn, NoCode, Script, Duplicate };
struct LuaDraftCheck {
  LuaDraftProblem problem = LuaDraftProblem::None;
  std::string message;  // the script's own error (with its line) for `Script`
};
// Checks in the dialog's order: a column, a non-empty script, the script itself
// (`checkScript` answers its error text, empty when it is fine), then no other measurement
// of `working` (other than `editing`, by GUID) with the same column and object.
LuaDraftCheck CheckLuaMeasureDraft(const LuaMeasureDraft& draft, std::span<const UserMeasure> working,
                                   std::string_view editing,
                                   const std::function<std::string(std::string_view script)>& checkScript);
// The record of a checked draft under `guid`.
UserMeasure MeasureFromDraft(const LuaMeasureDraft& draft, std::string guid);
LuaMeasureDraft DraftFromMeasure(const UserMeasure& measure);

}  // namespace lumavist::measure
