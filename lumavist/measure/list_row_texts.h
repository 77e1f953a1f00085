// The cell texts of one measurement-list row: the enabled columns of the layout, in slot
// order, and a cell of the segment lengths. The list, its row builder and its exports use it.
#pragma once

#include <array>
#include <cstdint>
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
// layout's per-slot flags and ids. Always true.
bool BuildListRowTexts(Mobj& object, std::int32_t rowIndex, const std::array<std::int32_t, kColumnSlots>& enabled,
                       const std::array<ColumnId, kColumnSlots>& ids, ListRowTexts& row);

}  // namespace lumavist::measure
