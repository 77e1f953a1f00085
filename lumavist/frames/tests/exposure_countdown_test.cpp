// The long-exposure countdown's text and percentage: when it shows, the five time forms by
// the total's length, the repeat count, and the elapsed time held at the exposure's end.
#include <gtest/gtest.h>

#include "frames/exposure_countdown.h"

namespace lumavist::frames {
namespace {

ExposureCountdown Countdown(std::uint32_t tenths, std::uint32_t repeat = 1, std::uint64_t startMs = 1000) {
  ExposureCountdown c;
  c.mode = CountdownMode::Single;
  c.tenths = tenths;
  c.repeat = repeat;
  c.startMs = startMs;
  return c;
}

TEST(ExposureCountdown, ShownFromThreeSecondsOfExposureTimesRepeats) {
  struct Case {
    std::uint32_t tenths, repeat;
    bool shown;
  };
  const Case cases[] = {{29, 1, false}, {30, 1, true},  {0, 1, false},  {15, 2, true},
                        {14, 2, false}, {10, 3, true},  {30, 0, false}, {4294967295u, 1, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(Countdown(c.tenths, c.repeat).Long(), c.shown) << c.tenths << " x " << c.repeat;
    EXPECT_EQ(DescribeCountdown(Countdown(c.tenths, c.repeat), 1000, "Exposure", "x").has_value(), c.shown);
  }
}

TEST(ExposureCountdown, TextAndPercentAtAMoment) {
  struct Case {
    std::uint32_t tenths, repeat;
    std::uint64_t afterMs;
    const char* label;
    const char* text;
    int percent;
  };
  const Case cases[] = {
      // 3.0 s single: 0.0 / 3.0 at the start, 100 % at its end and held there.
      {30, 1, 0, "Exposure", "Exposure: 0%; 0.0 / 3.0", 0},
      {30, 1, 1550, "Exposure", "Exposure: 50%; 1.5 / 3.0", 50},
      {30, 1, 3000, "Exposure", "Exposure: 100%; 3.0 / 3.0", 100},
      {30, 1, 9000, "Exposure", "Exposure: 100%; 3.0 / 3.0", 100},
      // 10-59 s: two-digit seconds.
      {125, 1, 4200, "Exposure", "Exposure: 33%; 04.2 / 12.5", 33},
      // 60-599 s: minutes without a leading zero; 65.3 s reads 1:05.3.
      {653, 1, 1000, "Exposure", "Exposure: 1%; 0:01.0 / 1:05.3", 1},
      // 600-3,599 s: two-digit minutes.
      {6000, 1, 61000, "Exposure", "Exposure: 10%; 01:01.0 / 10:00.0", 10},
      // From an hour: hours too.
      {36125, 1, 3725300, "Exposure", "Exposure: 100%; 1:00:12.5 / 1:00:12.5", 100},
      {72000, 1, 3600000, "Exposure", "Exposure: 50%; 1:00:00.0 / 2:00:00.0", 50},
      // Repeated exposures: the total in parentheses with the count; the percentage is of
      // every exposure together.
      {10, 3, 500, "Exposure", "Exposure: 16%; 0.5 / (1.0 x 3)", 16},
      {653, 2, 2000, "Exposure", "Exposure: 1%; 0:02.0 / (1:05.3 x 2)", 1},
      // A step's delay has its own caption.
      {40, 1, 1000, "Delay", "Delay: 25%; 1.0 / 4.0", 25},
  };
  for (const Case& c : cases) {
    const auto shown = DescribeCountdown(Countdown(c.tenths, c.repeat), 1000 + c.afterMs, c.label, "x");
    ASSERT_TRUE(shown) << c.text;
    EXPECT_EQ(shown->text, c.text);
    EXPECT_EQ(shown->percent, c.percent) << c.text;
  }
  // A clock that reads before the start counts nothing.
  EXPECT_EQ(DescribeCountdown(Countdown(30, 1, 5000), 4000, "Exposure", "x")->text, "Exposure: 0%; 0.0 / 3.0");
}

}  // namespace
}  // namespace lumavist::frames
