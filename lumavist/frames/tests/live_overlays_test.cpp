#include "frames/live_overlays.h"

#include <gtest/gtest.h>

namespace lumavist::frames {
namespace {

// A 100 x 60 camera picture; the rectangle (10, 5, 30, 25) under every transform.
struct MapCase {
  bool hflip, vflip;
  std::int32_t rotation;
  OverlayRect shown;
};

TEST(LiveOverlays, MapsCameraToShownAndBackUnderEveryTransform) {
  const OverlayRect camera{10, 5, 30, 25};
  const MapCase cases[] = {
      {false, false, 0, {10, 5, 30, 25}},
      {true, false, 0, {70, 5, 90, 25}},     // x -> 100 - x
      {false, true, 0, {10, 35, 30, 55}},    // y -> 60 - y
      {false, false, 90, {35, 10, 55, 30}},  // (x, y) -> (60 - y, x)
      {false, false, 180, {70, 35, 90, 55}},
      {false, false, 270, {5, 70, 25, 90}},  // (x, y) -> (y, 100 - x)
      {true, false, 90, {35, 70, 55, 90}},   // mirror first, then rotate
  };
  for (const MapCase& c : cases) {
    const OverlayTransform t{c.hflip, c.vflip, c.rotation, 100, 60};
    SCOPED_TRACE(testing::Message() << c.hflip << c.vflip << " " << c.rotation);
    EXPECT_EQ(MapOverlayRect(camera, false, t), c.shown);
    EXPECT_EQ(MapOverlayRect(c.shown, true, t), camera);
  }
}

TEST(LiveOverlays, DefaultRectangleMarginFollowsTheRegionSize) {
  // 100 x 50: the height is below 64, so 10 % margins.
  EXPECT_EQ(DefaultAutoRect({0, 0, 100, 50}), (OverlayRect{10, 5, 90, 45}));
  EXPECT_EQ(DefaultAutoRect({0, 0, 100, 100}), (OverlayRect{20, 20, 80, 80}));
  EXPECT_EQ(DefaultAutoRect({0, 0, 200, 1000}), (OverlayRect{60, 300, 140, 700}));
  EXPECT_EQ(DefaultAutoRect({100, 200, 1100, 1200}), (OverlayRect{500, 600, 700, 800}));
}

TEST(LiveOverlays, CameraRectanglesOutsideTheRegionAreReset) {
  CameraRectReadings in;
  in.videoWidth = 1000;
  in.videoHeight = 500;
  in.whiteBalance = OverlayRect{400, 200, 600, 300};
  in.blackBalance = OverlayRect{900, 400, 1100, 600};  // beyond the picture
  in.exposure = OverlayRect{0, 0, 1000, 500};
  in.hasFocus = true;
  in.focus = OverlayRect{10, 10, 10, 50};  // zero width
  const CameraOverlayRects r = LoadCameraOverlayRects(in, {false, false, 0, 1000, 500});
  EXPECT_EQ(r.whiteBalance, (OverlayRect{400, 200, 600, 300}));
  EXPECT_FALSE(r.whiteBalanceReset);
  EXPECT_TRUE(r.blackBalanceReset);
  EXPECT_EQ(r.blackBalance, (OverlayRect{400, 200, 600, 300}));  // 40 % margins
  EXPECT_FALSE(r.exposureReset);
  EXPECT_TRUE(r.focusReset);
  EXPECT_EQ(r.roi, (OverlayRect{0, 0, 1000, 500}));
}

TEST(LiveOverlays, RegionOffsetIsTakenOffAndRotationSwapsTheWholePicture) {
  CameraRectReadings in;
  in.colour = false;  // a mono camera has no white-balance rectangle
  in.videoWidth = 1000;
  in.videoHeight = 500;
  in.roiOn = true;
  in.roiX = 100;
  in.roiY = 50;
  in.roiWidth = 200;
  in.roiHeight = 100;
  in.exposure = OverlayRect{120, 60, 140, 80};
  in.blackBalance = OverlayRect{0, 0, 10, 10};  // outside the region
  in.whiteBalance = OverlayRect{0, 0, 10, 10};
  const CameraOverlayRects r = LoadCameraOverlayRects(in, {false, false, 90, 200, 100});
  EXPECT_FALSE(r.whiteBalanceReset);
  // (20, 10, 40, 30) in the region, rotated 90: (100 - y, x).
  EXPECT_EQ(r.exposure, (OverlayRect{70, 20, 90, 40}));
  // The default of a 200 x 100 region (20 % margins): (40, 20, 160, 80), rotated.
  EXPECT_EQ(r.blackBalance, (OverlayRect{20, 40, 80, 160}));
  EXPECT_EQ(r.roi, (OverlayRect{0, 0, 100, 200}));
}

TEST(LiveOverlays, ScreenRectanglesDivideByBinningExceptShownPixelKinds) {
  const OverlayRect r{100, 40, 300, 81};
  EXPECT_EQ(OverlayScreenRect(OverlayKind::Exposure, r, 1, 2, 2), (ScreenRect{25, 10, 75, 20}));
  EXPECT_EQ(OverlayScreenRect(OverlayKind::GreyCalibration, r, 1, 2, 2), (ScreenRect{50, 20, 150, 40}));
  EXPECT_EQ(OverlayScreenRect(OverlayKind::Focus, r, 3, 1, 1), (ScreenRect{300, 120, 900, 243}));
}

TEST(LiveOverlays, ColoursOfBothDrawingPaths) {
  EXPECT_EQ(OverlayColourOf(OverlayKind::BlackBalance).deviceContext, 0x8000FFu);  // purple
  EXPECT_EQ(OverlayColourOf(OverlayKind::BlackBalance).graphics, 0x0000FFu);       // red
  EXPECT_EQ(OverlayColourOf(OverlayKind::WhiteBalance).deviceContext, 0x0000FFu);
  EXPECT_EQ(OverlayColourOf(OverlayKind::Exposure).graphics, 0x00FF00u);
  EXPECT_EQ(OverlayColourOf(OverlayKind::Focus).deviceContext, 0xFF0000u);
  EXPECT_EQ(OverlayColourOf(OverlayKind::GreyCalibration).deviceContext, 0x8080FFu);
  EXPECT_EQ(OverlayColourOf(OverlayKind::GreyCalibration).graphics, 0x808080u);
}

TEST(LiveOverlays, FocusTexts) {
  EXPECT_STREQ(FocusStateTextId(1), "ids_affocused");
  EXPECT_STREQ(FocusStateTextId(2), "ids_afdefocus");
  EXPECT_STREQ(FocusStateTextId(3), "ids_tooclose");
  EXPECT_STREQ(FocusStateTextId(4), "ids_toofar");
  for (int code = 5; code <= 8; ++code) EXPECT_STREQ(FocusStateTextId(code), "ids_affocusing");
  EXPECT_EQ(FocusStateTextId(0), nullptr);
  EXPECT_EQ(FocusStateTextId(9), nullptr);
  EXPECT_EQ(FormatFocusText("Focus", "Focused", 1000, 40), "Focus: Focused, FV = 25, Lum = 40");
  EXPECT_EQ(FormatFocusText("Focus", "Focused", 1000, 0), "Focus: Focused");
  EXPECT_EQ(FormatFocusText("Focus", "", 99, 10), "Focus: FV = 9, Lum = 10");
  EXPECT_EQ(FormatFocusText("Focus", "", 99, 0), "Focus");
}

TEST(LiveOverlays, RoiLabelSwapsForRotationAndDividesByBinningToEven) {
  EXPECT_EQ(RoiLabel("ROI", " x ", {0, 0, 640, 480}, 0, 1), "ROI (640 x 480)");
  EXPECT_EQ(RoiLabel("ROI", " x ", {0, 0, 640, 480}, 90, 1), "ROI (480 x 640)");
  EXPECT_EQ(RoiLabel("ROI", " x ", {0, 0, 646, 482}, 0, 3), "ROI (214 x 160)");  // 215 -> 214, 160
}

TEST(LiveOverlays, ZoneAtClampsToTheGrid) {
  EXPECT_EQ(ZoneAt(99, 0, 3, 3, 100, 90), 2);  // the last column of a width-100 picture
  EXPECT_EQ(ZoneAt(0, 89.5f, 3, 3, 100, 90), 6);
  EXPECT_EQ(ZoneAt(50, 45, 3, 3, 100, 90), 4);
  EXPECT_EQ(ZoneAt(500, -5, 3, 3, 100, 90), 2);
  EXPECT_EQ(ZoneAt(10, 10, 0, 3, 100, 90), -1);
  EXPECT_EQ(ZoneAt(10, 10, 3, -1, 100, 90), -1);
}

TEST(LiveOverlays, FocusZoneRectangleAtTheZoom) {
  // 3 x 3 on 300 x 90 at 1/2: zone 5 is column 2, row 1, cell 100 x 30.
  EXPECT_EQ(FocusZoneRect(5, 3, 3, 300, 90, 1, 2), (ScreenRect{100, 15, 150, 30}));
  EXPECT_FALSE(FocusZoneRect(-1, 3, 3, 300, 90, 1, 1));
  EXPECT_FALSE(FocusZoneRect(9, 3, 3, 300, 90, 1, 1));
  EXPECT_FALSE(FocusZoneRect(0, 0, 3, 300, 90, 1, 1));
}

TEST(LiveOverlays, HandlesAndClipping) {
  const auto squares = HandleSquares({10, 20, 30, 60}, 2);
  EXPECT_EQ(squares[0], (ScreenRect{8, 18, 12, 22}));
  EXPECT_EQ(squares[1], (ScreenRect{18, 18, 22, 22}));
  EXPECT_EQ(squares[4], (ScreenRect{28, 58, 32, 62}));
  EXPECT_EQ(squares[7], (ScreenRect{8, 38, 12, 42}));
  EXPECT_EQ(ClipToPicture({-5, 10, 200, 300}, {0, 0, 100, 100}), (ScreenRect{0, 10, 99, 99}));
}

}  // namespace
}  // namespace lumavist::frames
