// Column presets: named snapshots of the measurement list's column layout, made from the
// layout, checked against the user columns that exist now, and applied back to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/column_layout.h"
#include "measure/measure_definitions.h"

namespace lumavist::measure {

inline constexpr std::int32_t kPresetUserColumn = 128;
inline constexpr std::size_t kPresetNameUnits = 255;    // a new preset's name
inline constexpr std::size_t kPresetRenameUnits = 259;  // a renamed one's
inline constexpr std::size_t kHandledPresetCommands = 20;

// A typed name without white space at its ends, cut to `units` UTF-16 units.
std::string CleanPresetName(std::string_view typed, std::size_t units);
// Whether another preset (not the one at `except`) has exactly this name.
bool PresetNameTaken(const std::vector<ColumnPreset>& presets, std::string_view name,
                     std::optional<std::size_t> except = std::nullopt);

// Every used slot of the layout in order, hidden ones too; widths kept in 16..512 at 96 dpi.
ColumnPreset PresetFromLayout(const ColumnLayout& layout, std::string name, std::int32_t dpiX);
// Drops columns that name nothing that exists, then accepts the preset only without
// repeated columns and when it starts with the number and the name columns; user columns
// it lacks are appended hidden.
bool NormalizeColumnPreset(ColumnPreset& preset, const UserColumnList& users, std::int32_t dpiX);
// Replaces the whole layout by a normalised preset; titles from `text` (built-in columns)
// and the user columns' names.
void ApplyColumnPreset(const ColumnPreset& preset, ColumnLayout& layout, const UserColumnList& users,
                       const std::function<std::string(std::string_view key)>& text);

}  // namespace lumavist::measure
