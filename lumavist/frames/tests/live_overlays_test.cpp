/*
 * Checks how camera rectangles become overlays on the live picture. Readings arrive in video
 * pixels, are tested against the picture or its ROI, are replaced by a centred default when
 * unusable, and are then flipped and rotated into the shown picture; a separate step applies zoom
 * and binning for the screen. Rectangles are left, top, right, bottom, with the right and bottom
 * edges one past the last pixel. The remaining cases cover the colours, texts and zone grids drawn
 * with them, and the facts about a source that decide which overlays it gets. Each test builds its
 * own readings, so no order between them matters.
 */
#include "frames/live_overlays.h"

#include <gtest/gtest.h>

#include <optional>

namespace lumavist::frames {
namespace {

// A 100 x 60 camera picture; the rectangle (10, 5, 30, 25) under every transform.
struct MapCase {
  bool hflip, vflip;
  std::int32_t rotation;
  // Given in the rotated picture, which is 60 x 100 at 90 and 270 degrees.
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
    // The size is that of the picture before rotation. The order of flip and rotation matters:
    // mirrored and then turned by 90 degrees the rectangle lands at (35, 70, 55, 90); turned first
    // and mirrored afterwards it would be (5, 10, 25, 30).
    const OverlayTransform t{c.hflip, c.vflip, c.rotation, 100, 60};
    SCOPED_TRACE(testing::Message() << c.hflip << c.vflip << " " << c.rotation);
    EXPECT_EQ(MapOverlayRect(camera, false, t), c.shown);
    // The way back must undo the steps in reverse order, and the result must again have left below
    // right and top below bottom.
    EXPECT_EQ(MapOverlayRect(c.shown, true, t), camera);
  }
}

TEST(LiveOverlays, DefaultRectangleMarginFollowsTheRegionSize) {
  // 100 x 50: the height is below 64, so 10 % margins.
  EXPECT_EQ(DefaultAutoRect({0, 0, 100, 50}), (OverlayRect{10, 5, 90, 45}));
  // The smaller side picks the percentage, which is then applied to each axis: 100 gives 20 %, 200
  // gives 30 % even at a height of 1000, and 1000 gives 40 %.
  EXPECT_EQ(DefaultAutoRect({0, 0, 100, 100}), (OverlayRect{20, 20, 80, 80}));
  EXPECT_EQ(DefaultAutoRect({0, 0, 200, 1000}), (OverlayRect{60, 300, 140, 700}));
  // The margins are measured from the region's own corner: 40 % of 1000 is 400, so the left edge
  // is 100 + 400 = 500.
  EXPECT_EQ(DefaultAutoRect({100, 200, 1100, 1200}), (OverlayRect{500, 600, 700, 800}));
}

TEST(LiveOverlays, CameraRectanglesOutsideTheRegionAreReset) {
  CameraRectReadings in;
  in.videoWidth = 1000;
  in.videoHeight = 500;
  in.whiteBalance = OverlayRect{400, 200, 600, 300};
  in.blackBalance = OverlayRect{900, 400, 1100, 600};  // beyond the picture
  // Edges that touch the picture's border still count as inside.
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
  // Without an ROI the region rectangle is the whole video picture.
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
  // This lies outside the region just like the black-balance rectangle, yet raises no reset flag,
  // because the check is skipped for a mono camera.
  in.whiteBalance = OverlayRect{0, 0, 10, 10};
  // The transform takes the region's size, 200 x 100, because offsets have already been removed
  // when it is applied. The video size would rotate about the wrong edge.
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
  // Exposure is scaled by zoom 1/2 and binning 2: 100 / 4 = 25, and 81 / 4 = 20.25 is cut to 20.
  // Grey calibration is already in shown pixels, so only the zoom applies and 81 / 2 is cut to 40.
  EXPECT_EQ(OverlayScreenRect(OverlayKind::Exposure, r, 1, 2, 2), (ScreenRect{25, 10, 75, 20}));
  EXPECT_EQ(OverlayScreenRect(OverlayKind::GreyCalibration, r, 1, 2, 2), (ScreenRect{50, 20, 150, 40}));
  EXPECT_EQ(OverlayScreenRect(OverlayKind::Focus, r, 3, 1, 1), (ScreenRect{300, 120, 900, 243}));
}

TEST(LiveOverlays, ColoursOfBothDrawingPaths) {
  // The low byte is red, so 0x0000FF is red and 0xFF0000 blue. The two drawing paths differ for
  // black balance and grey calibration, so one table cannot serve both.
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
  // Codes outside 1 to 8 give a null pointer, which a caller has to check before using the text.
  EXPECT_EQ(FocusStateTextId(0), nullptr);
  EXPECT_EQ(FocusStateTextId(9), nullptr);
  // FV is the third argument divided by the luminance: 1000 / 40 = 25. A luminance of 0 leaves out
  // both numbers, which also avoids the division.
  EXPECT_EQ(FormatFocusText("Focus", "Focused", 1000, 40), "Focus: Focused, FV = 25, Lum = 40");
  EXPECT_EQ(FormatFocusText("Focus", "Focused", 1000, 0), "Focus: Focused");
  // 99 / 10 is cut to 9, and without a state text the comma before FV goes too.
  EXPECT_EQ(FormatFocusText("Focus", "", 99, 10), "Focus: FV = 9, Lum = 10");
  EXPECT_EQ(FormatFocusText("Focus", "", 99, 0), "Focus");
}

TEST(LiveOverlays, RoiLabelSwapsForRotationAndDividesByBinningToEven) {
  EXPECT_EQ(RoiLabel("ROI", " x ", {0, 0, 640, 480}, 0, 1), "ROI (640 x 480)");
  // At 90 degrees the label follows the shown picture, so width and height change places.
  EXPECT_EQ(RoiLabel("ROI", " x ", {0, 0, 640, 480}, 90, 1), "ROI (480 x 640)");
  EXPECT_EQ(RoiLabel("ROI", " x ", {0, 0, 646, 482}, 0, 3), "ROI (214 x 160)");  // 215 -> 214, 160
}

TEST(LiveOverlays, ZoneAtClampsToTheGrid) {
  // Zones count from 0, row by row. With a cell width of 100 / 3 cut to 33, x = 99 would fall in
  // column 3, so the column has to be held at 2.
  EXPECT_EQ(ZoneAt(99, 0, 3, 3, 100, 90), 2);  // the last column of a width-100 picture
  EXPECT_EQ(ZoneAt(0, 89.5f, 3, 3, 100, 90), 6);
  EXPECT_EQ(ZoneAt(50, 45, 3, 3, 100, 90), 4);
  // A point outside the picture goes to the nearest zone: column 2 and row 0 here. Only a grid
  // without columns or rows gives -1.
  EXPECT_EQ(ZoneAt(500, -5, 3, 3, 100, 90), 2);
  EXPECT_EQ(ZoneAt(10, 10, 0, 3, 100, 90), -1);
  EXPECT_EQ(ZoneAt(10, 10, 3, -1, 100, 90), -1);
}

TEST(LiveOverlays, NetworkFocusZoneGridFromTheRecord) {
  struct Case {
    bool unsupported;
    // One packed number: the rows are in the low 16 bits and the columns in bits 16 to 23, so 3 <<
    // 16 | 2 means 3 columns and 2 rows. The value must be above 2 before it is unpacked;
    // otherwise -1 would read as 255 columns and 65535 rows.
    std::int32_t maximum;
    std::optional<ZoneGrid> grid;
  } cases[] = {
      {false, 3 << 16 | 2, ZoneGrid{3, 2}},
      {false, 0x7F05 << 16 | 4, ZoneGrid{5, 4}},  // only bits 16-23 give the columns
      {true, 3 << 16 | 2, std::nullopt},          // the camera lacks the parameter
      {false, 2, std::nullopt},                   // not above 2
      {false, 3, std::nullopt},                   // no columns
      {false, 3 << 16, std::nullopt},             // no rows
      {false, -1, std::nullopt},
      {false, 0xFF << 16 | 0xFFFF, ZoneGrid{255, 0xFFFF}},
  };
  for (const Case& c : cases) EXPECT_EQ(NetworkFocusZoneGrid(c.unsupported, c.maximum), c.grid) << c.maximum;
}

TEST(LiveOverlays, FocusZoneRectangleAtTheZoom) {
  // 3 x 3 on 300 x 90 at 1/2: zone 5 is column 2, row 1, cell 100 x 30.
  EXPECT_EQ(FocusZoneRect(5, 3, 3, 300, 90, 1, 2), (ScreenRect{100, 15, 150, 30}));
  // No rectangle comes back for a zone outside 0 to 8 on a 3 x 3 grid, or for a grid without
  // columns.
  EXPECT_FALSE(FocusZoneRect(-1, 3, 3, 300, 90, 1, 1));
  EXPECT_FALSE(FocusZoneRect(9, 3, 3, 300, 90, 1, 1));
  EXPECT_FALSE(FocusZoneRect(0, 0, 3, 300, 90, 1, 1));
}

TEST(LiveOverlays, HandlesAndClipping) {
  // Eight squares reach 2 pixels to each side of their points, clockwise from the top-left corner:
  // corners at even indices, edge middles at odd ones. Index 7 is the middle of the left edge,
  // (10, 40).
  const auto squares = HandleSquares({10, 20, 30, 60}, 2);
  EXPECT_EQ(squares[0], (ScreenRect{8, 18, 12, 22}));
  EXPECT_EQ(squares[1], (ScreenRect{18, 18, 22, 22}));
  EXPECT_EQ(squares[4], (ScreenRect{28, 58, 32, 62}));
  EXPECT_EQ(squares[7], (ScreenRect{8, 38, 12, 42}));
  // The clipped right and bottom edges stop at 99, the last pixel of a picture 100 wide, not at
  // 100.
  EXPECT_EQ(ClipToPicture({-5, 10, 200, 300}, {0, 0, 100, 100}), (ScreenRect{0, 10, 99, 99}));
}


// Family and network cameras on a 640 x 480 video picture.
TEST(LiveOverlays, FamilyCamerasKeepUsableRectanglesAndSendTheMiddleOtherwise) {
  const OverlayTransform none{false, false, 0, 640, 480};
  // Margins of 40 % on each axis: 640 * 0.4 = 256 and 480 * 0.4 = 192.
  const OverlayRect middle{256, 192, 384, 288};
  struct Case {
    const char* name;
    std::int32_t family;
    std::optional<OverlayRect> read;
    // A usable reading is shown and nothing is sent. Otherwise the middle is both shown and sent,
    // so that camera and overlay agree. For vreld the limits are 48 wide and 32 high, and one
    // pixel less on either side is refused.
    std::optional<OverlayRect> shown, sent;
  } cases[] = {
      {"vreld usable", kSourceFamilyVreld, OverlayRect{10, 20, 58, 52}, OverlayRect{10, 20, 58, 52}, std::nullopt},
      {"vreld 47 wide", kSourceFamilyVreld, OverlayRect{10, 20, 57, 52}, middle, middle},
      {"vreld 31 high", kSourceFamilyVreld, OverlayRect{10, 20, 58, 51}, middle, middle},
      {"vreld outside", kSourceFamilyVreld, OverlayRect{600, 20, 648, 52}, middle, middle},
      {"vreld unread", kSourceFamilyVreld, std::nullopt, middle, middle},
      {"his usable", kSourceFamilyHis, OverlayRect{0, 0, 640, 480}, OverlayRect{0, 0, 640, 480}, std::nullopt},
      {"his small", kSourceFamilyHis, OverlayRect{0, 0, 40, 40}, middle, middle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FamilyRectReadings in;
    in.family = c.family;
    in.whiteBalance = c.read;
    in.videoWidth = 640;
    in.videoHeight = 480;
    const FamilyOverlayRects r = LoadFamilyOverlayRects(in, none);
    EXPECT_EQ(r.whiteBalance, c.shown);
    EXPECT_EQ(r.sendWhiteBalance, c.sent);
    // Exposure was not read either, but unlike white balance it gets no middle rectangle for these
    // two families.
    EXPECT_FALSE(r.exposure);
    // his and quib show their whole picture as the ROI rectangle; vreld none.
    EXPECT_EQ(r.roi.has_value(), c.family == kSourceFamilyHis);
  }
}

TEST(LiveOverlays, QuibRectanglesLieInsideTheRoiAndAreKeptRelativeToIt) {
  FamilyRectReadings in;
  in.family = kSourceFamilyQuib;
  in.videoWidth = 640;
  in.videoHeight = 480;
  in.roiOn = true;
  in.roiX = 100;
  in.roiY = 50;
  in.roiWidth = 200;
  in.roiHeight = 100;
  in.exposure = OverlayRect{110, 60, 142, 92};     // 32 x 32 inside: kept, less the ROI corner
  in.whiteBalance = OverlayRect{90, 60, 130, 100};  // starts left of the ROI: the middle
  const FamilyOverlayRects r = LoadFamilyOverlayRects(in, {false, false, 0, 200, 100});
  EXPECT_EQ(r.exposure, (OverlayRect{10, 10, 42, 42}));
  EXPECT_FALSE(r.sendExposure);
  // The middle keeps 40 % margins for a 200 x 100 region, where DefaultAutoRect would use 20 % and
  // give (40, 20, 160, 80).
  EXPECT_EQ(r.whiteBalance, (OverlayRect{80, 40, 120, 60}));
  // Sent to the camera in video pixels.
  EXPECT_EQ(r.sendWhiteBalance, (OverlayRect{180, 90, 220, 110}));
  EXPECT_EQ(r.roi, (OverlayRect{0, 0, 200, 100}));
  // Flipped horizontally the kept rectangle shows mirrored in the ROI picture.
  const FamilyOverlayRects flipped = LoadFamilyOverlayRects(in, {true, false, 0, 200, 100});
  // Mirrored in the ROI's width of 200, not the video's 640: 200 - 42 = 158 and 200 - 10 = 190.
  EXPECT_EQ(flipped.exposure, (OverlayRect{158, 10, 190, 42}));
  // 31 pixels is too narrow.
  in.exposure = OverlayRect{110, 60, 141, 92};
  // The replacement is sent with the ROI corner added back: (80 + 100, 40 + 50) = (180, 90).
  EXPECT_EQ(LoadFamilyOverlayRects(in, {false, false, 0, 200, 100}).sendExposure, (OverlayRect{180, 90, 220, 110}));
}

TEST(LiveOverlays, NetworkHisRectangleIsScaledFromTheCaptureSize) {
  FamilyRectReadings in;
  in.networkHis = true;
  in.videoWidth = 640;
  in.videoHeight = 480;
  // Both axes shrink by 4 to the 640 x 480 video: 1280 * 640 / 2560 = 320 and 1440 * 480 / 1920 =
  // 360.
  in.whiteBalance = OverlayRect{1280, 960, 1920, 1440};  // in a 2560 x 1920 capture
  in.captureWidth = 2560;
  in.captureHeight = 1920;
  FamilyOverlayRects r = LoadFamilyOverlayRects(in, {false, false, 0, 640, 480});
  EXPECT_EQ(r.whiteBalance, (OverlayRect{320, 240, 480, 360}));
  EXPECT_FALSE(r.sendWhiteBalance);  // a network camera is not told
  EXPECT_FALSE(r.roi);
  // The same size needs no scaling; a rectangle outside the picture gives the middle.
  in.captureWidth = 640;
  in.captureHeight = 480;
  // 10 x 10 pixels are accepted here, so the minimum sizes of the vreld and quib rules do not
  // apply to this camera.
  in.whiteBalance = OverlayRect{10, 10, 20, 20};
  EXPECT_EQ(LoadFamilyOverlayRects(in, {false, false, 0, 640, 480}).whiteBalance, (OverlayRect{10, 10, 20, 20}));
  in.whiteBalance = OverlayRect{630, 10, 650, 20};
  EXPECT_EQ(LoadFamilyOverlayRects(in, {false, false, 0, 640, 480}).whiteBalance, (OverlayRect{256, 192, 384, 288}));
  // Parameters 37 and 36 flip it.
  in.whiteBalance = OverlayRect{10, 10, 20, 20};
  // Flipped in the height of 480: 480 - 20 = 460 and 480 - 10 = 470.
  EXPECT_EQ(LoadFamilyOverlayRects(in, {false, true, 0, 640, 480}).whiteBalance, (OverlayRect{10, 460, 20, 470}));
}

// Which overlay rules a live source follows: the family decides how rectangles are sent,
// the region rule (not the camera kind) whether the camera-ROI overlay is offered, and the
// focus-control rule whether a click re-sends the focus rectangle.
TEST(LiveOverlays, SourceFactsGiveTheCamerasFamilyRegionAndFocusControl) {
  using view::OverlayCamera;
  struct Case {
    const char* name;
    // The values are positional: source kind, family, his level, model or network flags, whether
    // the library object exists, and region support. Without that object a library source reports
    // no camera, and its flags and region are ignored.
    LiveSourceFacts source;
    OverlayCamera camera;
    std::int32_t hisLevel;
    // The region bit alone is not enough: a video file that has it set still offers no ROI. For
    // his sources the level decides on focus control, which is absent at 11 and present at 80.
    bool roi, focus, flag10, flag800;
  } cases[] = {
      {"library camera without region support", {1, 0, 0, 0, true, false}, OverlayCamera::Library, 0, false, false,
       false, false},
      {"library camera with region and lens", {1, 0, 0, kModelFlagFocusControl, true, true}, OverlayCamera::Library, 0,
       true, true, false, false},
      {"mono library camera", {1, 0, 0, kModelFlagMono, true, true}, OverlayCamera::Library, 0, true, false, true,
       false},
      {"library kind without its object", {1, 0, 0, kModelFlagFocusControl, false, true}, OverlayCamera::None, 0, false,
       false, false, false},
      {"network camera of his type", {2, 0, 0, kNetworkFlagHisType, false, false}, OverlayCamera::Network, 0, false,
       false, false, true},
      {"network camera with focus control", {2, 0, 0, kNetworkFlagFocusControl, false, false}, OverlayCamera::Network,
       0, false, true, false, false},
      {"vreld", {3, kSourceFamilyVreld, 0, 0, false, false}, OverlayCamera::DirectShowVreld, 0, false, false, false,
       false},
      {"quib with its region", {3, kSourceFamilyQuib, 0, 0, false, true}, OverlayCamera::DirectShowQuib, 0, true, false,
       false, false},
      {"his of level 11", {3, kSourceFamilyHis, 11, 0, false, true}, OverlayCamera::DirectShowOther, 11, true, false,
       false, false},
      {"his of level 80", {3, kSourceFamilyHis, 80, 0, false, true}, OverlayCamera::DirectShowOther, 80, true, true,
       false, false},
      {"plain uvc", {3, 0, 0, 0, false, false}, OverlayCamera::DirectShowOther, 0, false, false, false, false},
      {"video file", {4, 0, 0, 0, false, true}, OverlayCamera::None, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const view::OverlayCameraFacts f = OverlayCameraOf(c.source);
    EXPECT_EQ(f.camera, c.camera);
    EXPECT_EQ(f.hisLevel, c.hisLevel);
    EXPECT_EQ(f.roiSupported, c.roi);
    EXPECT_EQ(f.hasFocusControl, c.focus);
    // The standalone rule must agree with the field in the facts, or a click and the overlay would
    // disagree about the same camera.
    EXPECT_EQ(HasFocusControl(c.source), c.focus);
    EXPECT_EQ(f.libraryModelFlag10, c.flag10);
    EXPECT_EQ(f.networkFlag800, c.flag800);
  }
}

}  // namespace
}  // namespace lumavist::frames
