// The compare window's arithmetic: cells and bars for two and four images, fitting, zoom
// steps that keep the centre, scroll limits and the part of the image each cell shows.
#include <gtest/gtest.h>

#include "view/compare_geometry.h"

namespace lumavist::view {
namespace {

TEST(CompareLayout, CellsAndBarsForTwoAndFourImages) {
  CompareLayout two(2, {100, 80}, 4);
  two.SetClient(1204, 700);
  EXPECT_EQ(two.Cell(0), (IntRect{0, 0, 600, 700}));
  EXPECT_EQ(two.Cell(1), (IntRect{604, 0, 1204, 700}));
  EXPECT_EQ(two.VerticalBar(), (IntRect{600, 0, 604, 700}));
  EXPECT_FALSE(two.HorizontalBar());
  // A small image sits in the middle of its cell.
  EXPECT_EQ(two.ImageRect(1), (IntRect{854, 310, 954, 390}));

  CompareLayout four(4, {100, 80}, 4);
  four.SetClient(1205, 705);
  EXPECT_EQ(four.Cell(0), (IntRect{0, 0, 600, 350}));
  EXPECT_EQ(four.Cell(1), (IntRect{604, 0, 1205, 350}));
  EXPECT_EQ(four.Cell(2), (IntRect{0, 354, 600, 705}));
  EXPECT_EQ(four.Cell(3), (IntRect{604, 354, 1205, 705}));
  EXPECT_EQ(four.HorizontalBar(), (IntRect{0, 350, 1205, 354}));
}

TEST(CompareLayout, FittingTruncatesAndNeverGoesAbove100WhenAsked) {
  CompareLayout fit(2, {1000, 800}, 4);
  fit.SetClient(1200, 700);
  EXPECT_TRUE(fit.ZoomToFit(CompareFit::BothNotAbove100));
  EXPECT_EQ(fit.Zoom(), (ZoomFraction{59, 100}));  // min(598 / 1000, 700 / 800)
  EXPECT_EQ(fit.ZoomPercent(), 59);
  EXPECT_TRUE(fit.ZoomToFit(CompareFit::Height));
  EXPECT_EQ(fit.Zoom(), (ZoomFraction{87, 100}));

  CompareLayout small(2, {100, 80}, 4);
  small.SetClient(1204, 700);
  EXPECT_FALSE(small.ZoomToFit(CompareFit::BothNotAbove100));
  EXPECT_EQ(small.Zoom(), (ZoomFraction{1, 1}));
  EXPECT_TRUE(small.ZoomToFit(CompareFit::Both));
  EXPECT_EQ(small.Zoom(), (ZoomFraction{600, 100}));
}

TEST(CompareLayout, ZoomStepsStopAtTheEnds) {
  struct Case { ZoomFraction from; bool in; ZoomFraction want; bool moved; };
  const Case cases[] = {
      {{9, 10}, true, {1, 1}, true}, {{16, 1}, true, {16, 1}, false},
      {{1, 20}, false, {1, 20}, false}, {{3, 2}, false, {1, 1}, true},
  };
  for (const Case& c : cases) {
    CompareLayout l(2, {1000, 800}, 4);
    l.SetClient(800, 600);
    l.SetZoom(c.from);
    EXPECT_EQ(l.ZoomStep(c.in), c.moved) << c.from.numerator << "/" << c.from.denominator;
    EXPECT_EQ(l.Zoom(), c.want) << c.from.numerator << "/" << c.from.denominator;
  }
}

TEST(CompareLayout, ZoomKeepsTheCentreAndScrollStaysInside) {
  CompareLayout l(2, {1000, 800}, 4);
  l.SetClient(404, 300);  // cells of 200 x 300
  ASSERT_TRUE(l.ScrollTo(400, 250));
  // Centre of the visible part: (400 + 100, 250 + 150) = image (500, 400).
  ASSERT_TRUE(l.SetZoom({2, 1}));
  EXPECT_EQ(l.ScrollX(), 900);  // 1000 - 100
  EXPECT_EQ(l.ScrollY(), 650);  // 800 - 150
  ASSERT_TRUE(l.SetZoom({1, 2}));
  EXPECT_EQ(l.ScrollX(), 150);  // 250 - 100
  EXPECT_EQ(l.ScrollY(), 50);   // 200 - 150
  // Never below 0 nor past the zoomed size less what is visible.
  EXPECT_TRUE(l.ScrollBy(10000, 10000));
  EXPECT_EQ(l.ScrollX(), 0);
  EXPECT_EQ(l.ScrollY(), 0);
  EXPECT_FALSE(l.ScrollBy(5, 5));
  EXPECT_TRUE(l.ScrollBy(-10000, -10000));
  EXPECT_EQ(l.ScrollX(), 300);  // 500 - 200
  EXPECT_EQ(l.ScrollY(), 100);  // 400 - 300
  // A larger window pulls the position back in.
  l.SetClient(1204, 700);
  EXPECT_EQ(l.ScrollX(), 0);
  EXPECT_EQ(l.ScrollY(), 0);
}

TEST(CompareLayout, SourceRectFollowsZoomAndScroll) {
  CompareLayout l(2, {1000, 800}, 4);
  l.SetClient(404, 300);
  l.ScrollTo(100, 50);
  EXPECT_EQ(l.SourceRect(200, 300), (IntRect{100, 50, 300, 350}));
  l.SetZoom({2, 1});
  l.ScrollTo(400, 100);
  EXPECT_EQ(l.SourceRect(200, 300), (IntRect{200, 50, 300, 200}));
  l.SetZoom({1, 2});
  l.ScrollTo(0, 0);
  // Half size: each cell pixel covers two image pixels.
  EXPECT_EQ(l.SourceRect(200, 300), (IntRect{0, 0, 400, 600}));
  EXPECT_FALSE(l.AllFit());
  l.SetClient(1100, 500);
  EXPECT_TRUE(l.AllFit());
}

// Which bars show is decided on the whole area: a bar appears once the zoomed images do not
// fit, and a horizontal bar's thickness can make the vertical one needed too.
TEST(CompareLayout, ScrollBarsForTwoAndFourImages) {
  struct Case {
    int images, width, height;  // images of 500 x 400 (two) or 500 x 300 (four)
    CompareScrollBars bars;
  };
  const Case cases[] = {
      {2, 1004, 400, {}},
      {2, 1003, 400, {true, true, 500, 492, 400, 385}},
      {2, 1004, 399, {false, true, 0, 0, 400, 399}},
      {2, 1003, 420, {true, false, 500, 499, 0, 0}},
      {4, 1004, 604, {}},
      {4, 1004, 603, {false, true, 0, 0, 300, 299}},
      {4, 1003, 604, {true, true, 500, 492, 300, 292}},
      {4, 1003, 620, {true, false, 500, 499, 0, 0}},
      {4, 900, 500, {true, true, 500, 440, 300, 240}},
  };
  for (const Case& c : cases) {
    CompareLayout layout(c.images, {500, c.images == 2 ? 400 : 300}, 4);
    layout.SetClient(c.width, c.height);
    EXPECT_EQ(layout.ScrollBars(c.width, c.height, 15, 15), c.bars) << c.images << " in " << c.width << "x" << c.height;
  }
}

TEST(CompareLayout, ScrollRequestsStayInsideTheRange) {
  using R = CompareScrollRequest;
  struct Case {
    int position;
    R request;
    int track, expected;
  };
  const Case cases[] = {
      {0, R::LineDown, 0, 5},   {3, R::LineUp, 0, 0},     {950, R::PageDown, 0, 900}, {500, R::PageUp, 0, 450},
      {10, R::Track, 2000, 900}, {10, R::Track, 123, 123}, {400, R::Top, 0, 0},        {0, R::Bottom, 0, 900},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareScrollPosition(c.position, 100, 1000, c.request, c.track), c.expected)
        << static_cast<int>(c.request) << " from " << c.position;
}

TEST(CompareLayout, CommandsAndKeys) {
  EXPECT_EQ(CompareCommandZoom(31177)->zoom, (ZoomFraction{50, 100}));
  EXPECT_EQ(CompareCommandZoom(31185)->fit, CompareFit::Width);
  EXPECT_EQ(CompareCommandZoom(31425)->fit, CompareFit::Both);
  EXPECT_EQ(CompareCommandZoom(30981)->step, 1);
  EXPECT_FALSE(CompareCommandZoom(12345));
  const std::pair<int, int> percents[] = {{'1', 100}, {'2', 50}, {'3', 33}, {'4', 25}, {'5', 20}};
  for (const auto& [key, percent] : percents) EXPECT_EQ(CompareKeyZoom(key)->zoom, (ZoomFraction{percent, 100}));
  EXPECT_EQ(CompareKeyZoom('0')->fit, CompareFit::Both);
  EXPECT_EQ(CompareKeyZoom('-')->step, -1);
  EXPECT_FALSE(CompareKeyZoom('A'));
}

}  // namespace
}  // namespace lumavist::view
