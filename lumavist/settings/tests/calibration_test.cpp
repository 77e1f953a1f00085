// Calibration and scale helpers, with the DPI as a parameter.
#include "settings/calibration.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "settings/mul_div.h"

namespace {

using namespace lumavist::settings;

TEST(MulDivRule, RoundsHalfAwayFromZeroAndReportsFailure) {
  EXPECT_EQ(MulDiv(180, 96, 96), 180);
  EXPECT_EQ(MulDiv(180, 144, 96), 270);
  EXPECT_EQ(MulDiv(100, 96, 144), 67);
  EXPECT_EQ(MulDiv(8, 120, 96), 10);
  EXPECT_EQ(MulDiv(-5, 3, 2), -8);
  EXPECT_EQ(MulDiv(5, 3, -2), -8);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  EXPECT_EQ(MulDiv(std::numeric_limits<std::int32_t>::max(), 4, 1), -1);
}

class Calibration : public testing::Test {
 protected:
  std::vector<ObjectiveEntry> objectives_ = {{0.0, "10x"}, {2.5e6, "40x"}};
  std::vector<MagnificationEntry> table_ = std::vector<MagnificationEntry>(kMagnificationTableSize);
  void SetUp() override {
    table_[0] = {"4x", 1e5};
    table_[3] = {"20x", 1.2e6};
  }
  ObjectiveListView Objectives(bool valid, std::int32_t current) const { return {valid, objectives_, current}; }
  MagnificationTableView Table(std::int32_t current) const { return {table_, current}; }
};

TEST_F(Calibration, ObjectiveListDecidesWhenItHoldsTheIndex) {
  // An objective without length gives no calibration, even over a calibrated magnification.
  EXPECT_EQ(CurrentCalibrationScale(Objectives(true, 0), Table(3)), 0.0);
  EXPECT_EQ(CurrentCalibrationScale(Objectives(true, 1), Table(3)), 2.5e6);
  // Outside the list, or a list not in use: the magnification table.
  EXPECT_EQ(CurrentCalibrationScale(Objectives(true, 2), Table(3)), 1.2e6);
  EXPECT_EQ(CurrentCalibrationScale(Objectives(true, -1), Table(3)), 1.2e6);
  EXPECT_EQ(CurrentCalibrationScale(Objectives(false, 1), Table(3)), 1.2e6);
  // Magnification index outside the table or on an unused entry.
  EXPECT_EQ(CurrentCalibrationScale(Objectives(false, 1), Table(1)), 0.0);
  EXPECT_EQ(CurrentCalibrationScale(Objectives(false, 1), Table(1024)), 0.0);
  EXPECT_EQ(CurrentCalibrationScale(Objectives(false, 1), Table(-1)), 0.0);
  EXPECT_EQ(CurrentCalibrationScale({}, {}), 0.0);
  // The size pair scales by second / first when both are set.
  EXPECT_EQ(CurrentCalibrationScale(Objectives(true, 1), Table(3), 2, 3), 2.5e6 * 3 / 2);
  EXPECT_EQ(CurrentCalibrationScale(Objectives(true, 1), Table(3), 0, 3), 2.5e6);
  EXPECT_EQ(CurrentCalibrationScale(Objectives(false, 0), Table(0), 4, 1), 1e5 / 4);
}

// Calibrated or not, told apart from a resolution of 0: a table entry that holds 0 still
// counts; an objective without length does not, and the table is then not asked.
TEST_F(Calibration, CurrentResolutionAndUncalibrated) {
  table_[1] = {"zero", 0.0};
  const struct {
    bool valid;
    std::int32_t objective, entry;
    bool calibrated;
    double resolution;
  } cases[] = {
      {true, 1, 3, true, 2.5e6}, {true, 0, 3, false, 0.0}, {false, 0, 3, true, 1.2e6},
      {false, 0, 1, true, 0.0},  {false, 0, 2, false, 0.0}, {false, 0, -1, false, 0.0},
      {false, 0, 1024, false, 0.0},
  };
  for (const auto& c : cases) {
    double r = -1;
    EXPECT_EQ(GetCurrentResolution(Objectives(c.valid, c.objective), Table(c.entry), r), c.calibrated) << c.entry;
    EXPECT_EQ(r, c.resolution) << c.entry;
    EXPECT_EQ(IsUncalibrated(Table(c.entry)), c.entry != 0 && c.entry != 1 && c.entry != 3) << c.entry;
  }
}

TEST_F(Calibration, MagnificationNameOfTheSameEntry) {
  EXPECT_EQ(*CurrentMagnificationName(Objectives(true, 0), Table(3)), "10x");
  EXPECT_EQ(*CurrentMagnificationName(Objectives(true, 5), Table(3)), "20x");
  EXPECT_EQ(CurrentMagnificationName(Objectives(false, 0), Table(2)), nullptr);
  EXPECT_EQ(CurrentMagnificationName(Objectives(false, 0), Table(5000)), nullptr);
}

struct BarCase {
  double ratio, resolution;
  std::int32_t num, den;
  double factor;
  std::int32_t dpi;
  std::int32_t mantissa, exponent;
};

TEST(ScaleBar, NiceLengthsOverATable) {
  const BarCase cases[] = {
      // 1 um per pixel in micrometres at 1:1: 180 um -> 1.8 -> 1 x 10^2.
      {1e6, 1e6, 1, 1, 1.0, 96, 1, 2},
      // 144 DPI: 270 um -> 2 x 10^2.
      {1e6, 1e6, 1, 1, 1.0, 144, 2, 2},
      {1e6, 1e6, 2, 1, 1.0, 96, 5, 1},       // 90 um
      {1e3, 1e6, 1, 1, 1.0, 96, 1, -1},      // 0.18 mm
      {1e6, 1e5, 1, 1, 1.0, 96, 1, 3},       // 1800 um
      {1e6, 1e6, 1, 4, 1.0, 96, 5, 2},       // 720 um
      {1e6, 1e6, 1, 1, 20.0, 96, 20, 2},     // 1.8 x 20 = 36 -> 10 x 2
      {1e6, 1e6, 1, 1, 0.5, 96, 1, 2},       // factors up to 1 change nothing
      {1.0, 1e300, 1, 1, 1.0, 96, 1, -298},  // tiny lengths end too
      // 100 DPI: d = MulDiv(180, 100, 96) = 188 (not 187.5), so 188 / 93.875 = 2.003 -> 2.
      {1e6, 93.875e6, 1, 1, 1.0, 100, 2, 0},
  };
  for (const BarCase& c : cases) {
    std::int32_t exponent = 99;
    EXPECT_EQ(NiceScaleBarLength(exponent, c.ratio, c.resolution, c.num, c.den, c.factor, c.dpi), c.mantissa)
        << c.ratio << " " << c.resolution << " " << c.num << "/" << c.den << " @" << c.dpi;
    EXPECT_EQ(exponent, c.exponent);
  }
}

TEST(ScaleBar, UndefinedLengthsReturnInsteadOfLooping) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const BarCase cases[] = {
      {1e6, 0.0, 1, 1, 1.0, 96, 0, 0},   // resolution 0
      {0.0, 1e6, 1, 1, 1.0, 96, 0, 0},   // unit ratio 0
      {1e6, 1e6, 0, 1, 1.0, 96, 0, 0},   // zoom numerator 0
      {1e6, 1e6, 1, 0, 1.0, 96, 0, 0},   // zoom denominator 0
      {nan, 1e6, 1, 1, 1.0, 96, 0, 0},
      {1e6, inf, 1, 1, 1.0, 96, 0, 0},
      {1e6, -1e6, 1, 1, 1.0, 96, 0, 0},
      {1e6, 1e6, 1, 1, 1.0, 0, 0, 0},    // no DPI
  };
  for (const BarCase& c : cases) {
    std::int32_t exponent = 99;
    EXPECT_EQ(NiceScaleBarLength(exponent, c.ratio, c.resolution, c.num, c.den, c.factor, c.dpi), 0);
    EXPECT_EQ(exponent, 0);
  }
  std::int32_t exponent = 0;
  EXPECT_EQ(NiceScaleBarLength(exponent, 1e6, 1e6, 1, 1, inf, 96), 1);  // an endless factor is ignored
  EXPECT_EQ(NiceScaleBarLength(exponent, 1e6, 1e6, 1, 1, 1e300, 96), std::numeric_limits<std::int32_t>::max());
}

// By the rule, 1:1 at 96 DPI gives 10 (100 screen pixels) and 1:20 gives 100 (5 screen pixels).
TEST(RulerTicks, StepForZoom) {
  struct Case {
    std::int32_t num, den, dpi, step;
  } const cases[] = {
      {1, 100, 96, 500}, {1, 40, 96, 500}, {1, 25, 96, 200}, {1, 20, 96, 100}, {1, 10, 96, 100},
      {1, 2, 96, 50},    {4, 5, 96, 20},   {1, 1, 96, 10},   {2, 1, 96, 10},   {3, 1, 96, 5},
      {4, 1, 96, 5},     {8, 1, 96, 2},    {9, 1, 96, 1},    {16, 1, 96, 1},
      {1, 1, 192, 50},   // 50 screen pixels per 100 image pixels
      {1, 1, 144, 20},   // 67
      {1, 0, 96, 1},     // endless zoom
      {0, 1, 96, 500},
      {1, 1, 0, 10},     // unknown DPI counts as 96
  };
  for (const Case& c : cases)
    EXPECT_EQ(TickStepForZoom(c.num, c.den, c.dpi), c.step) << c.num << "/" << c.den << " @" << c.dpi;
}

}  // namespace
