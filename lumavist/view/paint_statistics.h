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
  // Counts a hand-over of a finished graphics-context frame to the window (its "present")
  // from `start` to `now`, on counters of its own; the line, if due:
  // "Preset: delta = %u, mean = %u, span = %u, total = %u".
  std::optional<std::string> RecordPresent(std::uint8_t level, std::uint32_t start, std::uint32_t now);
  std::uint32_t PresentCount() const { return presentCount_; }

 private:
  std::uint32_t count_ = 0, lastTick_ = 0;
  std::uint64_t totalDraw_ = 0, totalSpan_ = 0;
  std::uint32_t presentCount_ = 0, lastPresentTick_ = 0;
  std::uint64_t totalPresent_ = 0;
};

}  // namespace lumavist::view
