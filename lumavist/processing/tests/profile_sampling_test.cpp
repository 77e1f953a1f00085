// Line-profile points and samples on small images.
#include <gtest/gtest.h>

#include "kernel_fixtures.h"
#include "processing/profile_sampling.h"

namespace {

using namespace kerneltest;
using namespace lumavist::processing;
using P = ProfilePoint;

// One point comes out per step along the longer axis. From (0, 0) to (4, 2), y at x = 1 is 0.5 and
// becomes 1, at x = 3 it is 1.5 and becomes 2; the negative case mirrors this. A segment of no
// length gives no points.
TEST(ProfilePoints, SegmentsLeaveOutTheirLastPointAndRepeatNothing) {
  const struct {
    P from, to;
    std::vector<P> points;
  } cases[] = {
      {{0, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}}},
      {{2, 5}, {2, 2}, {{2, 5}, {2, 4}, {2, 3}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {{0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},  // minor axis rounded half away from zero
      {{0, 0}, {-4, -2}, {{0, 0}, {-1, -1}, {-2, -1}, {-3, -2}}},
      {{5, 5}, {5, 5}, {}},
  };
  for (const auto& c : cases) {
    std::vector<P> got;
    LinePoints(c.from, c.to, got);
    EXPECT_EQ(got, c.points) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
  }
  std::vector<P> points{{1, 1}};
  // (1, 1) is already in the list, so this call adds nothing; the next point differs and is
  // appended.
  CollectLinePoint(1, 1, points);
  CollectLinePoint(2, 1, points);
  EXPECT_EQ(points, (std::vector<P>{{1, 1}, {2, 1}}));
}

// The closing side from (2, 2) back to (0, 0) adds (2, 2) and (1, 1) but not (0, 0), which already
// starts the list.
TEST(ProfilePoints, ShapesOpenAndClosed) {
  // A closed triangle: all three sides in order, each corner once.
  EXPECT_EQ(ShapeProfilePoints(6, {{0, 0}, {2, 0}, {2, 2}}),
            (std::vector<P>{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 1}}));
  // The same points as an open polyline stop before the last point.
  EXPECT_EQ(ShapeProfilePoints(16, {{0, 0}, {2, 0}, {2, 2}}), (std::vector<P>{{0, 0}, {1, 0}, {2, 0}, {2, 1}}));
  // Code 2 takes just the first two points; (9, 9) has no effect.
  EXPECT_EQ(ShapeProfilePoints(2, {{0, 0}, {2, 0}, {9, 9}}), (std::vector<P>{{0, 0}, {1, 0}}));
  EXPECT_TRUE(ShapeProfilePoints(3, {{0, 0}, {2, 0}}).empty());  // not a profile shape
  for (int code : {2, 6, 16, 17, 19, 26}) EXPECT_TRUE(IsProfileShape(code)) << code;
  for (int code : {0, 1, 3, 5, 7, 18, 25, 27}) EXPECT_FALSE(IsProfileShape(code)) << code;
}

TEST(ProfileSamples, ColoursAndMaximaByDepth) {
  // A point outside is skipped, not clamped or filled, so four points give three samples.
  const std::vector<P> across{{0, 0}, {1, 0}, {9, 9}, {1, 1}};  // (9, 9) lies outside
  std::vector<ProfileSample> samples;
  // The return value is the top level of the depth, not the brightest sample: 255 here, though the
  // samples reach only 200.
  EXPECT_EQ(SampleStillProfile(ColourImage(2, 2, 24, {{200, 100, 50}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), across,
                               samples),
            255);
  EXPECT_EQ(samples, (std::vector<ProfileSample>{{200, 100, 50}, {1, 2, 3}, {7, 8, 9}}));
  // Samples are palette colours, not indices: pixel (1, 1) has index 0 and repeats the first
  // colour.
  EXPECT_EQ(SampleStillProfile(PaletteImage(2, 2, 4, {{10, 20, 30}, {40, 50, 60}}, {0, 1, 1, 0}), across, samples),
            255);
  EXPECT_EQ(samples, (std::vector<ProfileSample>{{10, 20, 30}, {40, 50, 60}, {10, 20, 30}}));
  EXPECT_EQ(SampleStillProfile(DeepColourImage(2, 2, 48, {{{65535, 1, 2}}, {{3, 4, 5}}, {{6, 7, 8}}, {{9, 10, 11}}}),
                               across, samples),
            65535);
  EXPECT_EQ(samples.front(), (ProfileSample{65535, 1, 2}));
  // Ten bits a channel give 1023, however dark the pixels are.
  EXPECT_EQ(SampleStillProfile(DeepColourImage(2, 2, 30, std::vector<std::array<std::uint16_t, 3>>(4, {1, 2, 3})),
                               across, samples),
            1023);
  // Deep grey, unlike deep colour, is brought down to 8 bits: 4095 becomes 255 and 16 becomes 1.
  EXPECT_EQ(SampleStillProfile(DeepGreyImage(2, 2, 12, {4095, 16, 0, 0}), across, samples), 255);
  EXPECT_EQ(samples[0], (ProfileSample{255, 255, 255}));
  EXPECT_EQ(samples[1], (ProfileSample{1, 1, 1}));
}

TEST(ProfileSamples, TooFewPointsOrNoneInsideGiveZero) {
  // The vector starts with an old sample, so the checks for empty show that a failed call clears
  // it.
  std::vector<ProfileSample> samples{{1, 1, 1}};
  const PackedDib image = GreyImage(2, 2, {1, 2, 3, 4});
  // The single point lies inside the image, but a profile needs at least two.
  EXPECT_EQ(SampleStillProfile(image, {{0, 0}}, samples), 0);
  EXPECT_TRUE(samples.empty());
  EXPECT_EQ(SampleStillProfile(image, {{-1, 0}, {5, 5}}, samples), 0);
  EXPECT_TRUE(samples.empty());
  EXPECT_EQ(SampleStillProfile(PackedDib(), {{0, 0}, {1, 1}}, samples), 0);
}

}  // namespace
