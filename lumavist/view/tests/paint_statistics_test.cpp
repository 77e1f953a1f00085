/*
 * Feeds PaintStatistics made-up start and end ticks and compares the text it returns, so the
 * expected numbers need no clock or real painting. The level decides how often a line comes back,
 * while the counts build up inside one object, so separate scenarios use fresh objects.
 */
#include "view/paint_statistics.h"

#include <gtest/gtest.h>

namespace lumavist::view {
namespace {

TEST(PaintStatisticsTest, LevelOneWritesOnTheHundredthPaint) {
  PaintStatistics stats;
  int lines = 0;
  std::string last;
  // Ends lie 20 ticks apart, so first to last is 199 * 20 = 3980, and 200 * 1000 / 3980 gives
  // 50.25.
  for (std::uint32_t i = 1; i <= 200; ++i)
    if (auto line = stats.Record(1, "OnDraw", i * 20, i * 20 + 4)) {
      ++lines;
      last = *line;
    }
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(last, "OnDraw: delta = 4, mean = 4, span = 20, fps = 50.25, total = 200");
}

TEST(PaintStatisticsTest, LevelTwoWritesEveryPaintAndLevelZeroNothing) {
  PaintStatistics every;
  EXPECT_EQ(*every.Record(2, "OnDrawDX", 1000, 1003), "OnDrawDX: delta = 3, mean = 3, span = 0, fps = 0.00, total = 1");
  // Span runs from end to end, 1012 - 1003 = 9; the mean of 3 and 2 loses its fraction.
  EXPECT_EQ(*every.Record(2, "OnDrawDX", 1010, 1012),
            "OnDrawDX: delta = 2, mean = 2, span = 9, fps = 222.22, total = 2");
  PaintStatistics none;
  EXPECT_FALSE(none.Record(0, "OnDraw", 0, 5).has_value());
  EXPECT_EQ(none.Count(), 0u);
}


TEST(PaintStatisticsTest, PresentsHaveTheirOwnLineAndCounters) {
  PaintStatistics stats;
  // Level 2: every present, its span from the previous present, the mean over all.
  EXPECT_EQ(*stats.RecordPresent(2, 500, 502), "Preset: delta = 2, mean = 2, span = 0, total = 1");
  EXPECT_EQ(*stats.RecordPresent(2, 530, 536), "Preset: delta = 6, mean = 4, span = 34, total = 2");
  EXPECT_EQ(stats.Count(), 0u) << "presents leave the draw count alone";
  // Level 1: the 100th present only; level 0 counts nothing.
  PaintStatistics periodic;
  int lines = 0;
  for (std::uint32_t i = 1; i <= 150; ++i) lines += periodic.RecordPresent(1, i * 10, i * 10 + 1).has_value();
  EXPECT_EQ(lines, 1);
  EXPECT_FALSE(periodic.RecordPresent(0, 0, 1).has_value());
  EXPECT_EQ(periodic.PresentCount(), 150u);
}

}  // namespace
}  // namespace lumavist::view
