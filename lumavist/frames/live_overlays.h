// The rectangles the camera's automatic functions use (exposure, white and black balance,
// region of interest, focus) and the grey-calibration rectangle, as a live view keeps and
// draws them: their mapping between the camera's orientation and the shown picture, the
// default rectangle of a region, their screen rectangles, colours and labels, the focus
// texts and the focus-zone grid. Plain logic; the live window draws the plan on both
// drawing paths.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "view/mouse_machine.h"

namespace lumavist::frames {

enum class OverlayKind : std::int32_t {
  Exposure = 0,
  WhiteBalance = 1,
  Roi = 2,
  BlackBalance = 3,
  GreyCalibration = 4,
  ViewRoi = 5,
  Focus = 6,
};
inline constexpr std::size_t kOverlayKinds = 7;

struct OverlayRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  bool operator==(const OverlayRect&) const = default;
};

// The flips and rotation of the source, and the camera picture size they act on (the ROI
// size while ROI is on, else the video size; unrotated).
struct OverlayTransform {
  bool hflip = false, vflip = false;
  std::int32_t rotation = 0;  // 0, 90, 180, 270
  float width = 0, height = 0;
};

// Camera to shown (mirror, then rotate) or shown to camera (the exact inverse); the result
// is always ordered.
OverlayRect MapOverlayRect(const OverlayRect& r, bool toCamera, const OverlayTransform& t);

// The default rectangle inside a region (x0, y0, x1, y1): a margin of 10 % of the side
// below 64 pixels, 20 % below 128, 30 % below 256, else 40 %.
OverlayRect DefaultAutoRect(const OverlayRect& region);
// Whether `inner` lies inside `outer` (edges included).
bool RectInside(const OverlayRect& inner, const OverlayRect& outer);

// The rectangles read from a camera-library camera for one live picture.
struct CameraOverlayRects {
  OverlayRect whiteBalance, blackBalance, exposure, focus, roi;
  // Which rectangles the camera gave in a usable form; the others take DefaultAutoRect and
  // must be sent back to the camera.
  bool whiteBalanceReset = false, blackBalanceReset = false, exposureReset = false, focusReset = false;
};
// What the camera answered, in camera pixels of the unbinned sensor.
struct CameraRectReadings {
  bool colour = true, hasFocus = false;
  std::optional<OverlayRect> whiteBalance, blackBalance, exposure, focus;  // (x, y, right, bottom)
  bool roiOn = false;
  std::uint32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
  std::int32_t videoWidth = 0, videoHeight = 0;
};
// The rectangles of LoadCameraRects: each one not inside the region is replaced by the
// default, the region offset is taken off while ROI is on, the ROI rectangle becomes the
// whole picture (exchanged for 90 and 270), and all are mapped to the shown orientation.
CameraOverlayRects LoadCameraOverlayRects(const CameraRectReadings& readings, const OverlayTransform& transform);

// ---- UVC family and network cameras -------------------------------------------------------

// The engine's UVC families of a device entry, and the network cameras of his type.
inline constexpr std::int32_t kSourceFamilyVreld = 1, kSourceFamilyHis = 2, kSourceFamilyQuib = 3;
inline constexpr std::uint64_t kNetworkFlagHisType = 0x800;

// The middle of a picture of `width` x `height`: 40 % to 60 % of each side.
OverlayRect CentreRect(float width, float height);
// A rectangle the camera reported (left, top, right, bottom) is kept when it is at least
// `minWidth` x `minHeight` and lies inside `bounds`; none otherwise (the caller then takes
// its default and tells the camera).
std::optional<OverlayRect> AcceptReportedRect(const std::optional<OverlayRect>& reported, const OverlayRect& bounds,
                                              float minWidth, float minHeight);
// What a family or network camera gave for its rectangles (video pixels; none where a
// property could not be read) and the picture they lie in.
struct FamilyRectReadings {
  std::int32_t family = 0;                // kSourceFamily*, 0 for a network camera
  bool networkHis = false;                // a network camera of his type
  std::optional<OverlayRect> whiteBalance, exposure;
  std::int32_t videoWidth = 0, videoHeight = 0;
  bool roiOn = false;
  std::int32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
  // A network camera's capture size when it differs from the video size (0: the same).
  std::int32_t captureWidth = 0, captureHeight = 0;
};
struct FamilyOverlayRects {
  std::optional<OverlayRect> whiteBalance, exposure, roi;  // shown orientation
  // Camera rectangles (video pixels) to send back because the camera's own were unusable.
  std::optional<OverlayRect> sendWhiteBalance, sendExposure;
};
// vreld: white balance (at least 48 x 32 inside the video picture); quib: exposure and
// white balance (at least 32 x 32 inside the ROI, kept relative to it) and the ROI
// rectangle; his: white balance (at least 48 x 32 inside the video picture) and the ROI
// rectangle; a network camera of his type: white balance scaled from its capture size,
// inside the video picture. Unusable rectangles take CentreRect and are sent back (not the
// network camera's). All are mapped to the shown orientation with `transform`.
FamilyOverlayRects LoadFamilyOverlayRects(const FamilyRectReadings& readings, const OverlayTransform& transform);
// What the overlay rules read of a live source, fixed when its session starts.
struct LiveSourceFacts {
  std::int32_t kind = 0;       // 1 camera library, 2 network camera, 3 UVC, 4 and above no camera
  std::int32_t family = 0;     // UVC family (kSourceFamily*)
  std::int32_t hisLevel = 0;   // a his camera's level when positive, else 0
  std::uint64_t flags = 0;     // camera-library model flags, or the network camera's record flags
  bool cameraObject = false;   // a camera-library camera object is borrowed
  bool roiSupported = false;   // the session found the camera's region of interest supported
};
// Camera-library model flags the overlays read.
inline constexpr std::uint64_t kModelFlagMono = 0x10, kModelFlagFocusControl = 0x800000;
// A camera-library model with flag 0x800000, a network camera with flag 0x10000, or a his
// camera of level 80 and above.
bool HasFocusControl(const LiveSourceFacts& source);
// The camera as the mouse's overlay rules see it: its family, his level, flags, region and
// focus control (binning and bounds are the caller's, from the live geometry).
view::OverlayCameraFacts OverlayCameraOf(const LiveSourceFacts& source);

// Screen rectangle of an overlay (relative to the picture origin): kinds 4 and 5 are in
// shown pixels, the others in unbinned camera pixels.
struct ScreenRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};
ScreenRect OverlayScreenRect(OverlayKind kind, const OverlayRect& r, std::int32_t zoomNumerator,
                             std::int32_t zoomDenominator, std::int32_t binning);

// Colours (0x00BBGGRR) of the two drawing paths.
struct OverlayColour {
  std::uint32_t deviceContext = 0, graphics = 0;
};
OverlayColour OverlayColourOf(OverlayKind kind);

// The label id of a rectangle ("ids_whitebalance", ...); focus and ROI labels are built
// by FormatFocusText and RoiLabel.
const char* OverlayLabelId(OverlayKind kind);

// Focus state code -> text id: 1 focused, 2 defocused, 3 too close, 4 too far, 5-8
// focusing; others none.
const char* FocusStateTextId(std::int32_t code);
// "focus: state, FV = n, Lum = l" and its shorter forms; `state` is the text of the
// camera's focus state (empty when it gave none in state 2 or 3).
std::string FormatFocusText(const std::string& focusLabel, const std::string& state, std::uint64_t focusTotal,
                            std::uint32_t luminance);
// "ROI (w x h)": the shown ROI rectangle's size, exchanged for 90 and 270 and, for binning
// above 1, divided by it and rounded down to even.
std::string RoiLabel(const std::string& roi, const std::string& times, const OverlayRect& shown,
                     std::int32_t rotation, std::int32_t binning);

// The focus-zone grid: the zone at a picture point (-1 when the grid is empty), and the
// screen rectangle of zone `index` (relative to the picture origin).
std::int32_t ZoneAt(float x, float y, std::int32_t columns, std::int32_t rows, std::int32_t liveWidth,
                    std::int32_t liveHeight);
std::optional<ScreenRect> FocusZoneRect(std::int32_t index, std::int32_t columns, std::int32_t rows,
                                        std::int32_t liveWidth, std::int32_t liveHeight, std::int32_t zoomNumerator,
                                        std::int32_t zoomDenominator);
// A network camera's focus-zone grid from its record's focus-zone parameter (27): columns
// in bits 16-23 of the parameter's maximum, rows in bits 0-15. None when the camera lacks
// the parameter, the maximum is not above 2, or either count is 0.
struct ZoneGrid {
  std::int32_t columns = 0, rows = 0;
  friend bool operator==(const ZoneGrid&, const ZoneGrid&) = default;
};
std::optional<ZoneGrid> NetworkFocusZoneGrid(bool unsupported, std::int32_t maximum);
// The network record's flags of a camera whose focus has a working-distance control (its
// focus-area mode is parameter 42, else 26).
inline constexpr std::uint32_t kNetworkFlagFocusControl = 0x10000;
// The zone stays drawn this long after it was picked.
inline constexpr std::uint32_t kFocusZoneShowMs = 3000;

// One rectangle to draw: its screen rectangle (picture origin added), colour and label.
struct OverlayDraw {
  OverlayKind kind = OverlayKind::Exposure;
  ScreenRect rect;
  std::uint32_t colour = 0;
  std::string label;
};
// The eight handle squares of a drawn rectangle (corners and edge centres), `half` pixels
// from each centre.
std::array<ScreenRect, 8> HandleSquares(const ScreenRect& r, std::int32_t half);
// The rectangle clipped to the picture: right and bottom at most one pixel inside.
ScreenRect ClipToPicture(const ScreenRect& r, const ScreenRect& picture);

}  // namespace lumavist::frames
