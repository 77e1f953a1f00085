// The measure table bundle (.jmt): every user definition and the measurement list's column
// layout in one file, to move a measuring set-up between installations. A 16-byte marker,
// then one compact JSON object whose members hold the definition files' bytes and the
// three 128-entry layout arrays.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/column_layout.h"
#include "measure/definition_files.h"
#include "measure/measure_definitions.h"

namespace lumavist::measure {

inline constexpr FileMarker kMeasureTableMarker = {0x80, 0xa5, 0x90, 0x16, 0x2d, 0xb6, 0xcc, 0x43,
                                                   0x9a, 0x64, 0x6f, 0x2b, 0x53, 0x30, 0xf7, 0x66};
// A bundle holds a few definitions; anything larger is not one.
inline constexpr std::size_t kMaxMeasureTableBytes = std::size_t{64} << 20;

// The whole file. The statistic rows include the switched-on built-in ones; the layout is
// `layout` (the page's copy, edits not yet applied included), a user column as its position
// in the column list with bit 31 set.
std::string ExportMeasureTable(const MeasureDefinitions& defs, const ColumnLayout& layout);

// A bundle as read: its definitions (each list parsed as its own file is) and its layout.
struct MeasureTableBundle {
  MeasureDefinitions defs;
  ColumnArray order{};
  ColumnArray width{};
  ColumnArray visible{};
};
// Nothing for a file that is not a bundle: too short or too long, another marker, bad JSON,
// a member missing or of another type, a layout array not of 128 entries.
std::optional<MeasureTableBundle> ReadMeasureTable(std::string_view bytes);
// The bytes of a table file the user imports: 0, or an errno (EFBIG past
// kMaxMeasureTableBytes) as platform::ReadRegularFile gives it.
int ReadMeasureTableFile(const std::filesystem::path& path, std::string& bytes);

// What importing `table` would replace or remove: the names of the current definitions
// that differ from the bundle's (object types, columns, user rows, the measurements by
// their column and object, presets), for the question before an import.
std::vector<std::string> DefinitionsReplacedBy(const MeasureDefinitions& current, const MeasureTableBundle& table);

// Replaces every kind of definition by the bundle's (label defaults stay and follow the new
// measurements). The layout replaces `layout` only when it passes the layout check; a
// refused one keeps `layout`, whose user-column slots then follow the new columns by GUID.
// Answers whether the layout was taken.
bool ApplyMeasureTable(MeasureDefinitions& defs, ColumnLayout& layout, MeasureTableBundle table, std::int32_t dpiX,
                       const std::function<std::string(std::string_view key)>& text);

}  // namespace lumavist::measure
