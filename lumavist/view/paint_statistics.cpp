/*
 * Adds up paint and present durations in two separate sets of counters and formats a line when one
 * is due. Level 0 returns before touching them, so the means cover only calls recorded at a higher
 * level.
 */
#include "view/paint_statistics.h"

#include <cstdio>

namespace lumavist::view {

std::optional<std::string> PaintStatistics::Record(std::uint8_t level, const char* name, std::uint32_t start,
                                                   std::uint32_t now) {
  if (level == 0) return std::nullopt;
  // Measured from the end of the previously recorded paint, 0 for the first. Unsigned subtraction
  // survives the tick wrap: from 0xFFFFFFF0 to 0x10 gives 32.
  const std::uint32_t span = lastTick_ ? now - lastTick_ : 0;
  lastTick_ = now;
  totalDraw_ += now - start;
  totalSpan_ += span;
  ++count_;
  if (level < 2 && count_ % 100 != 0) return std::nullopt;
  const double fps = totalSpan_ ? count_ * 1000.0 / static_cast<double>(totalSpan_) : 0.0;
  char line[256];
  std::snprintf(line, sizeof line, "%s: delta = %u, mean = %u, span = %u, fps = %.2f, total = %u", name, now - start,
                static_cast<unsigned>(totalDraw_ / count_), span, fps, count_);
  return line;
}

std::optional<std::string> PaintStatistics::RecordPresent(std::uint8_t level, std::uint32_t start, std::uint32_t now) {
  if (level == 0) return std::nullopt;
  const std::uint32_t span = lastPresentTick_ ? now - lastPresentTick_ : 0;
  lastPresentTick_ = now;
  totalPresent_ += now - start;
  ++presentCount_;
  if (level < 2 && presentCount_ % 100 != 0) return std::nullopt;
  char line[160];
  std::snprintf(line, sizeof line, "Preset: delta = %u, mean = %u, span = %u, total = %u", now - start,
                static_cast<unsigned>(totalPresent_ / presentCount_), span, presentCount_);
  return line;
}

}  // namespace lumavist::view
