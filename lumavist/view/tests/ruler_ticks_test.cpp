#include "view/ruler_ticks.h"

#include <gtest/gtest.h>

namespace lumavist::view {
namespace {

using Nice = std::pair<std::int32_t, std::int32_t>;  // mantissa, exponent
Nice Scale(double ratio, double resolution, ZoomFraction z) {
  std::int32_t exponent = 0;
  const std::int32_t m = settings::NiceScaleBarLength(exponent, ratio, resolution, z.numerator, z.denominator, 1.0, 96);
  return {m, exponent};
}

TEST(RulerSteps, FormulaAtEachBand) {
  struct Case {
    ZoomFraction z;
    std::int32_t dpi, step;
  } cases[] = {
      {{1, 20}, 96, 100},  // x = 5
      {{1, 50}, 96, 500}, {{1, 40}, 96, 500},  // x = 100 / 40 in whole pixels: 2
      {{1, 10}, 96, 100}, {{1, 4}, 96, 50},
      {{3, 4}, 96, 20},   {{1, 1}, 96, 10},   {{2, 1}, 96, 10},   {{4, 1}, 96, 5},
      {{8, 1}, 96, 2},    {{16, 1}, 96, 1},   {{1, 1}, 192, 50},  // x = 50 at twice the DPI
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings::TickStepForZoom(c.z.numerator, c.z.denominator, c.dpi), c.step) << c.z.numerator << "/" << c.z.denominator;
}

TEST(RulerTicks, UncalibratedAtOneToOneAndQuarter) {
  const auto ticks = UncalibratedTicks({1, 1}, 0, 20, 260);
  ASSERT_GE(ticks.size(), 24u);
  EXPECT_EQ(ticks[0].position, 19);  // exactly at T: one pixel before
  EXPECT_TRUE(ticks[0].labelled);
  EXPECT_EQ(ticks[0].label, "0");
  EXPECT_EQ(ticks[1].position, 30);
  EXPECT_FALSE(ticks[1].labelled);
  EXPECT_EQ(ticks[10].position, 120);
  EXPECT_EQ(ticks[10].label, "100");
  EXPECT_EQ(ticks[20].label, "200");
  // 1/4: the formula gives a step of 50 image pixels (x = 25), labels every 500.
  const auto quarter = UncalibratedTicks({1, 4}, 0, 20, 400);
  EXPECT_EQ(quarter[1].position, 20 + 13);  // MulDiv(50, 1, 4) = 13
  EXPECT_EQ(quarter[10].label, "500");
  EXPECT_EQ(quarter[20].label, "1000");
  // A scrolled image: ticks left of T are dropped.
  const auto scrolled = UncalibratedTicks({1, 1}, -25, 20, 100);
  EXPECT_EQ(scrolled.front().position, 25);  // pixel 30
}

TEST(RulerTicks, LabelsByExponent) {
  struct Case {
    std::int32_t v, e;
    const char* text;
  } cases[] = {{0, -2, "0"},   {5, -2, "0.05"}, {10, -2, "0.10"}, {5, 0, "5"},      {2, 2, "200"},
               {1, 3, "1000"}, {5, 5, "5"},     {3, -3, "0.003"}, {7, -4, "7"},     {15, -1, "1.5"}};
  for (const Case& c : cases) EXPECT_EQ(RulerLabelText(c.v, c.e), c.text) << c.v << "e" << c.e;
  EXPECT_TRUE(RulerShowsFactor(true, 5));
  EXPECT_FALSE(RulerShowsFactor(false, 5));
  EXPECT_FALSE(RulerShowsFactor(true, 3));
  EXPECT_TRUE(RulerShowsFactor(true, -4));
}

TEST(RulerTicks, CalibratedScaleAndTicks) {
  // 1e6 px/m in um (1e6 units/m): 1 px per um; 180 px is 180 um: 1.8 x 10^2 gives 1 x 10^2.
  EXPECT_EQ(Scale(1e6, 1e6, {1, 1}), (Nice{1, 2}));
  EXPECT_EQ(Scale(1e6, 1e6, {2, 1}), (Nice{5, 1}));   // 90
  EXPECT_EQ(Scale(1e3, 1e6, {1, 1}), (Nice{1, -1}));  // 0.18 mm
  // 1 x 10^2 um: ticks 10 um = 10 px apart, every tenth labelled (n x 1)/10 at e 2.
  const auto ticks = CalibratedTicks({1, 1}, 1e6, 1e6, 0, 20, 500);
  EXPECT_EQ(ticks[1].position, 30);
  EXPECT_EQ(ticks[10].position, 120);
  EXPECT_EQ(ticks[10].label, "100");
  EXPECT_EQ(ticks[20].label, "200");
  // e -2, m 5: labels 0 (a zero value is written "%d"), 0.05, 0.10.
  // 5e-2 mm = 180 px at 3.6e6 px/m in mm (1e3 units/m).
  EXPECT_EQ(Scale(1e3, 3.6e6, {1, 1}), (Nice{5, -2}));
  const auto fine = CalibratedTicks({1, 1}, 1e3, 3.6e6, 0, 20, 2000);
  EXPECT_EQ(fine[0].label, "0");
  EXPECT_EQ(fine[10].label, "0.05");
  EXPECT_EQ(fine[20].label, "0.10");
}

TEST(RulerTicks, UnitIndicatorThresholds) {
  EXPECT_EQ(UnitIndicatorText("mm", 2, 3), "mm");
  EXPECT_EQ(UnitIndicatorText("mm", 3, 3), "mm x1000");
  EXPECT_EQ(UnitIndicatorText("mm", -3, 3), "mm 1/1000");
  EXPECT_EQ(UnitIndicatorText("mm", 3, 4), "mm");
  EXPECT_EQ(UnitIndicatorText("mm", 4, 4), "mm x10000");
}

}  // namespace
}  // namespace lumavist::view
