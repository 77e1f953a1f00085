// The view's mouse state machine: which consumer a press, move or release goes to (drag-out,
// reticle, calibration line, camera overlay rectangles, pan, the ROI rubber band and its
// handles, the measurement tools) and what the window must do about it. Plain logic over
// the view's facts: the window forwards its events, applies the returned effects and paints
// from the stored state; nothing is drawn outside the paint.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "viewstate/image_view.h"
#include "view/view_geometry.h"
#include "view/zoom.h"

namespace lumavist::view {

// Key and button bits of a mouse event.
inline constexpr std::uint32_t kMouseLeft = 0x1;
inline constexpr std::uint32_t kMouseRight = 0x2;
inline constexpr std::uint32_t kMouseShift = 0x4;
inline constexpr std::uint32_t kMouseControl = 0x8;

// The cursor a view shows.
enum class ViewCursor : std::int32_t {
  Unchanged,
  Arrow,
  SizeAll,         // rectangle body
  SizeNwse,        // handles 1 and 5, the calibration line's ends
  SizeNs,          // handles 2 and 6
  SizeNesw,        // handles 3 and 7
  SizeWe,          // handles 4 and 8
  Cross,           // Image Select outside a handle, reticle modes in the picture
  Panning,         // while the pan tracker runs
  Track,           // Track mode; Pipette outside the picture
  CountDelete,     // manual counting in delete mode
  CountAdd,        // manual counting with a category
  CalibrationLine, // on the calibration line
  SplitLine,       // split-line mode
  Pipette,         // Pipette in the picture
  InsetHover,      // over a live inset
  InsetDrag,       // dragging a live inset
};
ViewCursor HandleCursorOf(RectHandle handle);

// The camera overlays the mouse edits, in the order the slots are kept.
enum class OverlaySlot : std::int32_t { WhiteBalance = 0, BlackBalance, Exposure, Focus, CameraRoi, Grey };
inline constexpr std::size_t kOverlaySlots = 6;

// What kind of camera a live view shows, as far as the overlay rules care.
enum class OverlayCamera : std::int32_t { None, Library, Network, DirectShowVreld, DirectShowQuib, DirectShowOther };

struct OverlayCameraFacts {
  OverlayCamera camera = OverlayCamera::None;
  std::int32_t hisLevel = 0;
  bool libraryModelFlag10 = false;  // the camera-library model skips the white-balance hit
  bool networkFlag800 = false;      // a network camera taking the white balance in capture size
  bool roiSupported = false;
  bool hasFocusControl = false;
  std::int32_t binning = 1;
  PixelSize sourceBounds;  // the video size, or the camera ROI's while on (exchanged for 90/270)
  PixelSize videoSize;     // the video size of the live geometry
};

// One editable overlay: shown, its rectangle (source pixels; the grey one in live-picture
// pixels) and the dragged handle.
struct OverlayState {
  bool shown = false;
  FloatRect rect;
  RectHandle handle = -1;
};

// One category of the manual count: its name, colour, mark size and shape, and marks.
struct CountCategory {
  std::uint8_t markSize = 4;    // 1 (smallest) to 7 (largest)
  std::vector<IntPoint> marks{};  // image pixels, row from the top, in placing order
  std::string name{};           // UTF-8; empty: shown as having no name
  std::uint32_t colour = 0x0000FF;  // 0x00BBGGRR
  std::uint8_t shape = 0;           // 0 square ... 6 diamond
};
// The manual count attached to a view: a click adds a mark to the current category, or in
// delete mode removes the nearest mark of each category.
struct ManualCount {
  bool deleteMode = false;
  std::int32_t category = -1;  // -1 none
  std::vector<CountCategory> categories;
};

// The segmented object's three values at an image point; a negative first value: none.
using SegmentValues = std::array<std::int32_t, 3>;

// Counting and live-camera consumers as the mouse meets them.
struct PointerConsumers {
  ManualCount* manual = nullptr;     // a manual count attached to the view
  bool countDialogOpen = false;      // any automatic counting dialog is open
  bool countHistogramOpen = false;   // its histogram dialog is open
  bool colourPick = false;           // the view's colour-pick flag
  std::function<SegmentValues(IntPoint)> segmentAt;
  double dpiScale = 1.0;             // mark radii
  // Live views outside Measure: the focus-zone pick of a press at a live-picture point;
  // true when it took the press.
  std::function<bool(IntPoint)> pickFocusZone;
};

// The view's facts one event is decided on.
struct MouseFacts {
  bool hasContent = true;
  bool liveView = false;
  bool astronomy = false;
  IntPoint scroll;
  IntRect imageRect;  // document coordinates
  ZoomFraction zoom{1, 1};
  PixelSize picture;  // the image, or the live picture
  bool hasScrollBars = false;
  bool otherCapture = false;        // another window holds the mouse capture
  std::int32_t handleHalf = 5;      // DPI-scaled handle hit half-size
  std::int32_t calibrationHalf = 6; // DPI-scaled calibration end half-size
  IntPoint dragThreshold{4, 4};     // the system's drag distance
  // Drag-out: an image view always may; a live view only as the capture engine allows.
  bool canDragStill = true;   // Shift
  bool canDragFrame = true;   // Control (live views)
  bool toolObjectInProgress = false;
  // The press falls on a view whose window is not the active one: it brings the window to
  // the front and starts no drawing.
  bool activatingPress = false;
  bool calibrationOpen = false;
  bool hasLayers = false;
  bool hasCurrentLayer = false;
  std::int32_t measureKind = 0;
  std::int32_t crosshairStyle = -1;  // -1 none, 0 single lines, 1..5 double lines
  OverlayCameraFacts camera;
  PointerConsumers consumers;
};

// Calls into the measurement tools (Measure mode with a current layer).
enum class ToolCall : std::int32_t { None, ButtonDown, ButtonUp, Move, Cancel, RightButtonUp };

// A rectangle to send to the camera.
struct OverlaySend {
  OverlaySlot slot;
  bool final;
  friend bool operator==(const OverlaySend&, const OverlaySend&) = default;
};

// What the window does after one event.
struct MouseEffects {
  ViewCursor cursor = ViewCursor::Unchanged;
  bool capture = false;
  bool release = false;
  bool repaint = false;
  bool recount = false;          // RecountInRoi
  bool roiChanged = false;       // status texts follow
  IntPoint scrollBy;             // pan: the view scrolls by the pointer movement
  std::optional<bool> dragOut;   // start a drag-out now (true: a still)
  bool calibrationMoved = false; // the dialog shows the new line
  bool calibrationEnded = false; // the dialog gets the line once more
  bool cameraRoiResized = false; // the camera ROI dialog shows the new size
  std::vector<OverlaySend> sends;
  ToolCall tool = ToolCall::None;
  bool reticleMoved = false;
  bool defaultProcessing = false;
  std::optional<MouseMode> modeChanged;  // the view switched mode by itself
  bool objectSelect = false;             // right press in Track asks for Object Select
  bool profileRefresh = false;
  bool countChanged = false;                  // the manual count's list and the view follow
  std::optional<SegmentValues> pickedColour;  // to the colour-cube count dialog
  std::optional<SegmentValues> pixelColour;   // ShowCountPixelColor (-1s outside the picture)
  bool splitSegment = false;                  // draw the newest split segment into the image
  std::optional<std::vector<IntPoint>> splitCommit;  // register this split
  bool focusPicked = false;
};

// The drag in progress; at most one.
enum class MouseDrag : std::int32_t {
  None, RubberBand, RoiHandle, Pan, CalibrationLine, Overlay, Grey, Reticle, DragOutArmed, Split
};

class MouseMachine {
 public:
  // Client point and MK-style flags.
  MouseEffects LeftDown(const MouseFacts& f, IntPoint client, std::uint32_t flags);
  MouseEffects Move(const MouseFacts& f, IntPoint client, std::uint32_t flags, bool real);
  // Real: a button release; not real (Esc, capture lost, tools reset): ends without applying
  // the last point.
  MouseEffects LeftUp(const MouseFacts& f, IntPoint client, std::uint32_t flags, bool real);
  MouseEffects RightDown(const MouseFacts& f, IntPoint client, std::uint32_t flags);
  MouseEffects RightUp(const MouseFacts& f, IntPoint client, std::uint32_t flags);

  MouseMode mode = MouseMode::Track;
  std::optional<FloatRect> roi;  // image pixels
  RectHandle roiHandle = -1;
  CalibrationLine calibration;
  std::int32_t calibrationPart = -1;  // 0, 1 an end, 2 the whole line
  std::array<OverlayState, kOverlaySlots> overlays{};
  IntPoint reticle;                    // image pixels
  std::optional<IntPoint> crosshair;   // client point of the pointer crosshair
  // The count result pane's split command turns it on; the mode commands turn it off.
  bool splitMode = false;
  std::vector<IntPoint> splitPoints;   // image pixels, the row counted from the bottom

  MouseDrag Drag() const { return drag_; }
  bool HoldsCapture() const { return drag_ != MouseDrag::None; }
  // The rubber band in document coordinates while one is drawn.
  std::optional<IntRect> Band(const IntRect& imageRect) const;
  // Forgets the drag in progress (its consumer went away).
  void DropDrag() { drag_ = MouseDrag::None; }
  // Switches mode as the mode commands do: ends a drag and forgets the crosshair.
  void SetMode(MouseMode m);
  // The ROI after the picture changed size: clamped; dropped when it collapses.
  void ClampRoi(PixelSize picture);

 private:
  IntPoint Doc(const MouseFacts& f, IntPoint client) const { return {client.x + f.scroll.x, client.y + f.scroll.y}; }
  bool HitCalibration(const MouseFacts& f, IntPoint doc, bool press, ViewCursor* cursor);
  bool HitOverlays(const MouseFacts& f, IntPoint doc, bool press, ViewCursor* cursor);
  void DragOverlay(const MouseFacts& f, IntPoint doc, bool final, MouseEffects& e);
  IntRect OverlayDocRect(const MouseFacts& f, OverlaySlot s) const;
  void ModeMove(const MouseFacts& f, IntPoint client, IntPoint doc, bool real, MouseEffects& e);
  void ResetHandles();
  std::optional<IntPoint> SplitPoint(const MouseFacts& f, IntPoint doc) const;
  bool PressConsumers(const MouseFacts& f, IntPoint client, IntPoint doc, MouseEffects& e);

  MouseDrag drag_ = MouseDrag::None;
  IntPoint start_, last_;       // document points of the drag
  IntPoint panLast_;            // client point of the pan
  IntPoint dragOutPress_;       // client point of the armed drag-out
  bool dragOutStill_ = false;
  bool pickedPress_ = false;    // the press went to the count's colour pick; its release too
};

// The pointer crosshair's one-pixel lines across the client area (x1, y1, x2, y2): style 0 one
// line each way through the pointer, style N (1..5) two each way N pixels either side; none
// for -1.
std::vector<std::array<std::int32_t, 4>> CrosshairLines(IntPoint pointer, std::int32_t style, PixelSize client);

// Whether a document point lies near the straight line through the calibration ends
// (document coordinates): within 4 pixels of a vertical or horizontal line, else a squared
// perpendicular distance of at most 16.
bool IsPointNearLine(double x1, double y1, double x2, double y2, IntPoint p);

// One call that sends an overlay rectangle to a camera: the operation and its values.
enum class SendCall : std::int32_t {
  LibraryWhiteBalance, LibraryBlackBalance, LibraryExposure, LibraryFocus,  // rectangle / l,t,w,h
  NetworkPara,   // put_Para pairs
  VreldProp,     // ravek_put_vreld pairs
  QuibProp,      // ravek_put_quib pairs
  HisProp,       // ravek_put_his pairs
};
struct SendPlan {
  SendCall call;
  std::vector<std::pair<std::int32_t, std::int32_t>> values;  // (property id, value); rectangle calls: l, t, r/w, b/h
  friend bool operator==(const SendPlan&, const SendPlan&) = default;
};
// The call for a rectangle in camera orientation (the ROI offset added), or none when the
// camera does not take it or a size or bounds condition fails. `capSize` is the network
// camera's capture size (none when it could not be read).
std::optional<SendPlan> PlanOverlaySend(OverlaySlot slot, const FloatRect& cameraRect, const OverlayCameraFacts& camera,
                                        bool final, std::optional<PixelSize> capSize = std::nullopt);

// Manual count marks: the first mark of each category within the mark radius (size clamped
// to 2..7, times the DPI scale) of the client point is removed; returns how many.
std::int32_t DeleteMarksAt(std::vector<CountCategory>& categories, IntPoint client, const IntRect& imageRect,
                           IntPoint scroll, ZoomFraction zoom, double dpiScale);

// The focus zone under a live-picture point: the picture cut into `columns` x `rows` cells of
// whole pixels, the column and row clamped to the grid; -1 without a grid.
std::int32_t FocusZoneAt(IntPoint live, PixelSize picture, std::int32_t columns, std::int32_t rows);
// Whether the camera's focus-area mode allows a pick: 2 or 3 with a focus control, else 1.
inline bool FocusPickAllowed(bool focusControl, std::int32_t mode) {
  return focusControl ? mode == 2 || mode == 3 : mode == 1;
}

}  // namespace lumavist::view
