/*
 * Checks the zoom arithmetic on fixed inputs: the ladder of steps, clamping and percent texts,
 * fitting, pinch moves and command ids. Zooms are exact fractions, so results are compared as
 * numerator and denominator, not as rounded floating-point values. Where a function can decline,
 * the tests look for an empty optional. The cases don't share state and can run in any order.
 */
#include "view/zoom.h"

#include <gtest/gtest.h>

namespace lumavist::view {
namespace {

TEST(ZoomSteps, LadderIsAscendingWithoutNineAndElevenAndPacksLowNumerator) {
  EXPECT_EQ(kZoomSteps.size(), 30u);
  for (std::size_t i = 1; i < kZoomSteps.size(); ++i) EXPECT_TRUE(ZoomLess(kZoomSteps[i - 1], kZoomSteps[i])) << i;
  for (const ZoomFraction& z : kZoomSteps) {
    EXPECT_FALSE(z == (ZoomFraction{9, 1}));
    EXPECT_FALSE(z == (ZoomFraction{11, 1}));
  }
  // The numerator sits in the low 32 bits and the denominator in the high 32 bits. The next line
  // reads it back: 0x64 is 100 and 0x10 is 16, giving 16/100 unreduced.
  EXPECT_EQ(PackZoom({3, 2}), 0x0000000200000003ull);
  EXPECT_EQ(UnpackZoom(0x0000006400000010ull), (ZoomFraction{16, 100}));
}

TEST(ZoomSteps, ClampAndTexts) {
  struct Case {
    ZoomFraction in, clamped;
    const char* text;
  } cases[] = {
      {{1, 40}, {1, 20}, "5%"},  {{20, 1}, {16, 1}, "1600%"},  {{33, 100}, {33, 100}, "33%"},
      {{2, 3}, {2, 3}, "66.7%"}, {{1, 1}, {1, 1}, "100%"},     {{16, 100}, {16, 100}, "16%"},
  };
  for (const Case& c : cases) {
    const ZoomFraction z = ClampZoom(c.in);
    EXPECT_EQ(z, c.clamped) << c.text;
    EXPECT_EQ(ZoomPercentText(z), c.text);
  }
}

TEST(ZoomSteps, InAndOutStepThroughTheLadder) {
  EXPECT_EQ(NextZoomStep({1, 1}, true), (ZoomFraction{3, 2}));
  EXPECT_EQ(NextZoomStep({6, 5}, true), (ZoomFraction{3, 2}));  // 1.2 is not a step
  EXPECT_EQ(NextZoomStep({6, 5}, false), (ZoomFraction{1, 1}));
  // 9 is not on the ladder, so the step after 8 is 10.
  EXPECT_EQ(NextZoomStep({8, 1}, true), (ZoomFraction{10, 1}));
  EXPECT_FALSE(NextZoomStep({16, 1}, true).has_value());
  EXPECT_FALSE(NextZoomStep({1, 20}, false).has_value());
  EXPECT_EQ(NextZoomStep({1, 20}, true), (ZoomFraction{1, 10}));
}

TEST(FitZoom, ModesPickTheirDirection) {
  // 4000 x 3000 into 1000 x 500: 0.25 across, 0.1667 down.
  EXPECT_EQ(FitZoomPercent(FitMode::Window, 4000, 3000, 1000, 500, 17, 17), 16);
  EXPECT_EQ(FitZoomPercent(FitMode::Height, 4000, 3000, 1000, 500, 17, 17), 16);
  // Fit to width at 25 % needs 750 rows: a vertical bar takes 17 columns.
  EXPECT_EQ(FitZoomPercent(FitMode::Width, 4000, 3000, 1000, 500, 17, 17), 24);
  // 800 rows hold the 750 needed at 25 %, so no bar takes columns. With 500 rows the width left is
  // 983, and 983 / 4000 is 24.6 %, cut to 24.
  EXPECT_EQ(FitZoomPercent(FitMode::Width, 4000, 3000, 1000, 800, 17, 17), 25);
  EXPECT_EQ(FitZoomPercent(FitMode::Window, 0, 3000, 1000, 500, 17, 17), 0);
}

TEST(FitZoom, NewWindowLadder) {
  EXPECT_EQ(FitZoomForImage(1000, 800, 640, 480, false), (ZoomFraction{1, 1}));
  EXPECT_EQ(FitZoomForImage(1000, 800, 2000, 1000, false), (ZoomFraction{1, 2}));
  // 1000 / 1100 is 0.909, which comes down to the 9/10 step.
  EXPECT_EQ(FitZoomForImage(1000, 800, 1100, 700, false), (ZoomFraction{9, 10}));
  EXPECT_EQ(FitZoomForImage(100, 100, 5000, 50, false), (ZoomFraction{1, 10}));
  // The ratio is 0.02 here and in the line above; the last argument decides whether the result may
  // go below 1/10.
  EXPECT_EQ(FitZoomForImage(100, 100, 5000, 50, true), (ZoomFraction{1, 20}));
  EXPECT_EQ(FitZoomForImage(100, 100, 1500, 50, true), (ZoomFraction{1, 10}));
  EXPECT_EQ(FitZoomForImage(0, 100, 1500, 50, true), (ZoomFraction{1, 1}));
}

TEST(PinchZoom, SmallMovesAreIgnored) {
  // Screen 1000 high: a change below 50 pixels rounds to 0.
  EXPECT_FALSE(PinchZoomPercent({1, 1}, 49, 1000).has_value());
  EXPECT_EQ(PinchZoomPercent({1, 1}, 50, 1000), 110);
  // 120 pixels hold two whole steps of 50, each worth 10 points, so 100 drops to 80.
  EXPECT_EQ(PinchZoomPercent({1, 1}, -120, 1000), 80);
  EXPECT_FALSE(PinchZoomPercent({1, 20}, -100, 1000).has_value());  // 5 - 20 not above 0
}

TEST(ZoomCommands, TableOfIds) {
  struct Case {
    std::int32_t id, percent;
  } cases[] = {{31384, 10}, {31414, 20}, {31411, 33}, {31412, 50}, {31178, 75}, {230, 100}, {30780, 100},
               {31183, 400}, {31185, -1}, {31186, -2}, {31187, -3}, {30779, -3}, {31425, -3}};
  for (const Case& c : cases) EXPECT_EQ(ZoomCommandPercent(c.id), c.percent) << c.id;
  EXPECT_FALSE(ZoomCommandPercent(kCmdZoomIn).has_value());
  // 31184 lies between two known ids, so a range test on ids would wrongly accept it.
  EXPECT_FALSE(ZoomCommandPercent(31184).has_value());
  for (std::int32_t id : ZoomCommandIds()) EXPECT_TRUE(ZoomCommandPercent(id).has_value());
}

}  // namespace
}  // namespace lumavist::view
