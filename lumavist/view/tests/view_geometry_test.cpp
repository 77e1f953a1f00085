#include "view/view_geometry.h"

#include <gtest/gtest.h>

namespace lumavist::view {
namespace {

TEST(ImageRectTest, CentredWhenSmallerAtCornerOtherwise) {
  EXPECT_EQ(ImageRect({400, 300}, {100, 80}), (IntRect{150, 110, 250, 190}));
  EXPECT_EQ(ImageRect({400, 300}, {800, 80}), (IntRect{0, 110, 800, 190}));
  EXPECT_EQ(ImageRect({400, 300}, {0, 0}), IntRect{});
}

TEST(Coordinates, ClientToImageAndRoi) {
  const IntRect r{150, 110, 350, 270};
  EXPECT_EQ(ClientToImage({250, 190}, {0, 0}, r, {2, 1}), (IntPoint{50, 40}));
  EXPECT_EQ(ClientToImage({10, 10}, {290, 100}, {0, 0, 800, 600}, {1, 2}), (IntPoint{600, 220}));
  EXPECT_EQ(RoiClientRect({10.2f, 20.6f, 30, 40}, r, {2, 1}), (IntRect{170, 152, 210, 190}));
}

TEST(HandleHits, OrderAndRefusals) {
  const IntRect image{0, 0, 400, 300};
  const IntRect roi{100, 100, 104, 200};  // 4 pixels wide: corner squares overlap
  EXPECT_EQ(HitTestRectHandles({100, 100}, roi, image, 5, false), 1);
  EXPECT_EQ(HitTestRectHandles({104, 100}, roi, image, 5, false), 1);  // corner 1 wins over 2 and 3
  const IntRect wide{100, 100, 200, 200};
  struct Case {
    IntPoint p;
    RectHandle h;
  } cases[] = {{{150, 100}, 2}, {{200, 100}, 3}, {{200, 150}, 4}, {{200, 200}, 5}, {{150, 200}, 6},
               {{100, 200}, 7}, {{100, 150}, 8}, {{150, 150}, 0}, {{103, 130}, -1}, {{300, 250}, -1}};
  for (const Case& c : cases) EXPECT_EQ(HitTestRectHandles(c.p, wide, image, 5, false), c.h) << c.p.x << "," << c.p.y;
  EXPECT_EQ(HitTestRectHandles({150, 150}, wide, image, 5, true), -1);
  EXPECT_EQ(HitTestRectHandles({150, 150}, {0, 0, 400, 300}, image, 5, false), -1);
}

TEST(RectEdits, MoveClampsToThePicture) {
  FloatRect r{10, 10, 110, 60};
  EXPECT_TRUE(MoveRectInImage(-50, 500, r, {400, 300}));
  EXPECT_EQ(r, (FloatRect{0, 250, 100, 300}));
  EXPECT_FALSE(MoveRectInImage(-5, 5, r, {400, 300}));
  EXPECT_FALSE(MoveRectInImage(1, 1, r, {0, 300}));
  // Wider than a picture that shrank under it: no sideways move fits, the vertical one does.
  r = {-10, 0, 120, 50};
  EXPECT_TRUE(MoveRectInImage(5, 10, r, {100, 300}));
  EXPECT_EQ(r, (FloatRect{-10, 10, 120, 60}));
  EXPECT_FALSE(MoveRectInImage(5, 0, r, {100, 300}));
}

TEST(RectEdits, ResizeKeepsMinimumSize) {
  FloatRect r{100, 100, 200, 200};
  EXPECT_TRUE(ResizeRectMin(90, 0, 8, r, 48, {400, 300}));  // left pulled back to right - 48
  EXPECT_EQ(r, (FloatRect{152, 100, 200, 200}));
  r = {100, 100, 200, 200};
  EXPECT_TRUE(ResizeRectMin(-500, -90, 6, r, 32, {400, 300}));  // bottom pushed to top + 32
  EXPECT_EQ(r, (FloatRect{100, 100, 200, 132}));
  r = {100, 100, 200, 200};
  EXPECT_TRUE(ResizeRectMin(500, 500, 5, r, 32, {400, 300}));  // clamped to the picture
  EXPECT_EQ(r, (FloatRect{100, 100, 400, 300}));
}

TEST(RectEdits, ResizeByHandleSwapsEdgesAndHandle) {
  FloatRect r{10, 0, 110, 50};
  RectHandle h = 8;
  EXPECT_TRUE(ResizeRectByHandle(150, 0, h, r, {400, 300}));
  EXPECT_EQ(r, (FloatRect{110, 0, 160, 50}));
  EXPECT_EQ(h, 4);
  struct Case {
    RectHandle in;
    float dx, dy;
    RectHandle out;
  } cases[] = {{1, 200, 0, 3}, {1, 0, 200, 7}, {1, 200, 200, 5}, {3, -200, 200, 7},
               {5, -200, 0, 7}, {2, 0, 200, 6}, {6, 0, -200, 2}, {4, -200, 0, 8}};
  for (const Case& c : cases) {
    FloatRect q{100, 100, 150, 150};
    RectHandle handle = c.in;
    ResizeRectByHandle(c.dx, c.dy, handle, q, {400, 300});
    EXPECT_EQ(handle, c.out) << c.in;
    EXPECT_LE(q.left, q.right);
    EXPECT_LE(q.top, q.bottom);
  }
}

TEST(RectEdits, CalibrationLineStaysInside) {
  CalibrationLine l{10, 10, 50, 20};
  MoveCalibrationLine(0, -20, 5, l, {100, 80});
  EXPECT_EQ(l, (CalibrationLine{0, 15, 50, 20}));
  MoveCalibrationLine(2, 100, 100, l, {100, 80});
  EXPECT_EQ(l, (CalibrationLine{50, 75, 100, 80}));
  EXPECT_FALSE(MoveCalibrationLine(1, 1, 1, l, {0, 0}));
}

// A new calibration line runs through the middle of what is visible of the picture, from a
// tenth to nine tenths of the visible width, in picture pixels.
TEST(RectEdits, InitialCalibrationLineAcrossTheVisiblePart) {
  struct Case {
    const char* what;
    IntRect image;
    IntPoint scroll;
    PixelSize client;
    ZoomFraction z;
    CalibrationLine line;
  } cases[] = {
      // 200 x 100 centred in 400 x 300 at 1/1: the whole picture, its middle row.
      {"whole, centred", {100, 100, 300, 200}, {0, 0}, {400, 300}, {1, 1}, {20, 50, 180, 50}},
      // The same picture at 2/1 (400 x 200 shown) in 300 x 150, scrolled to (40, 30):
      // x from (30 + 40) / 2 to (270 + 40) / 2, y (30 + 75) / 2.
      {"scrolled, 2/1", {0, 0, 400, 200}, {40, 30}, {300, 150}, {2, 1}, {35, 52.5, 155, 52.5}},
      // At 1/2 a 400 x 200 picture shows 200 x 100 centred in 400 x 300.
      {"shrunk", {100, 100, 300, 200}, {0, 0}, {400, 300}, {1, 2}, {40, 100, 360, 100}},
      {"no zoom", {0, 0, 10, 10}, {0, 0}, {10, 10}, {0, 1}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InitialCalibrationLine(c.image, c.scroll, c.client, c.z), c.line) << c.what;
}

TEST(RectEdits, PerpendicularEndMarksClipToThePicture) {
  const IntRect clip{10, 20, 110, 80};  // right and bottom exclusive
  using Line = std::optional<std::array<std::int32_t, 4>>;
  const struct {
    std::int32_t x, y, dx, dy;
    Line expected;
  } kCases[] = {
      {50, 40, 30, 0, Line({50, 20, 50, 79})},    // horizontal line: a vertical mark
      {50, 40, 0, -5, Line({10, 40, 109, 40})},   // vertical line: a horizontal mark
      {50, 40, 10, 10, Line({70, 20, 11, 79})},   // 45 degrees: slope -1 through the end
      {5, 40, 30, 0, std::nullopt},               // left of the picture
      {50, 40, 0, 0, std::nullopt},               // no direction
      {200, 200, 1, 1, std::nullopt},             // the mark misses the picture
  };
  for (const auto& c : kCases) {
    const Line got = PerpendicularInRect(c.x, c.y, c.dx, c.dy, clip);
    EXPECT_EQ(got, c.expected) << c.x << "," << c.y << " " << c.dx << "," << c.dy;
    if (got) {
      // Both ends inside the picture, and the mark is perpendicular to the direction.
      EXPECT_TRUE(clip.Contains((*got)[0], (*got)[1]));
      EXPECT_TRUE(clip.Contains((*got)[2], (*got)[3]));
      EXPECT_EQ(((*got)[2] - (*got)[0]) * c.dx + ((*got)[3] - (*got)[1]) * c.dy, 0);
    }
  }
}

TEST(DrawRectsTest, AlignmentKeepsMarginsOfWholePeriods) {
  EXPECT_EQ(AlignSourceStart(3, 4), 0);
  EXPECT_EQ(AlignSourceStart(1000, 1), 998);   // r 0: two periods back
  EXPECT_EQ(AlignSourceStart(1000, 300), 600);  // r 100, r + p >= 128
  EXPECT_EQ(AlignSourceStart(1000, 200), 800);  // r 0 + p >= 128
  EXPECT_EQ(AlignSourceStart(1150, 200), 1000);  // r 150 >= 128
  EXPECT_EQ(AlignSourceEnd(1000, 1, 5000), 1003);  // 1 and 2 are below 128: three periods
  EXPECT_EQ(AlignSourceEnd(1000, 200, 5000), 1200);
  EXPECT_EQ(AlignSourceEnd(1090, 200, 5000), 1400);  // 110 below 128: one more period
  EXPECT_EQ(AlignSourceEnd(1000, 3, 1001), 1001);
}

TEST(DrawRectsTest, WholePictureOrVisiblePart) {
  // A picture that fits the client is drawn whole.
  EXPECT_EQ(ComputeDrawRects({100, 80}, {0, 0, 200, 160}, {400, 300}, {0, 0}, {2, 1}),
            (DrawRects{{0, 0, 200, 160}, {0, 0, 100, 80}}));
  // Fitting one direction only: that one whole, the other its visible part (2/1, p 2):
  // rows 15..65 widen to 10..70, turned bottom-up.
  EXPECT_EQ(ComputeDrawRects({100, 80}, {0, 0, 200, 160}, {400, 100}, {0, 30}, {2, 1}),
            (DrawRects{{0, 20, 200, 140}, {0, 10, 100, 70}}));
  // A 20,000 x 60 strip at 16/1 in a 1000 x 1000 client: a window's width, not 320,000 pixels.
  EXPECT_EQ(ComputeDrawRects({20000, 60}, {0, 0, 320000, 960}, {1000, 1000}, {0, 0}, {16, 1}),
            (DrawRects{{0, 0, 1536, 960}, {0, 0, 96, 60}}));
  EXPECT_EQ(ComputeDrawRects({60, 20000}, {0, 0, 960, 320000}, {1000, 1000}, {0, 0}, {16, 1}),
            (DrawRects{{0, 0, 960, 1536}, {0, 20000 - 96, 60, 20000}}));
  // 1/1: the source is the destination, turned to bottom-up rows.
  EXPECT_EQ(ComputeDrawRects({1000, 800}, {0, 0, 1000, 800}, {300, 200}, {100, 700}, {1, 1}),
            (DrawRects{{100, 600, 400, 800}, {100, 0, 400, 200}}));
  // 2/1 (p 2): source edges aligned, destination recomputed from them.
  const DrawRects r = ComputeDrawRects({1000, 800}, {0, 0, 2000, 1600}, {300, 200}, {1000, 600}, {2, 1});
  EXPECT_EQ(r.source.left, 496);  // 500: r 0, 0 + 2 < 128: two periods back
  EXPECT_EQ(r.destination.left, 992);
  EXPECT_EQ(r.source.right, 656);  // 650: 2 and 4 below 128, so three periods on
  EXPECT_EQ(r.destination.right, 1312);
  EXPECT_EQ(r.source.top, 800 - 406);  // bottom 400 + 6, rows turned bottom-up
  EXPECT_EQ(r.source.bottom, 800 - 296);
}

}  // namespace
}  // namespace lumavist::view

namespace lumavist::view {
namespace {

// Scroll-bar steps: half the visible page and a twentieth of it, from 20 pixels on.
TEST(ScrollSteps, HalfPageAndTwentiethFromTwentyPixels) {
  const struct {
    std::int32_t visible;
    std::int32_t page;
    std::int32_t line;
  } kRows[] = {{19, 0, 0}, {20, 10, 1}, {39, 19, 1}, {400, 200, 20}, {1001, 500, 50}};
  for (const auto& r : kRows) {
    EXPECT_EQ(ScrollStep(r.visible, true), r.page) << r.visible;
    EXPECT_EQ(ScrollStep(r.visible, false), r.line) << r.visible;
  }
}


TEST(ViewGeometryTest, FillRectExceptLeavesTheInnerRectangleOut) {
  using R = IntRect;
  const R outer{0, 0, 100, 60};
  struct Case {
    const char* name;
    R inner;
    std::vector<R> pieces;
  } cases[] = {
      {"centre: four bands", {10, 20, 90, 40}, {{0, 0, 100, 20}, {0, 40, 100, 60}, {0, 20, 10, 40}, {90, 20, 100, 40}}},
      {"top-left corner: two", {0, 0, 30, 10}, {{0, 10, 100, 60}, {30, 0, 100, 10}}},
      {"the whole: nothing", {0, 0, 100, 60}, {}},
      {"sticking out: all of it", {50, 50, 120, 70}, {{0, 0, 100, 60}}},
      {"empty inner: all of it", {40, 40, 40, 50}, {{0, 0, 100, 60}}},
  };
  for (const Case& c : cases) EXPECT_EQ(FillRectExcept(outer, c.inner), c.pieces) << c.name;
  EXPECT_TRUE(FillRectExcept({5, 5, 5, 9}, {}).empty());
}

TEST(ViewGeometryTest, BackgroundBandsSpareThePictureAndTheLiveArea) {
  using R = IntRect;
  const R client{0, 0, 200, 100};
  // A centred picture: left, top, right and bottom bands around it, never its own area.
  const std::vector<R> around = BackgroundBands(client, {50, 20, 150, 80}, {});
  EXPECT_EQ(around, (std::vector<R>{{0, 0, 50, 100}, {0, 0, 200, 20}, {150, 0, 200, 100}, {0, 80, 200, 100}}));
  for (const R& band : around)
    for (std::int32_t y = 20; y < 80; y += 10)
      for (std::int32_t x = 50; x < 150; x += 10) EXPECT_FALSE(band.Contains(x, y)) << x << "," << y;
  // No picture: the client without the engine's live rectangle in the top-left corner.
  EXPECT_EQ(BackgroundBands(client, {}, {0, 0, 40, 30}), (std::vector<R>{{0, 30, 200, 100}, {40, 0, 200, 30}}));
  // A picture filling the client leaves nothing to fill.
  EXPECT_TRUE(BackgroundBands(client, {-10, -10, 210, 110}, {}).empty());
}

}  // namespace
}  // namespace lumavist::view
