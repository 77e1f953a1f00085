// The live inset's stored settings, its rectangle at each corner, and its drag.
#include <gtest/gtest.h>

#include "compose/live_inset.h"

namespace lumavist::compose {
namespace {

TEST(LiveInsetSettings, StoredSizeAndCornerRead) {
  struct Case {
    std::int32_t stored, percent, corner;
  };
  // One stored number is read by two separate functions. As a size, 0 is 40 percent and the tested
  // values lose 5 percent a step, so 6 gives 40 - 6 x 5 = 10. Outside the range, 7, 9 and -1 fall
  // back to 25 percent and corner 4. As a corner, 0 reads as 1.
  for (const Case& c : {Case{0, 40, 1}, Case{1, 35, 1}, Case{3, 25, 3}, Case{4, 20, 4}, Case{6, 10, 4},
                        Case{7, 25, 4}, Case{9, 25, 4}, Case{-1, 25, 4}}) {
    EXPECT_EQ(InsetSizePercent(c.stored), c.percent) << c.stored;
    EXPECT_EQ(InsetCornerFromStored(c.stored), c.corner) << c.stored;
  }
  EXPECT_EQ(InsetCornerFromStored(2), 2);
}

TEST(LiveInsetGeometry, EachCornerOfTheClientArea) {
  struct Case {
    InsetRect client;
    std::int32_t corner, percent, width, height;
    InsetRect expected;
  };
  const InsetRect c{0, 0, 800, 600};
  // Width is the percentage of the client width, and height follows the picture's aspect: 25
  // percent of 800 is 200, and 200 x 480 / 640 is 150. The bottom corners therefore start at 600 -
  // 150 = 450. A corner outside 1 to 4 or a zero picture width gives an empty rectangle.
  for (const Case& k : {
           Case{c, 1, 25, 640, 480, {0, 450, 200, 600}},
           Case{c, 2, 25, 640, 480, {600, 450, 800, 600}},
           Case{c, 3, 25, 640, 480, {0, 0, 200, 150}},
           Case{c, 4, 25, 640, 480, {600, 0, 800, 150}},
           Case{c, 3, 10, 640, 480, {0, 0, 80, 60}},
           // The height is rounded: 85 x 2 / 3 = 56.7.
           Case{{0, 0, 340, 300}, 3, 25, 3, 2, {0, 0, 85, 57}},
           // A client area that does not start at 0: the left corners reach from its edge.
           Case{{10, 5, 810, 605}, 1, 25, 640, 480, {10, 455, 210, 605}},
           Case{{10, 5, 810, 605}, 3, 25, 640, 480, {10, 5, 210, 155}},
           Case{c, 0, 25, 640, 480, {}},
           Case{c, 5, 25, 640, 480, {}},
           Case{c, 1, 25, 0, 480, {}},
       })
    EXPECT_EQ(InsetRectAt(k.corner, k.client, k.percent, k.width, k.height), k.expected) << k.corner;
}

TEST(LiveInsetGeometry, TheFirstCornerHoldingThePointWins) {
  const InsetRect c{0, 0, 800, 600};
  EXPECT_EQ(InsetCornerAt(10, 590, c, 25, 640, 480), 1);
  EXPECT_EQ(InsetCornerAt(799, 599, c, 25, 640, 480), 2);
  EXPECT_EQ(InsetCornerAt(0, 0, c, 25, 640, 480), 3);
  EXPECT_EQ(InsetCornerAt(700, 149, c, 25, 640, 480), 4);
  // Corner 4 covers rows 0 to 149, as the bottom edge is exclusive; 0 means that no corner holds
  // the point.
  EXPECT_EQ(InsetCornerAt(700, 150, c, 25, 640, 480), 0);
  EXPECT_EQ(InsetCornerAt(400, 300, c, 25, 640, 480), 0);
  // A window as low as the inset: the bottom and top corners coincide; 1 comes before 3.
  EXPECT_EQ(InsetCornerAt(10, 10, {0, 0, 100, 30}, 40, 4, 3), 1);
  // The inset is 40 x 30 here, so corners 2 and 4 both cover x from 60 to 99, and the lower number
  // wins.
  EXPECT_EQ(InsetCornerAt(90, 10, {0, 0, 100, 30}, 40, 4, 3), 2);
}

TEST(LiveInsetDrag, MovesToTheCornerWhereTheButtonGoesUp) {
  // Stored corner 0 reads as 1 and size 3 as 25 percent, so the inset starts at {0, 450, 200,
  // 600}.
  LiveInset inset(0, 3);
  inset.SetGeometry({0, 0, 800, 600}, 640, 480);
  ASSERT_EQ(inset.Corner(), 1);
  EXPECT_FALSE(inset.Press(400, 300)) << "not on the inset";
  EXPECT_FALSE(inset.Dragging());
  ASSERT_TRUE(inset.Press(50, 500));
  EXPECT_EQ(inset.DragTarget(), 1);
  // Move reports a change of target, not of pointer position: both points lie in corner 1.
  EXPECT_FALSE(inset.Move(60, 520)) << "the same corner";
  EXPECT_TRUE(inset.Move(700, 500));
  EXPECT_EQ(inset.DragTarget(), 2);
  EXPECT_TRUE(inset.Move(400, 300)) << "over no corner the target is the inset's own";
  EXPECT_EQ(inset.DragTarget(), 1);
  EXPECT_TRUE(inset.Move(700, 100));
  EXPECT_EQ(inset.Corner(), 1) << "the inset moves only when the button goes up";
  EXPECT_TRUE(inset.Release());
  EXPECT_EQ(inset.Corner(), 4);
  // The target is 0 whenever no drag is running.
  EXPECT_EQ(inset.DragTarget(), 0);
  EXPECT_FALSE(inset.Dragging());
  EXPECT_EQ(inset.Rect(), (InsetRect{600, 0, 800, 150}));
  EXPECT_FALSE(inset.Release()) << "no drag";
}

TEST(LiveInsetDrag, AKeyCancelsTheDrag) {
  LiveInset inset(4, 6);
  inset.SetGeometry({0, 0, 800, 600}, 640, 480);
  ASSERT_EQ(inset.Rect(), (InsetRect{720, 0, 800, 60}));
  ASSERT_TRUE(inset.Press(750, 30));
  // At 10 percent the corners are 80 x 60, so (10, 10) is in corner 3.
  EXPECT_TRUE(inset.Move(10, 10));
  EXPECT_EQ(inset.DragTarget(), 3);
  EXPECT_TRUE(inset.Cancel());
  EXPECT_EQ(inset.Corner(), 4);
  EXPECT_FALSE(inset.Dragging());
  EXPECT_FALSE(inset.Cancel());
  // A new size from the preferences takes effect at once.
  inset.SetStoredSize(0);
  // Size 0 is 40 percent: 320 x 240, from 800 - 320 = 480, still at corner 4 after the cancelled
  // drag.
  EXPECT_EQ(inset.Rect(), (InsetRect{480, 0, 800, 240}));
}

}  // namespace
}  // namespace lumavist::compose
