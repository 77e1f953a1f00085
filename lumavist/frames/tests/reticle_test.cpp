// The reticle's strokes, the Center position and the rule of its commands.
#include <gtest/gtest.h>

#include "frames/reticle.h"

namespace lumavist::frames {
namespace {

using Line = std::array<std::int32_t, 4>;
using Circle = std::array<std::int32_t, 3>;

// A 400 x 300 picture at (10, 20) shown at 1/2: centre (100, 60) is at (60, 50).
constexpr std::int32_t kLeft = 10, kTop = 20, kRight = 410, kBottom = 320;

TEST(Reticle, CrosshairsAreTwoDoubleDiagonalsFromTopToBottom) {
  const ReticleStrokes s = ReticleStrokesFor(ReticleKind::Crosshairs, {100, 60}, 1, 2, kLeft, kTop, kRight, kBottom, 96, 96);
  ASSERT_EQ(s.lines.size(), 4u);
  EXPECT_TRUE(s.circles.empty());
  // x - y = 10 -/+ 3 and x + y = 110 -/+ 3.
  EXPECT_EQ(s.lines[0], (Line{7 + 20, 20, 7 + 320, 320}));
  EXPECT_EQ(s.lines[1], (Line{13 + 20, 20, 13 + 320, 320}));
  EXPECT_EQ(s.lines[2], (Line{107 - 20, 20, 107 - 320, 320}));
  EXPECT_EQ(s.lines[3], (Line{113 - 20, 20, 113 - 320, 320}));
  for (const Line& l : s.lines) EXPECT_EQ(std::abs(l[2] - l[0]), l[3] - l[1]);  // 45 degrees
}

TEST(Reticle, CirclesWithAndWithoutTheHole) {
  const ReticleStrokes c = ReticleStrokesFor(ReticleKind::Circle, {100, 60}, 1, 2, kLeft, kTop, kRight, kBottom, 96, 96);
  EXPECT_EQ(c.lines, (std::vector<Line>{{60 - 100, 50, 60 + 100, 50}, {60, 50 - 75, 60, 50 + 75}}));
  EXPECT_EQ(c.circles, (std::vector<Circle>{{60, 50, 300 / 16}, {60, 50, 300 / 12}}));
  // At 144 DPI the gap is MulDiv(3, 144, 96) = 4.5 rounded away from zero: 5.
  const ReticleStrokes h =
      ReticleStrokesFor(ReticleKind::CircleHole, {100, 60}, 1, 2, kLeft, kTop, kRight, kBottom, 144, 120);
  EXPECT_EQ(h.lines, (std::vector<Line>{{-40, 50, 55, 50}, {65, 50, 160, 50}, {60, -25, 60, 46}, {60, 54, 60, 125}}));
  EXPECT_EQ(h.circles, c.circles);
}

TEST(Reticle, NothingWithoutAKindOrACentre) {
  EXPECT_TRUE(ReticleStrokesFor(ReticleKind::None, {1, 1}, 1, 1, 0, 0, 10, 10, 96, 96).lines.empty());
  EXPECT_TRUE(ReticleStrokesFor(ReticleKind::Circle, {-1, 5}, 1, 1, 0, 0, 10, 10, 96, 96).lines.empty());
  EXPECT_TRUE(ReticleStrokesFor(ReticleKind::Circle, {5, -1}, 1, 1, 0, 0, 10, 10, 96, 96).circles.empty());
}

TEST(Reticle, CenterIsTheWindowMiddleInPicturePixels) {
  // Client 801 x 600 (middle 400, 300), scrolled by (50, 0), picture at (0, 20), zoom 2/1.
  EXPECT_EQ(CentreOfWindow(801, 600, 50, 0, 0, 20, 2, 1), (ReticleCentre{225, 140}));
  // At 1/3 the zoomed position is scaled back up, rounded half away from zero.
  EXPECT_EQ(CentreOfWindow(100, 100, 0, 0, 10, 10, 1, 3), (ReticleCentre{120, 120}));
}

TEST(Reticle, CommandsSwitchKindsKeepTheCentreAndTheSameCommandTurnsItOff) {
  ReticleState s;
  const ReticleCentre middle{320, 240};
  // The first reticle on a new view centres it.
  EXPECT_FALSE(ApplyReticleCommand(s, ReticleKind::Crosshairs, 640, 480, middle));
  EXPECT_EQ(s.kind, ReticleKind::Crosshairs);
  EXPECT_EQ(s.mode, ReticleKind::Crosshairs);
  EXPECT_EQ(s.centre, middle);
  // Another kind keeps a centre inside the picture.
  s.centre = {10, 400};
  EXPECT_FALSE(ApplyReticleCommand(s, ReticleKind::Circle, 640, 480, middle));
  EXPECT_EQ(s.centre, (ReticleCentre{10, 400}));
  // A smaller picture (a region of interest) moves a centre left outside it to the middle.
  EXPECT_FALSE(ApplyReticleCommand(s, ReticleKind::CircleHole, 320, 240, {160, 120}));
  EXPECT_EQ(s.centre, (ReticleCentre{160, 120}));
  // The same command twice: off, and the mouse goes back to Track.
  EXPECT_TRUE(ApplyReticleCommand(s, ReticleKind::CircleHole, 320, 240, {160, 120}));
  EXPECT_EQ(s.kind, ReticleKind::None);
  EXPECT_EQ(s.mode, ReticleKind::None);
  EXPECT_EQ(s.centre, (ReticleCentre{160, 120}));  // kept for the next reticle
}

// After a size change the kept centre stands in for one unset or beyond the picture, and
// is unset itself when beyond it.
TEST(Reticle, KeptCentreReplacesOneThatIsUnsetOrBeyondThePicture) {
  struct Case {
    ReticleCentre current, kept, want;
  };
  const Case cases[] = {
      {{10, 20}, {30, 40}, {10, 20}},   // a centre in the picture stays
      {{64, 48}, {30, 40}, {64, 48}},   // on the edge is not beyond it
      {{-1, -1}, {30, 40}, {30, 40}},
      {{10, -1}, {30, 40}, {30, 40}},
      {{65, 20}, {30, 40}, {30, 40}},   // beyond the width
      {{10, 49}, {30, 40}, {30, 40}},   // beyond the height
      {{-1, -1}, {65, 40}, {-1, -1}},   // the kept one beyond too: unset
      {{-1, -1}, {30, 49}, {-1, -1}},
      {{-1, -1}, {-1, -1}, {-1, -1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeptReticleCentre(c.current, 64, 48, c.kept), c.want)
        << c.current.x << "," << c.current.y << " kept " << c.kept.x << "," << c.kept.y;
}

}  // namespace
}  // namespace lumavist::frames
