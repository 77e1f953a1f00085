// Render statistics of the views: at diagnostic level 1 a line every 100th paint, at
// level 2 a line for every paint. Tick counts in milliseconds, wrapping at 32 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumavist::view {

class PaintStatistics {
 public:
  // Counts a paint that started at `start` and ended at `now`; the line to write, if due:
  // "<name>: delta = %u, mean = %u, span = %u, fps = %.2f, total = %u".
  std::optional<std::string> Record(std::uint8_t level, const char* name, std::uint32_t start, std::uint32_t now);
  std::uint32_t Count() const { return count_; }

 private:
  std::uint32_t count_ = 0, lastTick_ = 0;
  std::uint64_t totalDraw_ = 0, totalSpan_ = 0;
};

}  // namespace lumavist::view
