#include "view/grid_overlay.h"

#include <gtest/gtest.h>

#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::view {
namespace {

std::vector<std::int32_t> Series(std::int32_t step, std::int32_t limit) {
  std::vector<std::int32_t> out;
  for (std::int32_t v = step; v < limit; v += step) out.push_back(v);
  return out;
}

TEST(AutoGrid, UncalibratedEveryTenRulerSteps) {
  struct Case {
    ZoomFraction z;
    PixelSize display;
    std::int32_t spacing;  // screen pixels
  } cases[] = {
      {{1, 1}, {450, 320}, 100},    // step 10: a line every 100 image pixels
      {{1, 4}, {400, 300}, 125},    // x = 25, step 50: every 500 image pixels, 125 on screen
      {{2, 1}, {900, 700}, 200},    // step 10 at twice the size
      {{16, 1}, {1000, 500}, 160},  // step 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.z.numerator << "/" << c.z.denominator);
    const GridOffsets g = AutoGridOffsets(c.display, c.z, 0, 0, 96);
    EXPECT_EQ(g.columns, Series(c.spacing, c.display.width));
    EXPECT_EQ(g.rows, Series(c.spacing, c.display.height));
  }
  // The edges themselves never carry a line; a picture exactly 100 wide has none.
  EXPECT_TRUE(AutoGridOffsets({100, 100}, {1, 1}, 0, 0, 96).columns.empty());
  EXPECT_TRUE(AutoGridOffsets({}, {1, 1}, 0, 0, 96).rows.empty());
}

TEST(AutoGrid, CalibratedAtOneTwoFiveTimesAPowerOfTen) {
  // 1 px per um, micrometres: the scale bar is 1 x 10^2 um = 100 px at 1:1.
  GridOffsets g = AutoGridOffsets({450, 250}, {1, 1}, 1e6, 1e6, 96);
  EXPECT_EQ(g.columns, Series(100, 450));
  EXPECT_EQ(g.rows, Series(100, 250));
  // At 2:1, 90 um -> 5 x 10^1 um = 50 px of image = 100 on screen.
  g = AutoGridOffsets({450, 250}, {2, 1}, 1e6, 1e6, 96);
  EXPECT_EQ(g.columns, Series(100, 450));
  // 3.6 px per um in millimetres: 5 x 10^-2 mm = 180 px.
  g = AutoGridOffsets({400, 200}, {1, 1}, 3.6e6, 1e3, 96);
  EXPECT_EQ(g.columns, (std::vector<std::int32_t>{180, 360}));
  EXPECT_EQ(g.rows, (std::vector<std::int32_t>{180}));
}

TEST(GuideLines, SingleAndRepeatingRecordsOnTheScreen) {
  const PixelSize image{100, 80};
  const std::vector<GuideLine> singles{{GuideLine::kVertical, 30, 0},  {0, 20, 0},
                                       {GuideLine::kVertical, 0, 0},   // at the edge: nothing
                                       {GuideLine::kVertical, 100, 0}, // beyond the picture
                                       {0, -5, 0}};
  GridOffsets g = GuideLineOffsets(singles, image, {2, 1}, 0);
  EXPECT_EQ(g.columns, (std::vector<std::int32_t>{60}));
  EXPECT_EQ(g.rows, (std::vector<std::int32_t>{40}));

  // A pixel spacing of 30: columns 30, 60, 90; rows 30, 60 (none at 0).
  g = GuideLineOffsets({DividedGridRecord(30, 0)}, image, {1, 1}, 0);
  EXPECT_EQ(g.columns, (std::vector<std::int32_t>{30, 60, 90}));
  EXPECT_EQ(g.rows, (std::vector<std::int32_t>{30, 60}));
  // A spacing of 12.5 um at 2e6 px/m is 25 px; multiples rounded to whole pixels, then zoomed.
  g = GuideLineOffsets({DividedGridRecord(std::nullopt, 12.5e-6)}, image, {1, 2}, 2e6);
  EXPECT_EQ(g.columns, (std::vector<std::int32_t>{13, 25, 38}));
  // Spacings outside 2..32767 pixels, and a length without a resolution, draw nothing.
  for (const GuideLine& bad : {DividedGridRecord(1, 0), DividedGridRecord(32768, 0),
                               DividedGridRecord(std::nullopt, 1e-6)}) {
    g = GuideLineOffsets({bad}, image, {1, 1}, 0);
    EXPECT_TRUE(g.columns.empty() && g.rows.empty()) << bad.count << " " << bad.value;
  }
  EXPECT_EQ(GuideLineOffsets({DividedGridRecord(2, 0)}, {5, 5}, {1, 1}, 0).columns,
            (std::vector<std::int32_t>{2, 4}));
}

TEST(GuideLines, RecordsOfTheDivideCommand) {
  EXPECT_EQ(DividedGridRecord(40, 0), (GuideLine{2, 40, 0.0}));
  EXPECT_EQ(DividedGridRecord(std::nullopt, 0.0005), (GuideLine{6, 0, 0.0005}));
}

TEST(GuideDrag, PlacingMovingAndDroppingOffThePicture) {
  const IntRect r{50, 40, 250, 190};  // a 100 x 75 image at 2:1
  std::vector<GuideLine> lines;
  EXPECT_TRUE(PlaceGuide(lines, std::nullopt, 110, true, r, {2, 1}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (GuideLine{GuideLine::kVertical, 30, 0.0}));
  EXPECT_FALSE(PlaceGuide(lines, std::nullopt, 50, true, r, {2, 1}));  // on the edge: outside
  EXPECT_FALSE(PlaceGuide(lines, std::nullopt, 300, false, r, {2, 1}));
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_TRUE(PlaceGuide(lines, std::nullopt, 100, false, r, {2, 1}));
  EXPECT_EQ(lines[1], (GuideLine{0, 30, 0.0}));
  EXPECT_TRUE(PlaceGuide(lines, 0u, 150, true, r, {2, 1}));  // moved
  EXPECT_EQ(lines[0].count, 50);
  EXPECT_TRUE(PlaceGuide(lines, 0u, 10, true, r, {2, 1}));  // dragged off: removed
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].flags, 0);
  EXPECT_FALSE(PlaceGuide(lines, 5u, 100, true, r, {2, 1}));  // no such guide
}

TEST(GuideDrag, RulersMarkSingleGuidesInsideThePicture) {
  const std::vector<GuideLine> lines{{GuideLine::kVertical, 10, 0}, {0, 5, 0}, {GuideLine::kVertical, 120, 0},
                                     {GuideLine::kVertical, 40, 0}, {GuideLine::kDivided | 1, 7, 0}};
  EXPECT_EQ(MarkedGuides(lines, true, {100, 50}), (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(MarkedGuides(lines, false, {100, 50}), (std::vector<std::size_t>{1}));
  EXPECT_TRUE(MarkedGuides(lines, true, {}).empty());
}

TEST(RoiRubberBand, NormalisedAndClippedToThePicture) {
  const IntRect image{10, 10, 110, 90};
  EXPECT_EQ(NormalizeDragRect({80, 70}, {20, 30}, image), (IntRect{20, 30, 80, 70}));
  EXPECT_EQ(NormalizeDragRect({50, 50}, {500, -20}, image), (IntRect{50, 10, 110, 50}));
  EXPECT_FALSE(NormalizeDragRect({200, 200}, {300, 300}, image));  // wholly outside
  EXPECT_FALSE(NormalizeDragRect({50, 50}, {50, 80}, image));      // no width
}

class GridProfile : public ::testing::Test {
 protected:
  testsupport::TempDir store_{"grid-test"};
  testsupport::ScopedEnv env_{"VONDRA_HKCU_DIR", store_.path().string()};
  settings::Profile profile_{"Software\\Varnoth\\Lumavist\\Lumavist"};
};

TEST_F(GridProfile, StoredListsThatDoNotSuitTheModeAreDropped) {
  const std::vector<GuideLine> singles{{1, 30, 0}, {0, 20, 0}};
  const std::vector<GuideLine> divided{DividedGridRecord(25, 0)};
  struct Case {
    std::int32_t storedMode;
    std::vector<GuideLine> stored;
    GridMode mode;
    std::size_t lines;
  } cases[] = {
      {2, singles, GridMode::Manual, 2}, {3, divided, GridMode::Divided, 1},
      {2, divided, GridMode::Manual, 0},  // mode 2 with a repeating first record
      {3, singles, GridMode::Divided, 0}, {1, singles, GridMode::Auto, 0},  // only the guide modes read it
      {7, singles, GridMode::Divided, 0}, {-4, singles, GridMode::None, 0},  // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedMode);
    profile_.WriteInt("Ruler", "Grid", static_cast<std::uint32_t>(c.storedMode));
    profile_.WriteBinary("Ruler", "GridLineV2", GuideLineBytes(c.stored));
    GridState grid;
    grid.Load(profile_);
    EXPECT_EQ(grid.Mode(), c.mode);
    EXPECT_EQ(grid.Lines().size(), c.lines);
  }
  // 24 bytes are ignored, 32 give two lines.
  profile_.WriteInt("Ruler", "Grid", 2);
  std::vector<std::uint8_t> bytes = GuideLineBytes(singles);
  GridState grid;
  grid.Load(profile_);
  EXPECT_EQ(grid.Lines().size(), 2u);
  bytes.resize(24);
  profile_.WriteBinary("Ruler", "GridLineV2", bytes);
  grid.Load(profile_);
  EXPECT_TRUE(grid.Lines().empty());
}

TEST_F(GridProfile, AnEmptiedListClearsTheStoredOne) {
  profile_.WriteInt("Ruler", "Grid", 2);
  GridState grid;
  grid.SetLines({{1, 30, 0}});
  grid.SaveLines(profile_);
  ASSERT_TRUE(profile_.GetBinary("Ruler", "GridLineV2"));
  grid.SetLines({});
  grid.SaveLines(profile_);
  GridState next;
  next.Load(profile_);
  EXPECT_TRUE(next.Lines().empty());
}

}  // namespace
}  // namespace lumavist::view
