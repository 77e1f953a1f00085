/*
 * Turns mouse events on an image view into a list of effects, such as a cursor, a repaint, a
 * capture or a tool call, which it returns instead of carrying out. A left press goes to the first
 * taker in a fixed order, and if that starts a drag, the kind is kept in drag_ with the points
 * needed to measure later steps. Moves advance that drag by the distance from the last handled
 * point, and the release clears it and applies the final position. Facts about the view come in
 * fresh with each event, while the mode, the rectangles, the grabbed handles and the drag live in
 * the machine. The free functions convert coordinates, plan what is sent to a camera, delete count
 * marks and find focus zones.
 */
#include "view/mouse_machine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "settings/mul_div.h"
#include "view/grid_overlay.h"

namespace lumavist::view {

using settings::MulDiv;

namespace {

// Below this a drag movement in picture pixels is ignored.
constexpr double kMinMove = 0.01;
// Below this difference the calibration line counts as vertical or horizontal.
constexpr double kAxisEpsilon = 1.1920928955078125e-7;
// Kinds whose release refreshes the line-profile graph.
constexpr std::array<std::int32_t, 12> kProfileKinds = {1, 5, 8, 19, 20, 24, 25, 27, 28, 29, 30, 34};

IntRect Grow(const IntRect& r, std::int32_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Undoes the zoom: at 2/1 with the picture's left edge at 100, document x 150 is image x 25. The
// result is not limited to the picture, and a zoom numerator of zero or less gives a default
// point.
IntPoint ImagePoint(const MouseFacts& f, IntPoint doc) {
  if (f.zoom.numerator <= 0) return {};
  return {MulDiv(doc.x - f.imageRect.left, f.zoom.denominator, f.zoom.numerator),
          MulDiv(doc.y - f.imageRect.top, f.zoom.denominator, f.zoom.numerator)};
}

// The fraction is cut off towards zero after scaling, and a zero denominator gives 0 instead of a
// division.
std::int32_t ScaleTo(float v, std::int32_t num, std::int32_t den) {
  return den == 0 ? 0 : static_cast<std::int32_t>(static_cast<double>(v) * num / den);
}

bool Covers(const FloatRect& r, PixelSize bounds) {
  return r.left <= 0 && r.top <= 0 && r.right >= static_cast<float>(bounds.width) &&
         r.bottom >= static_cast<float>(bounds.height);
}

// The image pixel of a document point (truncated towards zero, row from the top); false
// outside the picture.
bool DocToImage(const MouseFacts& f, IntPoint doc, IntPoint& out) {
  if (f.zoom.numerator <= 0) return false;
  // The product is formed in 64 bits so that a large offset times the denominator cannot overflow
  // before the division.
  out = {static_cast<std::int32_t>(static_cast<std::int64_t>(doc.x - f.imageRect.left) * f.zoom.denominator / f.zoom.numerator),
         static_cast<std::int32_t>(static_cast<std::int64_t>(doc.y - f.imageRect.top) * f.zoom.denominator / f.zoom.numerator)};
  // The document point is tested against the left and top edges as well, because truncation hides
  // small negatives: at zoom 2/1 a point one pixel left of the picture gives -1 / 2 = 0, which
  // would pass as column 0.
  return doc.x >= f.imageRect.left && doc.y >= f.imageRect.top && out.x >= 0 && out.y >= 0 && out.x < f.picture.width &&
         out.y < f.picture.height;
}

bool IsProfileKind(std::int32_t kind) {
  return std::find(kProfileKinds.begin(), kProfileKinds.end(), kind) != kProfileKinds.end();
}

}  // namespace

// Handle 0 is the whole rectangle and 1 to 8 are its edges and corners. Opposite handles differ by
// 4 and share a cursor; any other value, such as -1 for no handle, gets the arrow.
ViewCursor HandleCursorOf(RectHandle handle) {
  switch (handle) {
    case 0: return ViewCursor::SizeAll;
    case 1: case 5: return ViewCursor::SizeNwse;
    case 2: case 6: return ViewCursor::SizeNs;
    case 3: case 7: return ViewCursor::SizeNesw;
    case 4: case 8: return ViewCursor::SizeWe;
    default: return ViewCursor::Arrow;
  }
}

// Style 0 is a single cross and styles 1 to 5 are a double one, with lines that many pixels to
// either side of the point. Style 2 at (50, 40) gives verticals at 48 and 52 and horizontals at 38
// and 42. A style outside 0 to 5 gives no lines.
std::vector<std::array<std::int32_t, 4>> CrosshairLines(IntPoint p, std::int32_t style, PixelSize client) {
  std::vector<std::array<std::int32_t, 4>> lines;
  if (style < 0 || style > 5) return lines;
  const std::int32_t offsets[2] = {-style, style};
  // For style 0 both offsets are equal, so one pass is enough and the lines are not doubled.
  for (std::int32_t i = 0; i < (style == 0 ? 1 : 2); ++i) {
    lines.push_back({p.x + offsets[i], 0, p.x + offsets[i], client.height});
    lines.push_back({0, p.y + offsets[i], client.width, p.y + offsets[i]});
  }
  return lines;
}

// The distance is taken to the endless line through both points, not to the segment between them.
// Up to 4 pixels counts as near.
bool IsPointNearLine(double x1, double y1, double x2, double y2, IntPoint p) {
  if (std::abs(x2 - x1) < kAxisEpsilon) return std::abs(p.x - x1) <= 4;
  if (std::abs(y2 - y1) < kAxisEpsilon) return std::abs(p.y - y1) <= 4;
  const double dx = x2 - x1, dy = y2 - y1;
  const double cross = (p.x - x1) * dy - (p.y - y1) * dx;
  // Compares squared distances, so no root is needed. For the line (0, 0) to (10, 10) and the
  // point (5, 7), cross is -20 and 400 / 200 = 2, which is within 16. The divisor cannot be zero
  // because the two axis tests have already returned.
  return cross * cross / (dx * dx + dy * dy) <= 16;
}

// The band is not stored but worked out from the start and last points, so it exists only while a
// rubber-band drag is running.
std::optional<IntRect> MouseMachine::Band(const IntRect& imageRect) const {
  if (drag_ != MouseDrag::RubberBand) return std::nullopt;
  return NormalizeDragRect(start_, last_, imageRect);
}

// Drops the running drag, the grabbed selection handle and all split state, so nothing begun in
// the old mode goes on in the new one. The selected rectangle itself is kept.
void MouseMachine::SetMode(MouseMode m) {
  mode = m;
  splitMode = false;
  splitPoints.clear();
  drag_ = MouseDrag::None;
  roiHandle = -1;
  crosshair.reset();
}

void MouseMachine::ClampRoi(PixelSize picture) {
  if (!roi) return;
  const float w = static_cast<float>(picture.width), h = static_cast<float>(picture.height);
  roi->left = std::clamp(roi->left, 0.0f, w);
  roi->right = std::clamp(roi->right, 0.0f, w);
  roi->top = std::clamp(roi->top, 0.0f, h);
  roi->bottom = std::clamp(roi->bottom, 0.0f, h);
  // A rectangle lying wholly outside collapses when clamped: 150 to 200 in a picture 120 wide
  // becomes 120 to 120 and is dropped. One from 50 to 200 is kept as 50 to 120.
  if (roi->left >= roi->right || roi->top >= roi->bottom) roi.reset();
}

// -1 means that nothing is grabbed, as 0 already stands for moving the whole rectangle.
void MouseMachine::ResetHandles() {
  for (auto& o : overlays) o.handle = -1;
  calibrationPart = -1;
}

IntRect MouseMachine::OverlayDocRect(const MouseFacts& f, OverlaySlot s) const {
  const FloatRect& r = overlays[static_cast<std::size_t>(s)].rect;
  // The grey rectangle is kept in picture pixels, the others in unbinned camera pixels, so those
  // are also divided by the binning: at zoom 1/1 and binning 2, a left edge of 100 is drawn 50
  // from the picture's edge. A binning below 1 counts as 1.
  const std::int32_t den = s == OverlaySlot::Grey ? f.zoom.denominator : f.zoom.denominator * std::max(f.camera.binning, 1);
  return {ScaleTo(r.left, f.zoom.numerator, den) + f.imageRect.left, ScaleTo(r.top, f.zoom.numerator, den) + f.imageRect.top,
          ScaleTo(r.right, f.zoom.numerator, den) + f.imageRect.left,
          ScaleTo(r.bottom, f.zoom.numerator, den) + f.imageRect.top};
}

// Parts 0 and 1 are the two ends and 2 is the line between them. Hovering only reports the cursor;
// a press also records the part and starts the drag.
bool MouseMachine::HitCalibration(const MouseFacts& f, IntPoint doc, bool press, ViewCursor* cursor) {
  if (!f.calibrationOpen || f.zoom.denominator == 0) return false;
  const double n = f.zoom.numerator, d = f.zoom.denominator;
  const double ax = std::trunc(n * calibration.x1 / d + f.imageRect.left);
  const double ay = std::trunc(n * calibration.y1 / d + f.imageRect.top);
  const double bx = std::trunc(n * calibration.x2 / d + f.imageRect.left);
  const double by = std::trunc(n * calibration.y2 / d + f.imageRect.top);
  const std::int32_t h = f.calibrationHalf;
  auto inSquare = [&](double x, double y) { return std::abs(doc.x - x) <= h && std::abs(doc.y - y) <= h; };
  std::int32_t part = -1;
  // The ends are tested before the line, because a point on an end is also near the line and would
  // otherwise move the whole line instead of that end.
  if (inSquare(ax, ay)) part = 0;
  else if (inSquare(bx, by)) part = 1;
  else if (IsPointNearLine(ax, ay, bx, by, doc)) part = 2;
  if (part < 0) return false;
  *cursor = part == 2 ? ViewCursor::CalibrationLine : ViewCursor::SizeNwse;
  if (press) {
    calibrationPart = part;
    drag_ = MouseDrag::CalibrationLine;
    start_ = last_ = doc;
  }
  return true;
}

bool MouseMachine::HitOverlays(const MouseFacts& f, IntPoint doc, bool press, ViewCursor* cursor) {
  static constexpr OverlaySlot kPress[] = {OverlaySlot::Grey,     OverlaySlot::WhiteBalance, OverlaySlot::BlackBalance,
                                           OverlaySlot::Exposure, OverlaySlot::Focus,        OverlaySlot::CameraRoi};
  static constexpr OverlaySlot kHover[] = {OverlaySlot::Grey,  OverlaySlot::WhiteBalance, OverlaySlot::Exposure,
                                           OverlaySlot::Focus, OverlaySlot::BlackBalance, OverlaySlot::CameraRoi};
  if (!f.liveView) return false;
  // The first shown overlay that is hit wins, so the order of the list decides where rectangles
  // overlap. Both lists begin with grey and white balance and end with the camera ROI.
  for (const OverlaySlot s : press ? kPress : kHover) {
    OverlayState& o = overlays[static_cast<std::size_t>(s)];
    if (!o.shown) continue;
    if (s == OverlaySlot::CameraRoi && !f.camera.roiSupported) continue;
    // This exception holds for the press alone: the press passes over the white balance rectangle
    // and can still reach an overlay later in the list.
    if (press && s == OverlaySlot::WhiteBalance && f.camera.camera == OverlayCamera::Library &&
        f.camera.libraryModelFlag10)
      continue;
    // The grey rectangle is bounded by the picture, the camera's rectangles by its source area,
    // each in the units the rectangle is stored in.
    const PixelSize bounds = s == OverlaySlot::Grey ? f.picture : f.camera.sourceBounds;
    const RectHandle h = HitTestRectHandles(doc, OverlayDocRect(f, s), f.imageRect, f.handleHalf, Covers(o.rect, bounds));
    if (h < 0) continue;
    *cursor = HandleCursorOf(h);
    if (press) {
      o.handle = h;
      drag_ = s == OverlaySlot::Grey ? MouseDrag::Grey : MouseDrag::Overlay;
      start_ = last_ = doc;
    }
    return true;
  }
  return false;
}

// Moves or resizes the one grabbed overlay by the step since last_ and queues what the camera must
// be told. final marks the release, which some cameras wait for.
void MouseMachine::DragOverlay(const MouseFacts& f, IntPoint doc, bool final, MouseEffects& e) {
  if (f.zoom.numerator <= 0) return;
  // Converts document pixels to camera pixels: at zoom 1/2 with binning 2, a step of 5 becomes 5 *
  // 2 * 2 / 1 = 20.
  const float scale = static_cast<float>(f.zoom.denominator) * std::max(f.camera.binning, 1) / f.zoom.numerator;
  const float dx = static_cast<float>(doc.x - last_.x) * scale, dy = static_cast<float>(doc.y - last_.y) * scale;
  const OverlayCameraFacts& c = f.camera;
  auto handleOf = [&](OverlaySlot s) { return overlays[static_cast<std::size_t>(s)].handle; };
  if (std::abs(dx) < kMinMove && std::abs(dy) < kMinMove) {
    // A step that is too small leaves last_ alone, so it is counted again with the next one. Only
    // a release with no movement at all goes on to the re-send below.
    if (!final || dx != 0 || dy != 0) return;
    // A click without a move re-sends where the camera only takes the final change.
    if (handleOf(OverlaySlot::WhiteBalance) >= 0 &&
        (c.hisLevel != 0 || (c.camera == OverlayCamera::Network && c.networkFlag800)))
      e.sends.push_back({OverlaySlot::WhiteBalance, true});
    else if (c.camera == OverlayCamera::DirectShowQuib && handleOf(OverlaySlot::Exposure) >= 0)
      e.sends.push_back({OverlaySlot::Exposure, true});
    else if (c.hasFocusControl && handleOf(OverlaySlot::Focus) >= 0)
      e.sends.push_back({OverlaySlot::Focus, true});
    return;
  }
  last_ = doc;
  static constexpr OverlaySlot kOrder[] = {OverlaySlot::WhiteBalance, OverlaySlot::BlackBalance, OverlaySlot::Exposure,
                                           OverlaySlot::Focus, OverlaySlot::CameraRoi};
  // One overlay at most is handled per step. The press clears all handles before it sets one, so
  // the first handle found is the grabbed one.
  for (const OverlaySlot s : kOrder) {
    OverlayState& o = overlays[static_cast<std::size_t>(s)];
    if (o.handle < 0) continue;
    const bool library = c.camera == OverlayCamera::Library;
    const RectHandle before = o.handle;
    if (o.handle == 0) {
      MoveRectInImage(dx, dy, o.rect, c.sourceBounds);
    } else if (s == OverlaySlot::CameraRoi) {
      if (ResizeRectByHandle(dx, dy, o.handle, o.rect, c.sourceBounds)) e.cameraRoiResized = true;
    } else if (library) {
      ResizeRectByHandle(dx, dy, o.handle, o.rect, c.sourceBounds);
    } else if (s == OverlaySlot::WhiteBalance || s == OverlaySlot::Exposure) {
      // These rectangles get a minimum side, 48 for one camera kind and 32 for the rest. It
      // matches the smallest width for which PlanOverlaySend makes a plan for those two DirectShow
      // kinds.
      ResizeRectMin(dx, dy, o.handle, o.rect, c.camera == OverlayCamera::DirectShowVreld ? 48.0f : 32.0f, c.sourceBounds);
    } else if (s == OverlaySlot::BlackBalance) {
      ResizeRectMin(dx, dy, o.handle, o.rect, 32.0f, c.sourceBounds);
    }
    // If the resize leaves a different handle in place, the cursor has to follow it during the
    // drag.
    if (o.handle != before) e.cursor = HandleCursorOf(o.handle);
    if (s == OverlaySlot::WhiteBalance || s == OverlaySlot::BlackBalance) {
      // With a nonzero hisLevel only the release is sent; otherwise each step is sent as it
      // happens.
      if (c.hisLevel == 0 || final) e.sends.push_back({s, final});
    } else if (s == OverlaySlot::Exposure) {
      if (c.camera != OverlayCamera::DirectShowQuib || final) e.sends.push_back({s, final});
    }
    e.repaint = true;
    return;
  }
}

// Gives the row counted from the bottom of the picture: with a height of 100, the top row 0
// becomes 99. The point is not limited to the picture.
std::optional<IntPoint> MouseMachine::SplitPoint(const MouseFacts& f, IntPoint doc) const {
  if (f.zoom.numerator <= 0) return std::nullopt;
  const std::int32_t x = MulDiv(doc.x - f.imageRect.left, f.zoom.denominator, f.zoom.numerator);
  const std::int32_t y = MulDiv(doc.y - f.imageRect.top, f.zoom.denominator, f.zoom.numerator);
  return IntPoint{x, f.picture.height - 1 - y};
}

// Offers the press to the colour pick, the manual count, the split line and the focus zones, in
// that order. Returning true means the press is used up and LeftDown goes no further; false lets
// it reach the drags and the mode.
bool MouseMachine::PressConsumers(const MouseFacts& f, IntPoint client, IntPoint doc, MouseEffects& e) {
  const PointerConsumers& c = f.consumers;
  IntPoint image;
  const bool inImage = DocToImage(f, doc, image);
  // The colour pick of an automatic count takes a press on a segmented object; any other
  // press reaches the mode, so the ROI and split lines are drawn with the count window open.
  pickedPress_ = false;
  if (c.countDialogOpen && c.colourPick && c.segmentAt) {
    const SegmentValues v = c.segmentAt(image);
    // A negative first value means there is no object at this point, and the press goes on to the
    // other takers.
    if (v[0] >= 0) {
      e.pickedColour = v;
      pickedPress_ = true;
      return true;
    }
  }
  // While a manual count is running the press is used up even if it changes nothing, for example
  // outside the picture or with no category chosen.
  if (c.manual) {
    ManualCount& m = *c.manual;
    if (m.deleteMode) {
      // Marks are matched in client pixels, so the client point and the scroll position are passed
      // instead of the document point.
      if (DeleteMarksAt(m.categories, client, f.imageRect, f.scroll, f.zoom, c.dpiScale) > 0)
        e.countChanged = e.repaint = true;
    } else if (m.category >= 0 && static_cast<std::size_t>(m.category) < m.categories.size() && inImage) {
      m.categories[static_cast<std::size_t>(m.category)].marks.push_back(image);
      e.countChanged = e.repaint = true;
    }
    return true;
  }
  if (splitMode) {
    splitPoints.clear();
    // A press outside the picture still starts the split drag, only without a first point; the
    // moves then supply the points.
    if (inImage)
      if (const auto p = SplitPoint(f, doc)) splitPoints.push_back(*p);
    drag_ = MouseDrag::Split;
    e.capture = true;
    return true;
  }
  if (mode != MouseMode::Measure && f.liveView && c.pickFocusZone && f.zoom.numerator > 0 &&
      f.imageRect.Contains(doc.x, doc.y)) {
    const IntPoint live{MulDiv(doc.x - f.imageRect.left, f.zoom.denominator, f.zoom.numerator),
                        MulDiv(doc.y - f.imageRect.top, f.zoom.denominator, f.zoom.numerator)};
    // The callback decides whether the point picks a zone. If it refuses, the press carries on as
    // an ordinary one.
    if (c.pickFocusZone(live)) {
      e.focusPicked = e.repaint = true;
      return true;
    }
  }
  return false;
}

// Finds the one taker for the press. After the consumers come the drag-out, the reticle, the
// calibration line and camera overlays, and finally the mode. Each of them sets drag_ before
// asking for the capture, as Move and LeftUp go by drag_.
MouseEffects MouseMachine::LeftDown(const MouseFacts& f, IntPoint client, std::uint32_t flags) {
  MouseEffects e;
  // A press during a running drag is ignored, so it cannot replace that drag. A view without
  // content leaves the press to default processing.
  if (!f.hasContent || HoldsCapture()) {
    e.defaultProcessing = !f.hasContent;
    return e;
  }
  const IntPoint doc = Doc(f, client);
  if (PressConsumers(f, client, doc, e)) return e;
  // Shift or Control arms a drag-out of the picture.
  if (mode != MouseMode::Measure && (flags & (kMouseShift | kMouseControl)) && !f.otherCapture) {
    std::optional<bool> still;
    // A still view is dragged out as a still with either key. On a live view Shift asks for a
    // still and Control for a frame; with both held, Shift wins if a still can be dragged.
    if (!f.liveView) still = true;
    else if ((flags & kMouseShift) && f.canDragStill) still = true;
    else if ((flags & kMouseControl) && f.canDragFrame) still = false;
    if (still) {
      // Nothing is dragged out yet. Move starts it once the pointer has left the threshold around
      // this press, so a plain click stays a click.
      drag_ = MouseDrag::DragOutArmed;
      dragOutStill_ = *still;
      dragOutPress_ = client;
      e.capture = true;
      return e;
    }
  }
  if (f.astronomy && IsReticleMode(mode)) {
    reticle = ImagePoint(f, doc);
    drag_ = MouseDrag::Reticle;
    e.capture = e.repaint = e.reticleMoved = true;
    return e;
  }
  // The margin of 3 pixels lets handles on the picture's edge be grabbed from just outside it.
  if (Grow(f.imageRect, 3).Contains(doc.x, doc.y)) {
    // Old handles must go before the test, because DragOverlay works on the first overlay that has
    // one.
    ResetHandles();
    ViewCursor cursor = ViewCursor::Unchanged;
    if (!f.toolObjectInProgress && (HitCalibration(f, doc, true, &cursor) || HitOverlays(f, doc, true, &cursor))) {
      e.cursor = cursor;
      e.capture = true;
      return e;
    }
  }
  e.defaultProcessing = true;
  const bool inImage = f.imageRect.Contains(doc.x, doc.y);
  switch (mode) {
    case MouseMode::Track:
      if (inImage && f.hasScrollBars) {
        drag_ = MouseDrag::Pan;
        panLast_ = client;
        e.cursor = ViewCursor::Panning;
        e.capture = true;
      }
      break;
    case MouseMode::ImageSelect:
      roiHandle = -1;
      if (roi) {
        // An existing rectangle's handles come before a new band. If none is hit, the old
        // rectangle stays until the new band has some size.
        roiHandle = HitTestRectHandles(doc, RoiClientRect(*roi, f.imageRect, f.zoom), f.imageRect, f.handleHalf, false);
        if (roiHandle >= 0) {
          drag_ = MouseDrag::RoiHandle;
          start_ = last_ = doc;
          e.cursor = HandleCursorOf(roiHandle);
          e.capture = true;
          break;
        }
      }
      if (inImage) {
        drag_ = MouseDrag::RubberBand;
        start_ = last_ = doc;
        e.cursor = ViewCursor::Cross;
        e.capture = true;
      }
      break;
    case MouseMode::Measure:
      if (f.measureKind == 1) e.repaint = true;
      // A click that only switches windows starts no object (a second one in place would
      // leave a line of no length).
      if (f.activatingPress && f.measureKind >= 2 && !f.toolObjectInProgress) break;
      // Kinds 2 to 44 reach the tool even without a current layer; for other kinds a layer is
      // required.
      if (f.hasCurrentLayer || (f.measureKind >= 2 && f.measureKind <= 44)) e.tool = ToolCall::ButtonDown;
      break;
    default: break;
  }
  return e;
}

// With real false no drag is advanced; such a call serves to refresh the cursor and the colour
// readout.
MouseEffects MouseMachine::Move(const MouseFacts& f, IntPoint client, std::uint32_t, bool real) {
  MouseEffects e;
  const IntPoint doc = Doc(f, client);
  if (drag_ == MouseDrag::DragOutArmed) {
    if (!real) return e;
    if (std::abs(client.x - dragOutPress_.x) >= f.dragThreshold.x ||
        std::abs(client.y - dragOutPress_.y) > f.dragThreshold.y) {
      drag_ = MouseDrag::None;
      // The capture is given up in the same effects that ask for the drag-out, and drag_ is
      // already cleared, so a later release has nothing left to end.
      e.release = true;
      e.dragOut = dragOutStill_;
    }
    return e;
  }
  const bool inImage = f.imageRect.Contains(doc.x, doc.y);
  const PointerConsumers& c = f.consumers;
  if (c.segmentAt && (c.countHistogramOpen || (c.countDialogOpen && c.colourPick))) {
    IntPoint image;
    if (DocToImage(f, doc, image)) {
      e.pixelColour = c.segmentAt(image);
      // A drag the press started (a ROI, a split line) goes on under the readout.
      if (drag_ == MouseDrag::None) {
        e.cursor = ViewCursor::Pipette;
        return e;
      }
    } else {
      // Outside the picture the readout is set to -1 in all three values instead of keeping the
      // last object's colour.
      e.pixelColour = SegmentValues{-1, -1, -1};
    }
  }
  if (c.manual && inImage) {
    if (c.manual->deleteMode) {
      e.cursor = ViewCursor::CountDelete;
      return e;
    }
    if (c.manual->category >= 0) {
      e.cursor = ViewCursor::CountAdd;
      return e;
    }
  }
  if (f.astronomy && IsReticleMode(mode) && inImage) {
    e.cursor = ViewCursor::Cross;
    if (real && drag_ == MouseDrag::Reticle) {
      reticle = ImagePoint(f, doc);
      e.reticleMoved = e.repaint = true;
    }
    return e;
  }
  // Hover tests run only when nothing is being dragged, here or elsewhere, so the cursor of a
  // running drag is not replaced.
  if (!HoldsCapture() && !f.otherCapture && Grow(f.imageRect, 3).Contains(doc.x, doc.y) && !f.toolObjectInProgress) {
    ViewCursor cursor = ViewCursor::Unchanged;
    if (HitCalibration(f, doc, false, &cursor) || HitOverlays(f, doc, false, &cursor)) {
      e.cursor = cursor;
      return e;
    }
  }
  if (drag_ == MouseDrag::Split) {
    e.cursor = ViewCursor::SplitLine;
    if (!real) return e;
    if (const auto p = SplitPoint(f, doc)) splitPoints.push_back(*p);
    // A segment needs two points. After a press outside the picture the first move only supplies
    // the start.
    if (splitPoints.size() >= 2) e.splitSegment = e.repaint = true;
    return e;
  }
  if (real && f.zoom.numerator > 0) {
    switch (drag_) {
      case MouseDrag::CalibrationLine: {
        const double dx = static_cast<double>(doc.x - last_.x) * f.zoom.denominator / f.zoom.numerator;
        const double dy = static_cast<double>(doc.y - last_.y) * f.zoom.denominator / f.zoom.numerator;
        // Returning before last_ is updated keeps a tiny step, so that slow movement adds up
        // instead of being lost.
        if (std::abs(dx) < kMinMove && std::abs(dy) < kMinMove) return e;
        last_ = doc;
        if (MoveCalibrationLine(calibrationPart, dx, dy, calibration, f.picture)) e.calibrationMoved = e.repaint = true;
        return e;
      }
      case MouseDrag::Grey: {
        OverlayState& o = overlays[static_cast<std::size_t>(OverlaySlot::Grey)];
        // Unlike the other overlays, the grey rectangle is in picture pixels, so binning plays no
        // part in the step.
        const float dx = static_cast<float>(doc.x - last_.x) * f.zoom.denominator / f.zoom.numerator;
        const float dy = static_cast<float>(doc.y - last_.y) * f.zoom.denominator / f.zoom.numerator;
        if (std::abs(dx) < kMinMove && std::abs(dy) < kMinMove) return e;
        last_ = doc;
        const RectHandle before = o.handle;
        if (o.handle == 0) MoveRectInImage(dx, dy, o.rect, f.picture);
        else ResizeRectByHandle(dx, dy, o.handle, o.rect, f.picture);
        if (o.handle != before) e.cursor = HandleCursorOf(o.handle);
        e.repaint = true;
        return e;
      }
      case MouseDrag::Overlay: DragOverlay(f, doc, false, e); return e;
      default: break;
    }
  }
  // These drags end here even when the call is not real, so that the mode below does not put its
  // own cursor over theirs.
  if (drag_ == MouseDrag::CalibrationLine || drag_ == MouseDrag::Grey || drag_ == MouseDrag::Overlay) return e;
  if (splitMode) {
    e.cursor = ViewCursor::SplitLine;
    return e;
  }
  ModeMove(f, client, doc, real, e);
  return e;
}

void MouseMachine::ModeMove(const MouseFacts& f, IntPoint client, IntPoint doc, bool real, MouseEffects& e) {
  const bool inImage = f.imageRect.Contains(doc.x, doc.y);
  switch (mode) {
    case MouseMode::Track:
      if (drag_ == MouseDrag::Pan) {
        e.cursor = ViewCursor::Panning;
        if (real) {
          // The step is the difference between client points, and panLast_ follows at once, so
          // each movement is reported a single time.
          e.scrollBy = {client.x - panLast_.x, client.y - panLast_.y};
          panLast_ = client;
          if (e.scrollBy.x != 0 || e.scrollBy.y != 0) e.repaint = true;
        }
      } else {
        e.cursor = ViewCursor::Track;
      }
      break;
    case MouseMode::ImageSelect:
      if (drag_ == MouseDrag::RoiHandle) {
        if (!real || !roi || f.zoom.numerator <= 0 || doc == last_) break;
        const float dx = static_cast<float>(doc.x - last_.x) * f.zoom.denominator / f.zoom.numerator;
        const float dy = static_cast<float>(doc.y - last_.y) * f.zoom.denominator / f.zoom.numerator;
        if (std::abs(dx) < kMinMove && std::abs(dy) < kMinMove) break;
        last_ = doc;
        const RectHandle before = roiHandle;
        if (roiHandle == 0) MoveRectInImage(dx, dy, *roi, f.picture);
        else ResizeRectByHandle(dx, dy, roiHandle, *roi, f.picture);
        if (roiHandle != before) e.cursor = HandleCursorOf(roiHandle);
        e.repaint = e.roiChanged = true;
      } else if (drag_ == MouseDrag::RubberBand) {
        if (!real) break;
        last_ = doc;
        // The old rectangle is dropped once the band has become a valid one, and the recount then
        // covers the whole image. The new rectangle is set on release.
        if (NormalizeDragRect(start_, last_, f.imageRect) && roi) {
          roi.reset();
          e.recount = e.roiChanged = true;
        }
        e.repaint = true;
      } else {
        const RectHandle h =
            roi ? HitTestRectHandles(doc, RoiClientRect(*roi, f.imageRect, f.zoom), f.imageRect, f.handleHalf, false) : -1;
        e.cursor = h >= 0 ? HandleCursorOf(h) : ViewCursor::Cross;
      }
      break;
    case MouseMode::Measure:
      if (real && f.measureKind == 1) e.repaint = true;
      e.tool = ToolCall::Move;
      // A negative crosshair style switches the crosshair off.
      if (real && f.crosshairStyle >= 0) {
        crosshair = client;
        e.repaint = true;
      }
      break;
    case MouseMode::Pipette: e.cursor = inImage ? ViewCursor::Pipette : ViewCursor::Track; break;
    default: break;
  }
}

// Ends whatever drag is running. drag_ is cleared first and its old value decides the case. With
// real false the drag ends without applying the pointer's position.
MouseEffects MouseMachine::LeftUp(const MouseFacts& f, IntPoint client, std::uint32_t, bool real) {
  MouseEffects e;
  const IntPoint doc = Doc(f, client);
  const MouseDrag drag = drag_;
  drag_ = MouseDrag::None;
  const PointerConsumers& c = f.consumers;
  // The flag lasts for one press: reading it also clears it, so the next release is handled
  // normally.
  const bool picked = std::exchange(pickedPress_, false);
  if (c.manual || picked) return e;
  if (drag == MouseDrag::Split) {
    e.release = true;
    if (real && splitPoints.size() >= 2) e.splitCommit = splitPoints;
    splitPoints.clear();
    return e;
  }
  if (f.astronomy && IsReticleMode(mode)) {
    e.release = drag == MouseDrag::Reticle;
    return e;
  }
  if (drag == MouseDrag::DragOutArmed || (!f.liveView && !f.hasContent)) {
    e.release = drag == MouseDrag::DragOutArmed;
    e.defaultProcessing = real;
    return e;
  }
  if (drag == MouseDrag::CalibrationLine) {
    e.release = true;
    drag_ = MouseDrag::CalibrationLine;  // the last point is applied as a move
    // Move returns a new set of effects that replaces e, so the release has to be set again. drag_
    // was put back above because Move picks the case from it, and calibrationPart is cleared only
    // afterwards because Move still needs it.
    if (real) e = [&] { MouseEffects m = Move(f, client, 0, true); m.release = true; return m; }();
    drag_ = MouseDrag::None;
    calibrationPart = -1;
    e.calibrationEnded = e.repaint = true;
    return e;
  }
  if (drag == MouseDrag::Grey) {
    e.release = true;
    drag_ = MouseDrag::Grey;
    if (real) e = [&] { MouseEffects m = Move(f, client, 0, true); m.release = true; return m; }();
    drag_ = MouseDrag::None;
    overlays[static_cast<std::size_t>(OverlaySlot::Grey)].handle = -1;
    return e;
  }
  if (drag == MouseDrag::Overlay) {
    e.release = true;
    // The last step must run before the handles are cleared, since DragOverlay finds its overlay
    // through them. Passing final as true lets out the sends that were held back during the drag.
    if (real) DragOverlay(f, doc, true, e);
    for (auto& o : overlays) o.handle = -1;
    return e;
  }
  if (drag == MouseDrag::Pan) {
    e.release = true;
    e.cursor = ViewCursor::Track;
    return e;
  }
  if (mode == MouseMode::ImageSelect) {
    if (drag == MouseDrag::RubberBand) {
      e.release = true;
      if (real) {
        last_ = doc;
        if (const auto band = NormalizeDragRect(start_, last_, f.imageRect); band && f.zoom.numerator > 0) {
          auto toImage = [&](std::int32_t v, std::int32_t origin) {
            return static_cast<float>(MulDiv(v - origin, f.zoom.denominator, f.zoom.numerator));
          };
          const FloatRect r{toImage(band->left, f.imageRect.left), toImage(band->top, f.imageRect.top),
                            toImage(band->right, f.imageRect.left), toImage(band->bottom, f.imageRect.top)};
          // A small band can shrink to nothing in image pixels: at zoom 8/1, edges 0 and 3 both
          // become 0. Such a band sets no rectangle.
          if (r.left < r.right && r.top < r.bottom) {
            roi = r;
            e.recount = true;
          }
        }
      }
      e.repaint = e.roiChanged = true;
    } else if (drag == MouseDrag::RoiHandle) {
      e.release = true;
      // Moves of a handle report only the changed rectangle; the recount is left for the release.
      e.recount = e.roiChanged = true;
    }
    roiHandle = -1;
    return e;
  }
  if (mode == MouseMode::Measure && !f.astronomy && f.hasCurrentLayer) {
    if (f.measureKind == 1) e.repaint = true;
    if (real) e.tool = ToolCall::ButtonUp;
    e.profileRefresh = IsProfileKind(f.measureKind);
  }
  return e;
}

// Steps back one stage per press. While selecting, the first press removes the rectangle and the
// next returns to tracking; while measuring, the tool is cancelled if there is a current layer,
// otherwise tracking returns. From tracking it enters measuring if the view has layers.
MouseEffects MouseMachine::RightDown(const MouseFacts& f, IntPoint, std::uint32_t) {
  MouseEffects e;
  e.defaultProcessing = true;
  switch (mode) {
    case MouseMode::Track:
      if (!f.otherCapture && !HoldsCapture() && f.hasLayers) {
        SetMode(MouseMode::Measure);
        // SetMode has already changed the member, so this reports the new mode.
        e.modeChanged = mode;
        e.objectSelect = true;
      }
      break;
    case MouseMode::ImageSelect:
      if (roi) {
        roi.reset();
        e.recount = e.repaint = e.roiChanged = true;
      } else {
        SetMode(MouseMode::Track);
        e.modeChanged = mode;
        e.cursor = ViewCursor::Track;
      }
      break;
    case MouseMode::Measure:
      if (f.hasCurrentLayer) {
        e.tool = ToolCall::Cancel;
        e.profileRefresh = true;
      } else {
        SetMode(MouseMode::Track);
        e.modeChanged = mode;
        e.cursor = ViewCursor::Track;
      }
      break;
    default: break;
  }
  return e;
}

MouseEffects MouseMachine::RightUp(const MouseFacts& f, IntPoint, std::uint32_t) {
  MouseEffects e;
  e.defaultProcessing = true;
  if (mode == MouseMode::Measure && !f.astronomy && f.hasCurrentLayer) {
    e.tool = ToolCall::RightButtonUp;
    e.profileRefresh = true;
  }
  return e;
}

// Works out which camera call, with which number and value pairs, passes on an overlay's
// rectangle. No plan comes back when the camera kind does not take that overlay or the rectangle
// does not meet its conditions. Some calls take the right and bottom edges, others the width and
// height, so the two must not be mixed up.
std::optional<SendPlan> PlanOverlaySend(OverlaySlot slot, const FloatRect& r, const OverlayCameraFacts& c, bool final,
                                        std::optional<PixelSize> capSize) {
  // The edges are cut to whole pixels before the sizes are taken, so 10.9 to 50.2 is 10 to 50 with
  // a width of 40.
  const auto l = static_cast<std::int32_t>(r.left), t = static_cast<std::int32_t>(r.top);
  const auto rr = static_cast<std::int32_t>(r.right), b = static_cast<std::int32_t>(r.bottom);
  const std::int32_t w = rr - l, h = b - t;
  const bool inVideo = l >= 0 && t >= 0 && rr <= c.videoSize.width && b <= c.videoSize.height;
  const bool empty = w <= 0 || h <= 0;
  switch (slot) {
    case OverlaySlot::WhiteBalance:
      switch (c.camera) {
        case OverlayCamera::Library: return SendPlan{SendCall::LibraryWhiteBalance, {{0, l}, {0, t}, {0, rr}, {0, b}}};
        case OverlayCamera::Network: {
          if (!c.networkFlag800 || !final) return std::nullopt;
          std::int32_t x = l, y = t, cw = w, ch = h;
          // If the capture size is known and differs from the video size, the rectangle is scaled
          // to it: x 100 with a video width of 960 and a capture width of 1920 becomes 200. The
          // zero checks keep the divisors valid.
          if (capSize && capSize->width > 0 && capSize->height > 0 && c.videoSize.width > 0 && c.videoSize.height > 0 &&
              (capSize->width != c.videoSize.width || capSize->height != c.videoSize.height)) {
            x = MulDiv(x, capSize->width, c.videoSize.width);
            cw = MulDiv(cw, capSize->width, c.videoSize.width);
            y = MulDiv(y, capSize->height, c.videoSize.height);
            ch = MulDiv(ch, capSize->height, c.videoSize.height);
          }
          return SendPlan{SendCall::NetworkPara, {{32, x}, {33, y}, {34, cw}, {35, ch}}};
        }
        case OverlayCamera::DirectShowVreld:
          if (!inVideo || w < 48 || h < 32) return std::nullopt;
          return SendPlan{SendCall::VreldProp, {{113, l}, {114, rr}, {115, t}, {116, b}}};
        case OverlayCamera::DirectShowQuib:
          if (!inVideo || w < 32 || h < 32) return std::nullopt;
          return SendPlan{SendCall::QuibProp, {{14, l}, {16, rr}, {15, t}, {17, b}}};
        case OverlayCamera::DirectShowOther:
          if (c.hisLevel == 0 || !inVideo || w < 48 || h < 32) return std::nullopt;
          return SendPlan{SendCall::HisProp, {{6, l}, {7, w}, {8, t}, {10, h}}};
        default: return std::nullopt;
      }
    case OverlaySlot::BlackBalance:
      if (c.camera != OverlayCamera::Library) return std::nullopt;
      return SendPlan{SendCall::LibraryBlackBalance, {{0, l}, {0, t}, {0, rr}, {0, b}}};
    case OverlaySlot::Exposure:
      if (c.camera == OverlayCamera::Library) {
        if (empty) return std::nullopt;
        return SendPlan{SendCall::LibraryExposure, {{0, l}, {0, t}, {0, rr}, {0, b}}};
      }
      if (c.camera == OverlayCamera::DirectShowQuib) {
        if (!inVideo || w <= 31 || h <= 31) return std::nullopt;
        return SendPlan{SendCall::QuibProp, {{9, l}, {11, rr}, {10, t}, {12, b}}};
      }
      return std::nullopt;
    case OverlaySlot::Focus:
      if (c.camera != OverlayCamera::Library || empty) return std::nullopt;
      return SendPlan{SendCall::LibraryFocus, {{0, l}, {0, t}, {0, w}, {0, h}}};
    default: return std::nullopt;
  }
}

// Removes at most one mark from each category, the first in its list that lies within reach of the
// pointer, and returns how many went.
std::int32_t DeleteMarksAt(std::vector<CountCategory>& categories, IntPoint client, const IntRect& imageRect,
                           IntPoint scroll, ZoomFraction zoom, double dpiScale) {
  if (zoom.denominator == 0) return 0;
  std::int32_t removed = 0;
  for (CountCategory& c : categories) {
    // The reach is measured on screen, so it does not grow with the zoom. A mark size of 10 is
    // limited to 7, and at a DPI scale of 1.5 the radius is 10.5 pixels.
    const double r = std::clamp<std::int32_t>(c.markSize, 2, 7) * dpiScale;
    for (auto it = c.marks.begin(); it != c.marks.end(); ++it) {
      const std::int32_t x = MulDiv(it->x, zoom.numerator, zoom.denominator) + imageRect.left - scroll.x;
      const std::int32_t y = MulDiv(it->y, zoom.numerator, zoom.denominator) + imageRect.top - scroll.y;
      const double dx = x - client.x, dy = y - client.y;
      if (dx * dx + dy * dy <= r * r) {
        c.marks.erase(it);
        ++removed;
        // Erasing makes the iterator invalid, so the loop has to stop here.
        break;
      }
    }
  }
  return removed;
}

// Numbers the zones row by row from 0, and gives -1 if the grid has no columns or rows or its
// cells would be less than a pixel.
std::int32_t FocusZoneAt(IntPoint live, PixelSize picture, std::int32_t columns, std::int32_t rows) {
  if (columns <= 0 || rows <= 0) return -1;
  const std::int32_t cellW = picture.width / columns, cellH = picture.height / rows;
  if (cellW <= 0 || cellH <= 0) return -1;
  const std::int32_t column = std::clamp(live.x / cellW, 0, columns - 1);
  // The clamp puts the pixels left over by the division into the last zone: 80 rows of pixels in 3
  // zones give cells of 26, so y 79 would be zone row 3 and becomes 2.
  const std::int32_t row = std::clamp(live.y / cellH, 0, rows - 1);
  return column + columns * row;
}

}  // namespace lumavist::view
