// The live geometry's derived sizes, the ROI rule, the full-size choices and the live
// status texts.
#include <gtest/gtest.h>

#include <array>

#include "frames/live_geometry.h"

namespace lumavist::frames {
namespace {

// The expected sizes fix the order of the rule: an ROI replaces the video size, 90 or 270 degrees
// swaps the axes, and binning divides the result. Rounding down to even belongs to binning alone,
// since 321 x 123 stays odd at binning 1. Rotated and binned by 3 it gives 123 / 3 = 41, then 40,
// and 321 / 3 = 107, then 106.
TEST(LiveGeometry, ShownSizeFollowsRoiRotationAndBinning) {
  struct Case {
    const char* name;
    LiveSize video;
    bool roi;
    LiveSize roiSize;
    std::int32_t rotation, binning;
    LiveSize shown;
  };
  const Case cases[] = {
      {"plain", {1000, 600}, false, {}, 0, 1, {1000, 600}},
      {"rotation 90 takes the height", {1000, 600}, false, {}, 90, 1, {600, 1000}},
      {"rotation 270 too", {1000, 600}, false, {}, 270, 1, {600, 1000}},
      {"rotation 180 keeps the axes", {1000, 600}, false, {}, 180, 1, {1000, 600}},
      {"binning 3: 333 rounded down to even", {1000, 600}, false, {}, 0, 3, {332, 200}},
      {"binning 2 of an odd quotient", {1002, 606}, false, {}, 0, 2, {500, 302}},
      {"ROI instead of the video", {1000, 600}, true, {321, 123}, 0, 1, {321, 123}},
      {"ROI rotated and binned", {1000, 600}, true, {321, 123}, 90, 3, {40, 106}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh geometry for each row keeps the rotation, binning or ROI of one case out of the
    // next.
    LiveGeometry g;
    g.video = c.video;
    g.roiOn = c.roi;
    g.roiWidth = c.roiSize.width;
    g.roiHeight = c.roiSize.height;
    g.rotation = c.rotation;
    g.binning = c.binning;
    EXPECT_EQ(LiveImageWidth(g), c.shown.width);
    EXPECT_EQ(LiveImageHeight(g), c.shown.height);
  }
}

// Both halves tell the rounding rule apart from the others: truncation and half-to-even would each
// give 500 and 166.
TEST(LiveGeometry, DisplaySizeIsTheShownSizeAtTheZoomRoundedHalfAway) {
  LiveGeometry g;
  g.video = {1001, 333};
  g.zoomNumerator = 1;
  g.zoomDenominator = 2;
  EXPECT_EQ(LiveDisplayWidth(g), 501);  // 500.5
  EXPECT_EQ(LiveDisplayHeight(g), 167);  // 166.5
  g.zoomNumerator = 3;
  g.zoomDenominator = 1;
  EXPECT_EQ(LiveDisplayWidth(g), 3003);
}

TEST(LiveGeometry, RoiIsOnOnlyWhenNotTheWholePicture) {
  LiveGeometry g;
  g.video = {640, 480};
  // The arguments run width, height, x, y. A region equal to the video at the origin counts as no
  // ROI, and its size is stored as 0, not as 640 x 480.
  SetLiveRoiState(g, 640, 480, 0, 0);
  EXPECT_FALSE(g.roiOn);
  EXPECT_EQ(g.roiWidth, 0);
  SetLiveRoiState(g, 640, 480, 2, 0);  // same size, moved
  EXPECT_TRUE(g.roiOn);
  EXPECT_EQ(g.roiX, 2);
  SetLiveRoiState(g, 320, 240, 16, 8);
  EXPECT_TRUE(g.roiOn);
  // The stored fields are listed x, y, width, height here, the reverse grouping of the call's
  // arguments.
  EXPECT_EQ((std::array{g.roiX, g.roiY, g.roiWidth, g.roiHeight}), (std::array{16, 8, 320, 240}));
  // Going back to the whole picture must also clear the values left by the previous ROI, or stale
  // offsets would remain in the geometry.
  SetLiveRoiState(g, 640, 480, 0, 0);
  EXPECT_FALSE(g.roiOn);
  EXPECT_EQ((std::array{g.roiX, g.roiY, g.roiWidth, g.roiHeight}), (std::array{0, 0, 0, 0}));
}

TEST(LiveGeometry, FullSizeIsTheLargestAreaAndTheFirstOfEqualOnes) {
  // An empty list is valid input and gives 0 x 0.
  EXPECT_EQ(LargestSize({}), (LiveSize{0, 0}));
  EXPECT_EQ(LargestSize({{640, 480}, {1280, 720}, {320, 240}}), (LiveSize{1280, 720}));
  EXPECT_EQ(LargestSize({{200, 100}, {100, 200}}), (LiveSize{200, 100}));
  // The still walk takes any size wider or taller than the one taken so far, so it may
  // end on a smaller area than one it passed.
  EXPECT_EQ(StillFullSize({{100, 900}, {800, 100}, {200, 200}}), (LiveSize{200, 200}));
  // 800 x 100 is wider than 100 x 900, so it is taken although its area is 80,000 against 90,000.
  // LargestSize would keep the first.
  EXPECT_EQ(StillFullSize({{100, 900}, {800, 100}}), (LiveSize{800, 100}));
  EXPECT_EQ(StillFullSize({{1000, 1000}, {900, 900}}), (LiveSize{1000, 1000}));
}

// Counts below 2 are raised and counts above 1024 lowered; a value in between passes unchanged.
TEST(LiveGeometry, BufferCountsStayWithinTwoTo1024) {
  EXPECT_EQ(ClampBufferCount(0), 2);
  EXPECT_EQ(ClampBufferCount(4), 4);
  EXPECT_EQ(ClampBufferCount(5000), 1024);
}

TEST(LiveTexts, StatusPaneNeedsBothEngineTexts) {
  // The labels are present in all three calls, so only the values decide: one empty value blanks
  // the whole text instead of leaving half a line.
  EXPECT_EQ(LiveStatusText("Frame rate", "29.9", "Frame", "120"), "Frame rate: 29.9; Frame: 120");
  EXPECT_EQ(LiveStatusText("Frame rate", "", "Frame", "120"), "");
  EXPECT_EQ(LiveStatusText("Frame rate", "29.9", "Frame", ""), "");
}

TEST(LiveTexts, PlaybackPositionInHoursMinutesSeconds) {
  // Positions and durations count 10,000,000 units to the second, that is 100 ns each. 3725 s is 1
  // h, 2 min and 5 s.
  constexpr std::int64_t kSecond = 10000000;
  EXPECT_EQ(PlaybackPositionText(61 * kSecond, 3725 * kSecond), "0:01:01/1:02:05");
  // A part of a second is dropped, not rounded: 61.5 s still reads 0:01:01.
  EXPECT_EQ(PlaybackPositionText(61 * kSecond + kSecond / 2, 3725 * kSecond), "0:01:01/1:02:05");
  EXPECT_EQ(PlaybackPositionText(0, 0), "");
}

TEST(LiveTexts, TemperatureInTenths) {
  EXPECT_EQ(TemperatureText(-55, true, "C", "F"), "-5.5C");
  EXPECT_EQ(TemperatureText(250, true, "C", "F"), "25.0C");
  // 250 tenths are 25.0 C, and 25 * 9 / 5 + 32 = 77.0 F. The flag picks which of the two unit
  // labels is used.
  EXPECT_EQ(TemperatureText(250, false, "C", "F"), "77.0F");
}

// Pane 147: the shown picture (binning 3 on 1,000 x 600 gives 332 x 200); none without a session.
TEST(LiveTexts, SizePaneShowsTheShownPicture) {
  LiveGeometry g;
  g.video = {1000, 600};
  g.binning = 3;
  EXPECT_EQ(LiveSizeText(g, true, "x"), "332 x 200");
  g.rotation = 90;
  EXPECT_EQ(LiveSizeText(g, true, "x"), "200 x 332");
  EXPECT_EQ(LiveSizeText(g, false, "x"), "");
}

// Pane 31262: per metre with the pixel unit, per unit with the table's decimals; an
// abbreviation holding a conversion is shown as text.
TEST(LiveTexts, ResolutionPaneInTheCurrentUnit) {
  LiveResolutionFacts f;
  // With nothing known yet, the two fallback texts are joined as they were passed in.
  EXPECT_EQ(LiveResolutionText(f, "ids_pixel", "ids_na"), "ids_pixel: ids_na");
  f.known = true;
  f.resolution = 2'000'000;
  f.magnification = "10x";
  f.pixelAbbreviation = "px";
  EXPECT_EQ(LiveResolutionText(f, "ids_pixel", "ids_na"), "10x: 2000000.00 px/m");
  // A unit ratio switches from per metre to per unit: 2,000,000 pixels per metre / 1,000,000 = 2
  // pixels per um, printed with the unit's own decimals instead of two.
  f.unitRatio = 1e6;
  f.unitAbbreviation = "um";
  f.decimals = 3;
  EXPECT_EQ(LiveResolutionText(f, "ids_pixel", "ids_na"), "10x: 2.000 px/um");
  // The abbreviation has to be inserted as data. Used as part of a printf format, %s and %n would
  // reach for arguments that were not passed.
  f.unitAbbreviation = "%s%n";
  f.decimals = 0;
  EXPECT_EQ(LiveResolutionText(f, "ids_pixel", "ids_na"), "10x: 2 px/%s%n");
}

TEST(LiveSeekBar, ScrollsMoveWithinZeroToHundred) {
  struct Case {
    SeekScroll scroll;
    // The thumb value counts for a Thumb scroll; the other rows pass 0 there and move from the
    // current position, by 1 for a line and 10 for a page.
    std::int32_t from, thumb, to;
  };
  const Case cases[] = {
      {SeekScroll::LineLeft, 50, 0, 49},  {SeekScroll::LineRight, 50, 0, 51}, {SeekScroll::PageLeft, 50, 0, 40},
      {SeekScroll::PageRight, 50, 0, 60}, {SeekScroll::PageLeft, 5, 0, 0},    {SeekScroll::PageRight, 95, 0, 100},
      {SeekScroll::Thumb, 50, 17, 17},    {SeekScroll::Top, 50, 0, 0},        {SeekScroll::Bottom, 50, 0, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(SeekBarPosition(c.scroll, c.from, c.thumb), c.to) << int(c.scroll);
  // Positions and times: the duration scaled by position / 100, and back.
  const std::int64_t duration = 3725LL * 10000000;  // beyond 32 bits
  EXPECT_EQ(SeekPositionToTime(50, duration), duration / 2);
  EXPECT_EQ(SeekPositionToTime(100, duration), duration);
  EXPECT_EQ(TimeToSeekPosition(duration / 4, duration), 25);
  // A time past the end is held at 100, and a zero duration gives position 0 instead of a division
  // by zero.
  EXPECT_EQ(TimeToSeekPosition(duration * 2, duration), 100);
  EXPECT_EQ(TimeToSeekPosition(5, 0), 0);
}

TEST(LiveTexts, DisplayNameOfAVideoFileIsItsFileName) {
  // The flag, not the look of the name, decides whether the directories are cut off.
  EXPECT_EQ(LiveDisplayName("/data/clips/moon.mp4", true), "moon.mp4");
  EXPECT_EQ(LiveDisplayName("Simulated Camera", false), "Simulated Camera");
}

}  // namespace
}  // namespace lumavist::frames
