// The zoom ladder and the fit of a new image, and the layout message of each window kind.
#include <gtest/gtest.h>

#include "frames/child_kinds.h"
#include "frames/fit_zoom.h"

namespace lumavist::frames {
namespace {

TEST(ZoomLadder, EveryStepAtItsBoundary) {
  // An image of 1,000 pixels against the smallest area each step still allows.
  struct Case {
    std::int64_t available;
    ZoomFraction zoom;
  } cases[] = {
      {1000, {1, 1}},   {999, {10, 9}},   {900, {10, 9}},   {899, {5, 4}},   {800, {5, 4}},  {750, {4, 3}},
      {700, {10, 7}},   {667, {3, 2}},    {666, {10, 6}},   {600, {10, 6}},  {560, {100, 55}}, {550, {100, 55}},
      {520, {2, 1}},    {500, {2, 1}},    {450, {100, 45}}, {400, {10, 4}},  {334, {3, 1}},  {300, {10, 3}},
      {250, {4, 1}},    {200, {5, 1}},    {150, {100, 15}}, {149, {10, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoomLadderStep(1000, c.available, false), c.zoom) << c.available;
    EXPECT_EQ(ZoomLadderStep(1000, c.available, true), c.zoom) << c.available;
  }
  // 950 and 700 and 560 and 520 are the worked cases: 9/10, 7/10, 55/100, 1/2.
  EXPECT_EQ(ZoomLadderStep(1000, 950, false), (ZoomFraction{10, 9}));
}

TEST(ZoomLadder, TwentiethOnlyWhenPermitted) {
  EXPECT_EQ(ZoomLadderStep(2500, 100, true), (ZoomFraction{20, 1}));
  EXPECT_EQ(ZoomLadderStep(1500, 100, true), (ZoomFraction{10, 1}));
  EXPECT_EQ(ZoomLadderStep(2500, 100, false), (ZoomFraction{10, 1}));
  EXPECT_EQ(ZoomLadderStep(1500, 100, false), (ZoomFraction{10, 1}));
  EXPECT_EQ(ZoomLadderStep(2001, 100, true), (ZoomFraction{20, 1}));
  EXPECT_EQ(ZoomLadderStep(2000, 100, true), (ZoomFraction{10, 1}));
  EXPECT_EQ(ZoomLadderStep(1000, 100, true), (ZoomFraction{10, 1}));  // not above 10 times: the ladder's last step
}

TEST(FitZoom, SmallerFractionWinsAndTheHeightOnATie) {
  FitArea area;
  area.width = 1028;  // 1,000 after the 28-pixel margin
  area.height = 1028 + 22;
  area.captionHeight = 22;
  area.dpiX = 96;
  // Available 1,000 x 1,000.
  EXPECT_EQ(FitZoomForImage(1000, 1000, area, false), (ZoomFraction{1, 1}));
  // A wide image is limited by the width.
  EXPECT_EQ(FitZoomForImage(2000, 500, area, false), (ZoomFraction{2, 1}));
  // A tall one by the height.
  EXPECT_EQ(FitZoomForImage(500, 1400, area, false), (ZoomFraction{10, 7}));
  // Equal fractions: the height's.
  EXPECT_EQ(FitZoomForImage(2000, 2000, area, false), (ZoomFraction{2, 1}));
  // A square image in a wide area takes the height's fraction.
  FitArea wide = area;
  wide.width = 3028;
  EXPECT_EQ(FitZoomForImage(1500, 1500, wide, false), (ZoomFraction{3, 2}));
}

TEST(FitZoom, MarginScalesWithDpiAndFallbacks) {
  FitArea area;
  area.width = 56 + 1000;
  area.height = 56 + 30 + 1000;
  area.captionHeight = 30;
  area.dpiX = 192;  // a 56-pixel margin
  EXPECT_EQ(FitZoomForImage(1000, 1000, area, false), (ZoomFraction{1, 1}));
  EXPECT_EQ(FitZoomForImage(1001, 1000, area, false), (ZoomFraction{10, 9}));
  // No area: the maximised size stands in.
  FitArea none;
  none.maximizedWidth = 1028;
  none.maximizedHeight = 1028;
  EXPECT_EQ(FitZoomForImage(1000, 1000, none, false), (ZoomFraction{1, 1}));
  EXPECT_EQ(FitZoomForImage(2000, 1000, none, false), (ZoomFraction{2, 1}));
  // Too small an area: no shrinking.
  FitArea tiny;
  tiny.width = 20;
  tiny.height = 500;
  EXPECT_EQ(FitZoomForImage(4000, 4000, tiny, true), (ZoomFraction{1, 1}));
}

TEST(ChildKinds, LayoutMessagePerKind) {
  const struct {
    FrameKind kind;
    std::uint32_t message;
    bool scope;
  } cases[] = {
      {FrameKind::Live, 1132, true},     {FrameKind::Playback, 1132, true}, {FrameKind::Stitch, 1162, true},
      {FrameKind::Edf, 1163, true},      {FrameKind::Image, 1134, true},    {FrameKind::Ser, 1134, true},
      {FrameKind::Browse, 1133, false},  {FrameKind::Thumbnail, 1161, false}, {FrameKind::Compare, 1166, false},
      {FrameKind::Database, 1167, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusMessageForKind(c.kind), c.message);
    EXPECT_EQ(IsScopeKind(c.kind), c.scope);
  }
}

}  // namespace
}  // namespace lumavist::frames
