// Tone curves: the traced spline and its tables, the kernel on each depth, the editor's
// point and stroke rules, and the command (Apply commits, Cancel goes back to the last
// commit, OK one entry).
#include <gtest/gtest.h>

#include "kernel_fixtures.h"
#include "processing/curve.h"
#include "ui/ui_text.h"
#include "undo/undo_history.h"
#include "undo_history_fixture.h"

namespace {

using namespace kerneltest;
using namespace lumavist;
using namespace lumavist::processing;

ToneTable Final(const std::vector<CurvePoint>& points) {
  CurveData data;
  data.points[0] = points;
  EXPECT_TRUE(CurveEditor(data).BuildTables());
  return data.tables[0];
}

TEST(CurveTables, IdentityThroughPointsAndFlatEnds) {
  EXPECT_EQ(Final({{0, 0}, {255, 255}}), IdentityTable());
  // Points on the diagonal keep the identity.
  EXPECT_EQ(Final({{0, 0}, {100, 100}, {200, 200}, {255, 255}}), IdentityTable());
  // A bent curve passes through every control point and stays within the levels.
  const std::vector<CurvePoint> bent = {{0, 0}, {64, 100}, {128, 200}, {200, 230}, {255, 255}};
  const ToneTable t = Final(bent);
  for (const CurvePoint& p : bent) EXPECT_NEAR(t[static_cast<std::size_t>(p.x)], p.y, 1) << p.x;
  for (std::size_t v = 1; v < 256; ++v) EXPECT_GE(t[v], t[v - 1]) << v;  // this curve rises throughout
  // Left of the first point and right of the last the end outputs repeat.
  const ToneTable ends = Final({{40, 10}, {128, 128}, {220, 240}});
  for (std::size_t v = 0; v <= 40; ++v) EXPECT_EQ(ends[v], 10) << v;
  for (std::size_t v = 220; v < 256; ++v) EXPECT_EQ(ends[v], 240) << v;
}

TEST(CurveTrace, ChainIsConnectedAndEndsOnTheLastPoint) {
  const std::vector<std::vector<std::array<double, 2>>> cases = {
      {{0, 255}, {30, 20}, {90, 240}, {160, 10}, {255, 0}},  // steep swings both ways
      {{0, 0}, {255, 255}},                                   // a line
      {{10, 10}, {10, 10}, {200, 40}},                        // a duplicate point drops out
  };
  for (const auto& points : cases) {
    std::vector<ChainPixel> chain;
    ASSERT_EQ(TraceCurve(points, chain), TraceResult::Ok);
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.front(), (ChainPixel{static_cast<std::int32_t>(points.front()[0]),
                                         static_cast<std::int32_t>(points.front()[1])}));
    EXPECT_EQ(chain.back(), (ChainPixel{static_cast<std::int32_t>(points.back()[0]),
                                        static_cast<std::int32_t>(points.back()[1])}));
    for (std::size_t i = 1; i < chain.size(); ++i) {
      EXPECT_LE(std::abs(chain[i].x - chain[i - 1].x), 1) << i;
      EXPECT_LE(std::abs(chain[i].y - chain[i - 1].y), 1) << i;
    }
  }
  std::vector<ChainPixel> one;
  ASSERT_EQ(TraceCurve({{3.7, 9.2}}, one), TraceResult::Ok);
  EXPECT_EQ(one, (std::vector<ChainPixel>{{3, 9}}));
}

TEST(CurveKernel, MasterThenChannelTablesOnEachDepth) {
  ToneTables t;
  for (std::size_t v = 0; v < 256; ++v) {
    t[0][v] = static_cast<std::int32_t>(255 - v);       // master: invert
    t[1][v] = static_cast<std::int32_t>(v / 2);         // red halved
    t[2][v] = static_cast<std::int32_t>(v);             // green kept
    t[3][v] = static_cast<std::int32_t>(std::min<std::size_t>(255, v + 10));  // blue raised
  }
  PackedDib colour = ColourImage(2, 1, 24, {{200, 100, 50}, {0, 255, 250}});
  ASSERT_TRUE(DibApplyCurve(colour, t));
  EXPECT_EQ(ColourAt(colour, 0, 0), (Rgb{27, 155, 215}));  // (55 / 2, 155, 205 + 10)
  EXPECT_EQ(ColourAt(colour, 1, 0), (Rgb{127, 0, 15}));
  // A grey palette: entry j by index through the master only.
  PackedDib grey = GreyImage(2, 1, {0, 10});
  ASSERT_TRUE(DibApplyCurve(grey, t));
  EXPECT_EQ(ColourAt(grey, 1, 0), (Rgb{245, 245, 245}));
  // A colour palette: master, then each channel.
  PackedDib palette = PaletteImage(1, 1, 8, {{200, 100, 50}}, {0});
  ASSERT_TRUE(DibApplyCurve(palette, t));
  EXPECT_EQ(ColourAt(palette, 0, 0), (Rgb{27, 155, 215}));
  // 4 bits: the master only.
  PackedDib four = PaletteImage(1, 1, 4, {{200, 100, 50}}, {0});
  ASSERT_TRUE(DibApplyCurve(four, t));
  EXPECT_EQ(ColourAt(four, 0, 0), (Rgb{55, 155, 205}));
  // Other depths stay.
  PackedDib deep = DeepGreyImage(1, 1, 16, {500});
  const auto before = BlockBytes(deep);
  EXPECT_TRUE(DibApplyCurve(deep, t));
  EXPECT_EQ(BlockBytes(deep), before);
}

TEST(CurveEditorRules, PressDragDeleteAndReset) {
  CurveData data;
  CurveEditor editor(data);
  // A press within 4 levels of a point's x never adds one, even far from its y.
  editor.Press(3, 200);
  EXPECT_FALSE(editor.Release());
  EXPECT_EQ(data.points[0].size(), 2u);
  // A press between the ends adds a selected point; its drag moves it; release previews.
  editor.Press(100, 150);
  EXPECT_EQ(editor.selected(), 1);
  editor.Drag(120, 170);
  EXPECT_TRUE(editor.Release());
  EXPECT_EQ(data.points[0], (std::vector<CurvePoint>{{0, 0}, {120, 170}, {255, 255}}));
  // Dragged to within 8 levels of a neighbour, the point goes.
  editor.Press(120, 170);
  editor.Drag(250, 170);
  EXPECT_EQ(data.points[0].size(), 2u);
  editor.Release();
  // With two points an end can't come within 8 levels of the other.
  editor.Press(255, 255);
  editor.Drag(5, 100);
  editor.Release();
  EXPECT_EQ(data.points[0].back(), (CurvePoint{255, 255}));
  // A press left of the first point moves the end there.
  data.points[0] = {{20, 30}, {255, 255}};
  editor.Press(5, 40);
  EXPECT_EQ(editor.selected(), -1);
  editor.Release();
  EXPECT_EQ(data.points[0].front(), (CurvePoint{5, 40}));
  // Right-clicking an end of a three-point curve removes it; with two left nothing happens.
  data.points[0] = {{0, 0}, {128, 60}, {255, 255}};
  EXPECT_TRUE(editor.RightClick(0, 2));
  EXPECT_FALSE(editor.RightClick(255, 255));
  EXPECT_EQ(data.points[0].size(), 2u);
  // Reset in point mode: every channel back to the two ends.
  data.points[2] = {{0, 40}, {255, 100}};
  editor.Reset();
  for (const auto& pts : data.points) EXPECT_EQ(pts, (std::vector<CurvePoint>{{0, 0}, {255, 255}}));

  // Freehand: a stroke from (10, 20) to (14, 60) paints columns 10..13 on the way.
  data.mode = 1;
  editor.Press(10, 20);
  editor.Drag(14, 60);
  EXPECT_TRUE(editor.Release());
  EXPECT_EQ(data.freehand[0][10], 20);
  EXPECT_EQ(data.freehand[0][12], 40);
  EXPECT_EQ(data.freehand[0][14], 14);  // the end column is left for the next move
  editor.Reset();
  EXPECT_EQ(data.freehand[0], IdentityTable());
}

class CurveCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    undotest::OpenIntoHistory(histories_, owner_, image_, "test.bmp");
  }
  const undo::UndoHistory& History() { return *histories_.FindUndoList(owner_); }
  int key_ = 0;
  undo::UndoOwner owner_ = reinterpret_cast<undo::UndoOwner>(&key_);
  undo::UndoHistories histories_;
  PackedDib image_ = ColourImage(2, 2, 24, {{200, 100, 50}, {10, 20, 30}, {90, 90, 90}, {250, 240, 230}});
  int edits_ = 0, redraws_ = 0;
  CommandTarget target_{histories_, owner_, image_, {}, [this] { ++edits_; }, {}};
};

TEST_F(CurveCommand, OkRecordsTheCurveAndUndoRestores) {
  const auto original = BlockBytes(image_);
  ToneTables expectTables;
  ASSERT_TRUE(RunCurveCommand(target_, [this] { ++redraws_; }, [&](CurveSession& s) {
    s.data().channel = 1;
    s.data().points[1] = {{0, 0}, {128, 200}, {255, 255}};
    CurveData copy = s.data();
    CurveEditor(copy).BuildTables();
    expectTables = copy.tables;
    return true;
  }));
  PackedDib expected = PackedDib::CopyOf(History().entries()[0].snapshot.data(), History().entries()[0].snapshot.size());
  ASSERT_TRUE(DibApplyCurve(expected, expectTables));
  EXPECT_EQ(BlockBytes(image_), BlockBytes(expected));
  EXPECT_NE(BlockBytes(image_), original);  // red moved up
  ASSERT_EQ(History().entries().size(), 2u);
  EXPECT_EQ(History().entries()[1].name, ui::UiText("ids_pdcurve"));
  EXPECT_EQ(edits_, 1);
  histories_.UndoStep();
  EXPECT_EQ(BlockBytes(image_), original);
}

TEST_F(CurveCommand, ApplyTwiceThenCancelKeepsTheSecondApply) {
  std::vector<std::uint8_t> second;
  EXPECT_TRUE(RunCurveCommand(target_, [this] { ++redraws_; }, [&](CurveSession& s) {
    s.data().points[0] = {{0, 0}, {128, 90}, {255, 255}};
    s.Apply();
    s.data().points[0] = {{0, 40}, {255, 255}};
    s.Apply();
    second = BlockBytes(image_);
    s.data().points[0] = {{0, 255}, {255, 0}};
    CurveEditor(s.data()).BuildTables();
    s.Preview();
    return false;
  }));
  EXPECT_EQ(History().entries().size(), 3u);
  EXPECT_EQ(BlockBytes(image_), second);

  // Cancel without Apply: the opened image, nothing recorded.
  const auto now = BlockBytes(image_);
  EXPECT_FALSE(RunCurveCommand(target_, {}, [](CurveSession& s) {
    s.data().points[0] = {{0, 255}, {255, 0}};
    CurveEditor(s.data()).BuildTables();
    s.Preview();
    return false;
  }));
  EXPECT_EQ(BlockBytes(image_), now);
  EXPECT_EQ(History().entries().size(), 3u);
}

}  // namespace
