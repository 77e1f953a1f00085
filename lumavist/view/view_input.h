// The image view's input: mouse buttons, motion, wheel, keys and touch gestures go through
// the mouse state machine (mouse_machine.h), and its effects are carried out on the view:
// capture and cursor, scrolling and zoom, the calibration line, the live camera's
// rectangles, the measurement tools, the counting windows and the count's split line.
#pragma once

#include <cstdint>
#include <vector>

#include "view/mouse_machine.h"

class wxKeyEvent;
class wxMouseEvent;
class wxMouseCaptureLostEvent;
class wxZoomGestureEvent;
class wxPanGestureEvent;

namespace lumavist::view {

class ImageViewWindow;

class ViewInput {
 public:
  explicit ViewInput(ImageViewWindow& view) : view_(view) {}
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
  void ShowCursor(ViewCursor cursor);
  // Pipette: the image pixel under a client point to the status bar's readout pane.
  void ShowPixelReadout(IntPoint client);
  void DrawSplitSegment();
  void CommitSplit(const std::vector<IntPoint>& points);

  ImageViewWindow& view_;
  ViewCursor shownCursor_ = ViewCursor::Unchanged;
  // Which side's Control or Shift is down, for the calibration nudge.
  bool leftModifier_ = false, rightModifier_ = false;
  double lastGestureFactor_ = 1.0;
};

}  // namespace lumavist::view
