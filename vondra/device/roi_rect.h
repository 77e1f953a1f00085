// A rectangle of sensor pixels: left, top, right, bottom, right and bottom exclusive.
// Used for regions of interest, statistics rectangles and level-range windows.
#pragma once

#include <cstdint>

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
};
static_assert(sizeof(RoiRect) == 16);

}  // namespace vondra
