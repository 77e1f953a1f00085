// The cell texts of one measurement-list row: the enabled columns of the layout, in slot
// order, and a cell of the segment lengths. The list, its row builder and its exports use it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "measure/column_layout.h"
#include "measure/mobj.h"

namespace lumavist::measure {

inline constexpr std::size_t kListCellUnits = 127;        // each cell's room without the terminator
inline constexpr std::size_t kListSegmentCellUnits = 1023;

struct ListRowTexts {
  std::array<std::u16string, kColumnSlots> cells;
  std::u16string segments;  // lengths joined by ";"
};

// Fills `row` for `object` shown in 0-based row `rowIndex`; `enabled` and `ids` are the
// layout's per-slot flags and ids. `useCache` lets user columns answer from the object's
// cached results (the list); exports evaluate again. Always true.
bool BuildListRowTexts(Mobj& object, std::int32_t rowIndex, const std::array<std::int32_t, kColumnSlots>& enabled,
                       const std::array<ColumnId, kColumnSlots>& ids, ListRowTexts& row, bool useCache = true);

// The key under which the results of user measurements filed under a column are cached:
// the user column's identity, or "column<id>" for a built-in column.
std::string ColumnMeasureKey(const ColumnId& id);
// The cell of a user measurement filed under `id` for the object's kind (for the group's
// type): its result, or "ids_na" when the object is not complete (the group is switched
// off or empty); nothing when no such measurement is registered.
std::optional<std::u16string> ObjectUserCell(Mobj& object, const ColumnId& id, bool useCache);
std::optional<std::u16string> GroupUserCell(ObjectGroup& group, const MeasureSession& session, const ColumnId& id,
                                            bool useCache);

}  // namespace lumavist::measure
