// The image view's input: mouse buttons, motion, wheel, keys and touch gestures go through
// the mouse state machine (mouse_machine.h), and its effects are carried out on the view:
// capture and cursor, scrolling and zoom, the calibration line, the live camera's
// rectangles, the measurement tools, the counting windows and the count's split line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "image/packed_dib.h"
#include "ravek/ravek.h"
#include "undo/undo_history.h"
#include "view/count_hooks.h"
#include "view/mouse_machine.h"
#include "view/view_events.h"
#include "view/view_live_inset.h"
#include "view/view_surface.h"

class wxKeyEvent;
class wxMouseEvent;
class wxMouseCaptureLostEvent;
class wxZoomGestureEvent;
class wxPanGestureEvent;

namespace lumavist::measure {
class CalibrateDialog;
class DrawingTools;
class ToolInput;
}  // namespace lumavist::measure
namespace lumavist::count {
class SegmentationCount;
}

namespace lumavist::view {

// Live kinds: the camera rectangles the mouse moves, kept by the live window. `load` fills
// each slot's shown flag and rectangle and the camera's facts before an event; `store`
// takes a moved rectangle back; `send` hands one to the camera.
struct ViewLiveOverlayHooks {
  std::function<void(std::array<OverlayState, kOverlaySlots>&, OverlayCameraFacts&)> load;
  std::function<void(OverlaySlot, const FloatRect&)> store;
  std::function<void(OverlaySlot, bool)> send;
  // A press outside Measure at a live-picture point: the focus-zone pick; true when taken.
  std::function<bool(IntPoint)> pickFocusZone;
};

// What the input reads and steers on the view beside its surface.
class InputView : public ViewSurface {
 public:
  virtual bool HasImage() const = 0;
  // The image the count's split line is burnt into.
  virtual image::PackedDib& EditedImage() = 0;
  virtual undo::UndoOwner HistoryOwner() = 0;
  virtual void DropCachedCopies() = 0;
  // Mouse mode, ROI, calibration line and every drag.
  virtual MouseMachine& MouseState() = 0;
  virtual ViewEvents& Events() = 0;
  virtual ViewCountHooks& Counting() = 0;
  virtual count::SegmentationCount* Segmentation() const = 0;
  virtual void RecountInRoi() = 0;
  virtual void RefreshSegmentation(bool clearSelection) = 0;
  virtual measure::CalibrateDialog* CalibrationDialog() const = 0;
  // The view lies in a document window of the main window that is not its active one.
  virtual bool InInactiveWindow() const = 0;
  // Live kinds: the capture engine's session and the live window's rectangle hooks.
  virtual RavekCapture* LiveCapture() const = 0;
  virtual const ViewLiveOverlayHooks& CameraRectHooks() const = 0;
  // A live picture over the image that takes the mouse over it; null when none.
  virtual ViewLiveInset* LiveInset() const = 0;
  // Measure mode: the tools, their input on this view, the kind and its line profile.
  virtual measure::DrawingTools& DrawingTools() = 0;
  virtual measure::ToolInput Tools() = 0;
  virtual bool SetMeasureKind(std::int32_t kind) = 0;
  virtual std::int32_t CurrentMeasureKind() const = 0;
  virtual const std::function<void()>& LineProfileRefresh() const = 0;
  // Zoom and scroll.
  virtual void SetZoomPercent(std::int32_t percent) = 0;
  virtual bool ZoomStep(bool zoomIn) = 0;
  virtual void FitZoom(FitMode mode) = 0;
  virtual bool ActualSizeEnabled() const = 0;
  virtual void ScrollByDelta(std::int32_t dx, std::int32_t dy) = 0;
  virtual void OnScrollChanged() = 0;
  virtual void StatusChanged() = 0;
};

class ViewInput {
 public:
  explicit ViewInput(InputView& view) : view_(view) {}
  ViewInput(const ViewInput&) = delete;
  ViewInput& operator=(const ViewInput&) = delete;

  // Binds the window's mouse, key and gesture events to this.
  void BindEvents();
  // The facts the state machine decides on now; with the live rectangles loaded into it.
  MouseFacts CurrentFacts() const;
  MouseFacts Prepare();
  // Esc and capture lost: ends a drag without applying the last point.
  void CancelDrag();
  // Every set's tools drop what they build and a drag ends without its point.
  void AbandonDrawing();
  // The cursor is set again at the next effect (a mode or a tool changed it).
  void ForgetCursor() { shownCursor_ = ViewCursor::Unchanged; }

 private:
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnWheel(wxMouseEvent& event);
  void OnMiddleDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnZoomGesture(wxZoomGestureEvent& event);
  void OnPanGesture(wxPanGestureEvent& event);
  void ApplyMouse(const MouseEffects& e, IntPoint client, std::uint32_t flags);
  // The live inset's reaction carried out; true when it took the event.
  bool ApplyInset(const ViewLiveInset::Reaction& r);
  void ShowCursor(ViewCursor cursor);
  // Pipette: the image pixel under a client point to the status bar's readout pane.
  void ShowPixelReadout(IntPoint client);
  void DrawSplitSegment();
  void CommitSplit(const std::vector<IntPoint>& points);

  InputView& view_;
  ViewCursor shownCursor_ = ViewCursor::Unchanged;
  // Which side's Control or Shift is down, for the calibration nudge.
  bool leftModifier_ = false, rightModifier_ = false;
  double lastGestureFactor_ = 1.0;
};

}  // namespace lumavist::view
