// The Range and Binary histogram editors without a window: plot margins at two screen
// densities, the level under the pointer, the curve and count labels, and the marker
// gestures (swaps past the other marker, band moves that stop at the ends).
#include <gtest/gtest.h>

#include <vector>

#include "processing/level_editor.h"

namespace {

using namespace lumavist::processing;

// 96 dpi with a plot 255 pixels wide: level v at x = 72 + v.
constexpr int kWidth = 72 + 255 + 16, kHeight = 226;
const PlotRect kPlot = LevelPlotRect(kWidth, kHeight, 96);
constexpr int kRow = 100;

TEST(LevelEditor, PlotMarginsAndLevelMapping) {
  EXPECT_EQ(kPlot.left, 72);
  EXPECT_EQ(kPlot.top, 6);
  EXPECT_EQ(kPlot.right, 327);
  EXPECT_EQ(kPlot.bottom, 206);
  const PlotRect twice = LevelPlotRect(700, 300, 192);
  EXPECT_EQ(twice.left, 144);
  EXPECT_EQ(twice.top, 12);
  EXPECT_EQ(twice.right, 668);
  EXPECT_EQ(twice.bottom, 260);
  EXPECT_EQ(LevelToX(kPlot, 0), 72);
  EXPECT_EQ(LevelToX(kPlot, 255), 327);
  EXPECT_EQ(LevelAtX(kPlot, 72 + 128), 128);
  // 2.05 pixels per level: x(100) = 144 + 205; the pixel before it is level 99.
  EXPECT_EQ(LevelToX(twice, 100), 349);
  EXPECT_EQ(LevelAtX(twice, 348), 99);
}

TEST(LevelEditor, CurveAndCountLabels) {
  std::vector<std::uint64_t> counts(256, 0);
  counts[0] = 10;
  counts[255] = 5;
  const std::vector<PlotPoint> curve = LevelHistogramCurve(counts.data(), 10, kPlot);
  ASSERT_EQ(curve.size(), 256u);
  EXPECT_EQ(curve[0], (PlotPoint{72, 6}));
  EXPECT_EQ(curve[128], (PlotPoint{200, 206}));
  EXPECT_EQ(curve[255], (PlotPoint{327, 106}));
  // Nothing counted: one flat line along the bottom.
  EXPECT_EQ(LevelHistogramCurve(counts.data(), 0, kPlot), (std::vector<PlotPoint>{{72, 206}, {327, 206}}));
  const auto labels = LevelCountLabels(7, kPlot);
  EXPECT_EQ(labels[0].y, 6);
  EXPECT_EQ(labels[0].text, "7");
  EXPECT_EQ(labels[1].y, 106);
  EXPECT_EQ(labels[1].text, "3");
  EXPECT_EQ(labels[2].y, 206);
  EXPECT_EQ(labels[2].text, "0");
}

TEST(LevelEditor, Gestures) {
  struct Case {
    const char* name;
    LevelMarkers start;
    int pressX, pressY;
    bool grabs;
    std::vector<int> moves;  // pointer x, in turn
    int low, high;
    LevelMarkers::Drag drag;  // after the moves
  };
  using D = LevelMarkers::Drag;
  const Case cases[] = {
      {"low past high swaps roles", LevelMarkers::Range(50, 100), 72 + 50, kRow, true, {72 + 150}, 100, 150, D::High},
      {"and back again", LevelMarkers::Range(50, 100), 72 + 50, kRow, true, {72 + 150, 72 + 20}, 20, 100, D::Low},
      {"high below low swaps", LevelMarkers::Range(50, 100), 72 + 100 + 3, kRow, true, {10}, 0, 50, D::Low},
      {"marker zone is 4 each side", LevelMarkers::Range(50, 100), 72 + 50 - 4, kRow, true, {72 + 60}, 60, 100,
       D::Low},
      {"outside the zone is the band's edge", LevelMarkers::Range(50, 100), 72 + 50 + 4, kRow, true, {72 + 60}, 56,
       106, D::Band},
      {"band stops at 255 keeping its width", LevelMarkers::Range(50, 100), 72 + 75, kRow, true, {72 + 400}, 205, 255,
       D::Band},
      {"band stops at 0", LevelMarkers::Range(50, 100), 72 + 75, kRow, true, {0}, 0, 50, D::Band},
      {"outside the band nothing", LevelMarkers::Range(50, 100), 72 + 200, kRow, false, {72 + 10}, 50, 100, D::None},
      {"below the plot nothing", LevelMarkers::Range(50, 100), 72 + 50, 220, false, {72 + 10}, 50, 100, D::None},
      {"threshold stops at 255", LevelMarkers::Threshold(128), 72 + 128, kRow, true, {1000}, 255, 255, D::Low},
      {"threshold stops at 0", LevelMarkers::Threshold(128), 72 + 129, kRow, true, {-50}, 0, 0, D::Low},
      {"threshold off its marker", LevelMarkers::Threshold(128), 72 + 140, kRow, false, {72}, 128, 128, D::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelMarkers m = c.start;
    EXPECT_EQ(m.Press(kPlot, 4, c.pressX, c.pressY), c.grabs);
    for (int x : c.moves) m.MoveTo(kPlot, x);
    EXPECT_EQ(m.Low(), c.low);
    EXPECT_EQ(m.High(), c.high);
    EXPECT_EQ(m.Dragging(), c.drag);
    m.Release();
    EXPECT_EQ(m.Dragging(), D::None);
    EXPECT_FALSE(m.MoveTo(kPlot, 72));
  }
}

TEST(LevelEditor, CursorsTypedLevelsAndEqualMarkers) {
  LevelMarkers m = LevelMarkers::Range(50, 100);
  EXPECT_EQ(m.CursorAt(kPlot, 4, 72 + 50, kRow), LevelCursor::SizeWE);
  EXPECT_EQ(m.CursorAt(kPlot, 4, 72 + 75, kRow), LevelCursor::SizeAll);
  EXPECT_EQ(m.CursorAt(kPlot, 4, 72 + 200, kRow), LevelCursor::Arrow);
  EXPECT_EQ(m.CursorAt(kPlot, 4, 72 + 75, 2), LevelCursor::Arrow);
  // A low typed above the high swaps them; the same level or 300 changes nothing.
  EXPECT_TRUE(m.SetLevel(0, 150));
  EXPECT_EQ(m.Low(), 100);
  EXPECT_EQ(m.High(), 150);
  EXPECT_FALSE(m.SetLevel(1, 150));
  EXPECT_FALSE(m.SetLevel(1, 300));
  EXPECT_TRUE(m.SetLevel(1, 100));
  // Equal levels: the high marker one level to the right, both visible.
  EXPECT_EQ(m.LowMarkX(kPlot), 72 + 100 - 2);
  EXPECT_EQ(m.HighMarkX(kPlot), 72 + 101 - 2);
  LevelMarkers t = LevelMarkers::Threshold(7);
  EXPECT_EQ(t.CursorAt(kPlot, 4, 72 + 30, kRow), LevelCursor::Arrow);
  EXPECT_TRUE(t.SetLevel(0, 9));
  EXPECT_EQ(t.High(), 9);
}

}  // namespace
