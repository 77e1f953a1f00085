// The live stitching window's geometry: where the live frame is drawn, the follow scroll in
// both modes, the dead band, and the state colours.
#include "mainframe/live_stitch.h"

#include <gtest/gtest.h>

namespace lumavist::mainframe {
namespace {

TEST(LiveStitchLogic, TheLiveFrameRectCountsRowsFromTheCanvasBottom) {
  // A 640 x 480 frame at (1280, 960) on the first 2560 x 1920 canvas: top-down row 480.
  EXPECT_EQ(LiveFrameRect({1280, 960}, 1920, {640, 480}, {1, 1}), (view::IntRect{1280, 480, 1920, 960}));
  // Zoomed to a third: each coordinate by MulDiv (rounded).
  EXPECT_EQ(LiveFrameRect({1280, 960}, 1920, {640, 480}, {1, 3}), (view::IntRect{427, 160, 640, 320}));
  EXPECT_EQ(LiveFrameRect({0, 0}, 1000, {100, 50}, {2, 1}), (view::IntRect{0, 1900, 200, 2000}));
}

TEST(LiveStitchLogic, FollowAxis) {
  struct Row {
    const char* what;
    int client, canvas, start, extent, scroll;
    bool aggressive;
    int expected;
  };
  const Row rows[] = {
      {"the whole canvas fits: no scroll", 1000, 900, 300, 100, 50, true, 0},
      {"a frame wider than the client: the scroll stays", 300, 2000, 500, 400, 120, true, 120},
      {"aggressive: the frame centred", 600, 2000, 900, 200, 0, true, 700},
      {"aggressive: centred even when visible", 600, 2000, 900, 200, 650, true, 700},
      {"passive: a visible frame does not scroll", 600, 2000, 900, 200, 650, false, 650},
      {"passive: a frame partly out is centred", 600, 2000, 900, 200, 950, false, 700},
      {"passive: a frame out on the left is centred", 600, 2000, 100, 200, 500, false, 0},
      {"centring stops at the canvas start", 600, 2000, 50, 200, 300, true, 0},
      {"centring stops at the canvas end", 600, 2000, 1780, 200, 0, true, 1400},
  };
  for (const Row& r : rows)
    EXPECT_EQ(FollowAxis(r.client, r.canvas, r.start, r.extent, r.scroll, r.aggressive), r.expected) << r.what;
}

TEST(LiveStitchLogic, DeadBandAndStateColours) {
  EXPECT_FALSE(BeyondDeadBand({116, 84}, {100, 100}, true));  // 16 on each axis is within
  EXPECT_TRUE(BeyondDeadBand({117, 100}, {100, 100}, true));
  EXPECT_TRUE(BeyondDeadBand({100, 83}, {100, 100}, true));
  EXPECT_TRUE(BeyondDeadBand({101, 100}, {100, 100}, false));
  EXPECT_FALSE(BeyondDeadBand({100, 100}, {100, 100}, false));
  EXPECT_EQ(StitchStateColour(1), 0x00FF00);  // green
  EXPECT_EQ(StitchStateColour(2), 0x00FFFF);  // yellow
  EXPECT_EQ(StitchStateColour(3), 0x0000FF);  // red
  EXPECT_EQ(StitchStateColour(4), 0x00FFFF);
  EXPECT_EQ(StitchStateColour(0), -1);
  EXPECT_EQ(StitchStateColour(5), -1);
}

}  // namespace
}  // namespace lumavist::mainframe
