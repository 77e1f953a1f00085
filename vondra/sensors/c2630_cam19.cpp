/*
 * Works out exposure lines and line length for one sensor and hands both to the base class to
 * write; the exposure is counted in lines of the LineLength in force.
 */
#include "sensors/c2630_cam19.h"

#include <algorithm>

namespace vondra {

HRESULT C2630Cam19::SetExpoTime(std::uint32_t microseconds) {
  std::uint64_t lines = 8;
  if (LineLength != 0) {
    const std::uint64_t l = LineLength;
    // Adding half a line before dividing rounds to the nearest line.
    const std::uint64_t q = (std::uint64_t{microseconds} * cam19::kClocksPerUs + l / 2) / l;
    if (q <= 0xFFFFFFFFu) lines = std::max<std::uint64_t>(q, 8);
  }
  return WriteExposure(lines);
}

HRESULT C2630Cam19::SetStreamSpeed(std::uint32_t speed) {
  const int mode = std::min(static_cast<int>(CurrentResolution), 2);
  const std::uint32_t w = W;
  static constexpr std::uint32_t kFactor[3][3] = {{9, 9, 10}, {6, 6, 6}, {4, 4, 2}};
  static constexpr std::uint32_t kAdd[3][3] = {{1440, 2500, 680}, {3600, 2500, 680}, {3600, 2500, 2500}};
  const std::uint32_t level = std::min<std::uint32_t>(speed, 2);
  // Rows are speed levels, columns are resolutions: level 0 at the full width of 3,264 gives 9 *
  // 3,264 + 1,440 = 30,816.
  const auto value = static_cast<std::uint16_t>(kFactor[level][mode] * w + kAdd[level][mode]);
  return WriteLineLength(value, mode == 0 ? 4600 : 3000);
}

}  // namespace vondra
