// A rectangle of sensor pixels: left, top, right, bottom, right and bottom exclusive.
// Used for regions of interest, statistics rectangles and level-range windows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

namespace vondra {

struct RoiRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  friend bool operator==(const RoiRect&, const RoiRect&) = default;

  // The one frame several regions make when the device delivers them side by side or
  // stacked. Per axis: when every entry spans the first entry's range, the result takes
  // it; otherwise every entry must start and end on a multiple of the offset alignment,
  // have a size that is a multiple of the size alignment and not overlap any earlier
  // entry on that axis, and the result spans 0 to the sum of the sizes. An alignment of
  // 0 or 1 allows any value. E_INVALIDARG on a violation or an empty entry; a count of
  // 0 leaves `combined` as it is.
  static HRESULT CombineRoiN(const RoiRect* list, std::uint32_t count, std::int32_t offsetAlignX,
                             std::int32_t offsetAlignY, std::int32_t sizeAlignX, std::int32_t sizeAlignY,
                             RoiRect& combined);
  // Splits a grid of regions, given row by row, into its column spans (left and right
  // set, top and bottom 0) and row spans (top and bottom set). The first row is the
  // first entry and the following ones that share its top or bottom. Every later entry
  // must repeat its column's span and its row's span; otherwise E_INVALIDARG.
  static HRESULT SplitRoiGrid(const RoiRect* list, std::uint32_t count, std::vector<RoiRect>& columns,
                              std::vector<RoiRect>& rows);
};
static_assert(sizeof(RoiRect) == 16);

}  // namespace vondra
