/*
 * Turns the canvas's mouse, key, wheel and touch events into actions on the image view. For a
 * mouse event the view's state is gathered into a MouseFacts, MouseState decides what the event
 * means and returns a MouseEffects, and ApplyMouse carries that out on canvas, tools, camera
 * rectangles and callbacks. A live inset is asked before this on left button, motion and key
 * events and can take them for itself. Keys are handled directly, in a fixed order of precedence.
 * Cancelled drags run through the same path as a release, so capture and state end together.
 */
#include "view/view_input.h"

#include <algorithm>
#include <cmath>

#include <wx/cursor.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/event.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "context/app_context.h"
#include "context/counting.h"
#include "measure/dialogs/calibrate_dialog.h"
#include "measure/measurement_set.h"
#include "measure/tools/drawing_tools.h"
#include "ui/ui_text.h"
#include "view/live_arrow_keys.h"
#include "view/pixel_readout.h"
#include "view/render_overlays.h"
#include "view/status_texts.h"

namespace lumavist::view {

namespace {

// Stock cursors stand for the sizing and cross cursors; drawn ones for the view's own.
wxCursor MakeViewCursor(ViewCursor c) {
  // ViewCursor::Unchanged does not arrive here, as ShowCursor returns early for it. Values without
  // a case get the arrow.
  switch (c) {
    case ViewCursor::SizeAll: return wxCursor(wxCURSOR_SIZING);
    case ViewCursor::SizeNwse: return wxCursor(wxCURSOR_SIZENWSE);
    case ViewCursor::SizeNs: return wxCursor(wxCURSOR_SIZENS);
    case ViewCursor::SizeNesw: return wxCursor(wxCURSOR_SIZENESW);
    case ViewCursor::SizeWe: return wxCursor(wxCURSOR_SIZEWE);
    case ViewCursor::Cross: return wxCursor(wxCURSOR_CROSS);
    case ViewCursor::Track: return wxCursor(wxCURSOR_HAND);
    case ViewCursor::Panning: return wxCursor(wxCURSOR_SIZING);
    case ViewCursor::CountDelete: return wxCursor(wxCURSOR_NO_ENTRY);
    case ViewCursor::CountAdd: return wxCursor(wxCURSOR_BULLSEYE);
    case ViewCursor::CalibrationLine: return wxCursor(wxCURSOR_SIZING);
    case ViewCursor::SplitLine: return wxCursor(wxCURSOR_PENCIL);
    case ViewCursor::Pipette: return wxCursor(wxCURSOR_PAINT_BRUSH);
    case ViewCursor::InsetHover: return wxCursor(wxCURSOR_HAND);
    case ViewCursor::InsetDrag: return wxCursor(wxCURSOR_SIZING);
    default: return wxCursor(wxCURSOR_ARROW);
  }
}

}  // namespace

// The handlers are bound to this object by bare pointer, so it has to live as long as the canvas
// can send events.
void ViewInput::BindEvents() {
  view_.Canvas().Bind(wxEVT_KEY_DOWN, &ViewInput::OnKeyDown, this);
  view_.Canvas().Bind(wxEVT_MOUSEWHEEL, &ViewInput::OnWheel, this);
  view_.Canvas().Bind(wxEVT_MIDDLE_DOWN, &ViewInput::OnMiddleDown, this);
  view_.Canvas().Bind(wxEVT_MOTION, &ViewInput::OnMotion, this);
  view_.Canvas().Bind(wxEVT_LEAVE_WINDOW, &ViewInput::OnLeave, this);
  // wxWidgets sends gesture events only to a window on which EnableTouchEvents has been called.
  view_.Canvas().Bind(wxEVT_GESTURE_ZOOM, &ViewInput::OnZoomGesture, this);
  view_.Canvas().Bind(wxEVT_GESTURE_PAN, &ViewInput::OnPanGesture, this);
  view_.Canvas().Bind(wxEVT_LEFT_DOWN, &ViewInput::OnLeftDown, this);
  view_.Canvas().Bind(wxEVT_LEFT_UP, &ViewInput::OnLeftUp, this);
  view_.Canvas().Bind(wxEVT_MOUSE_CAPTURE_LOST, &ViewInput::OnCaptureLost, this);
  view_.Canvas().Bind(wxEVT_RIGHT_DOWN, &ViewInput::OnRightDown, this);
  view_.Canvas().Bind(wxEVT_RIGHT_UP, &ViewInput::OnRightUp, this);
  view_.Canvas().Bind(wxEVT_KEY_UP, &ViewInput::OnKeyUp, this);
}

void ViewInput::OnKeyUp(wxKeyEvent& e) {
  // Skipped first, so the key is still processed further whatever happens below.
  e.Skip();
  const std::uint32_t raw = e.GetRawKeyCode();
  // X keysyms: 0xffe1 and 0xffe3 are the left Shift and Control, 0xffe2 and 0xffe4 the right ones.
  // Both keys of a side share one flag, which OnKeyDown sets and reads to choose the end of the
  // calibration line.
  if (raw == 0xffe1 || raw == 0xffe3) leftModifier_ = false;
  if (raw == 0xffe2 || raw == 0xffe4) rightModifier_ = false;
  // The tool sees the changed modifiers at once.
  if ((e.GetKeyCode() == WXK_SHIFT || e.GetKeyCode() == WXK_CONTROL) && view_.MouseState().mode == MouseMode::Measure &&
      !view_.Context().edition.switches.ascom && view_.MeasurementsIfAny() && view_.MeasurementsIfAny()->CurrentLayer()) {
    // The pointer is asked from the system and converted to canvas coordinates, the same way as in
    // OnKeyDown.
    const wxPoint pointer = view_.Canvas().ScreenToClient(wxGetMousePosition());
    const std::uint32_t flags =
        (e.ControlDown() ? measure::kButtonControl : 0u) | (e.ShiftDown() ? measure::kButtonShift : 0u);
    view_.Tools().ModifierChanged(flags, {pointer.x, pointer.y});
  }
}

// A snapshot of what MouseState needs to decide about one event, so the decision itself does not
// have to ask the view. Scroll, zoom and captures change between events, so it is taken anew each
// time and not kept.
MouseFacts ViewInput::CurrentFacts() const {
  MouseFacts f;
  f.hasContent = view_.HasPicture();
  f.liveView = view_.IsLiveKind();
  f.astronomy = view_.Context().edition.switches.ascom;
  f.scroll = view_.ScrollPosition();
  f.imageRect = view_.GetImageRect();
  f.zoom = view_.Zoom();
  f.picture = view_.ImageSize();
  const wxSize client = view_.Canvas().GetClientSize();
  const PixelSize display = view_.DisplaySize();
  // One side too large is enough: a picture shown at 1000 x 500 in an 800 x 600 canvas counts as
  // having scroll bars.
  f.hasScrollBars = display.width > client.x || display.height > client.y;
  // Tells a capture held by another window from the canvas's own.
  const wxWindow* holder = wxWindow::GetCapture();
  f.otherCapture = holder != nullptr && holder != &view_.Canvas();
  f.handleHalf = view_.Context().view.metrics.handleSize;
  f.calibrationHalf = view_.Context().view.metrics.lineEndSize;
  // GetMetric returns -1 for a metric the platform does not know, so the threshold is held at 1
  // pixel or more.
  f.dragThreshold = {std::max(wxSystemSettings::GetMetric(wxSYS_DRAG_X, &view_.Canvas()), 1),
                     std::max(wxSystemSettings::GetMetric(wxSYS_DRAG_Y, &view_.Canvas()), 1)};
  f.calibrationOpen = view_.CalibrationDialog() != nullptr;
  f.hasLayers = view_.MeasurementsIfAny() && !view_.MeasurementsIfAny()->Layers().empty();
  f.hasCurrentLayer = view_.MeasurementsIfAny() && view_.MeasurementsIfAny()->CurrentLayer() != nullptr;
  f.crosshairStyle = view_.Context().settings.crossHair;
  if (view_.IsLiveKind()) {
    // A live picture goes out only through the live window, and only while the engine can grab.
    const bool can = view_.Events().dragOut && view_.LiveCapture();
    f.canDragStill = can && ravek_can_grab_still(view_.LiveCapture()) != 0;
    f.canDragFrame = can && ravek_can_grab(view_.LiveCapture(), 0) != 0;
  }
  if (const auto& tools = view_.Context().measure.drawingTools) {
    // The tool for the current kind is looked up to see whether it still holds an object that is
    // being drawn.
    f.measureKind = tools->currentKind;
    f.toolObjectInProgress = tools->SelectToolForKind().object != nullptr;
  }
  PointerConsumers& c = f.consumers;
  c.manual = view_.Counting().manual;
  c.countDialogOpen = view_.Counting().dialogOpen;
  c.countHistogramOpen = view_.Counting().histogramOpen;
  c.colourPick = view_.Counting().colourPick;
  if (view_.Segmentation()) {
    const count::SegmentationCount* seg = view_.Segmentation();
    // The lambda copies the two settings but keeps a bare pointer to the count. That is fine for
    // the one event the facts are made for; facts kept longer could point at a count that has
    // ended.
    c.segmentAt = [seg, hsv = view_.Counting().hsvValues, averaging = view_.Counting().averaging](IntPoint p) {
      return seg->ValuesAt(p.x, p.y, hsv, averaging);
    };
  }
  c.dpiScale = view_.Context().view.metrics.dpiScale;
  c.pickFocusZone = view_.CameraRectHooks().pickFocusZone;
  return f;
}

// CurrentFacts plus the camera rectangles, which are loaded again before each mouse event because
// they are kept outside the view. Besides filling the facts it writes into MouseState, so it must
// run before MouseState handles the event. Without a load hook the facts are returned alone.
MouseFacts ViewInput::Prepare() {
  MouseFacts f = CurrentFacts();
  if (!view_.CameraRectHooks().load) return f;
  std::array<OverlayState, kOverlaySlots> loaded{};
  view_.CameraRectHooks().load(loaded, f.camera);
  for (std::size_t i = 0; i < kOverlaySlots; ++i) {
    // Just the visibility and the rectangle are taken over; whatever else MouseState keeps for the
    // overlay survives the load.
    view_.MouseState().overlays[i].shown = loaded[i].shown;
    view_.MouseState().overlays[i].rect = loaded[i].rect;
  }
  return f;
}

void ViewInput::ShowCursor(ViewCursor cursor) {
  // Motion events ask for a cursor constantly; remembering the last one avoids building and
  // setting the same cursor again and again.
  if (cursor == ViewCursor::Unchanged || cursor == shownCursor_) return;
  shownCursor_ = cursor;
  view_.Canvas().SetCursor(MakeViewCursor(cursor));
}

// Carries out what MouseState decided, in a fixed order: capture, cursor and scrolling first, then
// camera rectangles, tools, count and callbacks, and the repaint last so that it shows the result
// of all of them. Flags and the client point are passed on to the measurement tools.
void ViewInput::ApplyMouse(const MouseEffects& e, IntPoint client, std::uint32_t flags) {
  // Both steps check HasCapture, since wxWidgets asserts when a window releases a capture it does
  // not hold. That case arises after the system has taken the capture away.
  if (e.release && view_.Canvas().HasCapture()) view_.Canvas().ReleaseMouse();
  if (e.capture && !view_.Canvas().HasCapture()) view_.Canvas().CaptureMouse();
  ShowCursor(e.cursor);
  if (e.scrollBy.x != 0 || e.scrollBy.y != 0) view_.ScrollByDelta(e.scrollBy.x, e.scrollBy.y);
  // Also done when the drag ends, so the dialog holds the final length of the line.
  if ((e.calibrationMoved || e.calibrationEnded) && view_.CalibrationDialog())
    view_.CalibrationDialog()->SetMeasuredLine(view_.MouseState().calibration.x1, view_.MouseState().calibration.y1, view_.MouseState().calibration.x2,
                                      view_.MouseState().calibration.y2);
  if (e.modeChanged) {
    // Kept in the context and not just in this view, then announced so that whoever shows the mode
    // can follow.
    view_.Context().view.lastMouseMode = *e.modeChanged;
    if (view_.Events().gridChanged) view_.Events().gridChanged();
  }
  if (e.dragOut) {
    // A dragOut handler takes precedence; without one the edited picture is offered as a bitmap.
    if (view_.Events().dragOut) {
      view_.Events().dragOut(*e.dragOut);
    } else if (view_.EditedImage()) {
      // The whole picture as a bitmap; a failed conversion drops the drag silently.
      const wxImage picture = PictureToWxImage(view_.EditedImage());
      if (picture.IsOk()) {
        wxBitmapDataObject data{wxBitmap(picture)};
        wxDropSource source(data, &view_.Canvas());
        // DoDragDrop returns once the drop is over or cancelled, so the data and source can live
        // on the stack.
        source.DoDragDrop(wxDrag_AllowMove);
      }
    }
  }
  // Rectangles are written back while an overlay or grey drag runs, on a release, or when there is
  // something to send, and not for repaints with other causes such as a pan. Storing comes before
  // sending, so the receiver finds the new rectangles in place.
  if (view_.CameraRectHooks().store && e.repaint &&
      (view_.MouseState().Drag() == MouseDrag::Overlay || view_.MouseState().Drag() == MouseDrag::Grey || e.release || !e.sends.empty())) {
    for (std::size_t i = 0; i < kOverlaySlots; ++i)
      if (view_.MouseState().overlays[i].shown) view_.CameraRectHooks().store(static_cast<OverlaySlot>(i), view_.MouseState().overlays[i].rect);
  }
  if (view_.CameraRectHooks().send)
    for (const OverlaySend& send : e.sends) view_.CameraRectHooks().send(send.slot, send.final);
  if (e.objectSelect) {
    // Right press in Track: Object Select, which the view refuses without a layer.
    if (!view_.SetMeasureKind(measure::kKindSelect)) view_.MouseState().SetMode(MouseMode::Track);
  }
  if (e.tool != ToolCall::None && view_.MeasurementsIfAny()) {
    view_.PrepareMeasurementView();  // the set maps client points with the view's zoom and scroll
    measure::ToolInput input = view_.Tools();
    const measure::IPoint p{client.x, client.y};
    switch (e.tool) {
      case ToolCall::ButtonDown: input.LeftDown(flags, p); break;
      case ToolCall::ButtonUp: {
        input.LeftUp(flags, p);
        // Kinds whose release may change what a line profile samples.
        static constexpr std::int32_t kProfileKinds[] = {1, 5, 8, 19, 20, 24, 25, 27, 28, 29, 30, 34};
        // Read after LeftUp, so this is the kind in force once the release has been handled. For
        // kinds not in the list the profile is left alone.
        const std::int32_t kind = view_.CurrentMeasureKind();
        if (view_.LineProfileRefresh() && std::find(std::begin(kProfileKinds), std::end(kProfileKinds), kind) !=
                                      std::end(kProfileKinds))
          view_.LineProfileRefresh()();
        break;
      }
      case ToolCall::Move: input.Move(flags, p); break;
      // Cancelling reaches the tool as a right button press; with Shift or Control in the flags it
      // can mean removing a vertex instead.
      case ToolCall::Cancel: input.RightDown(flags, p); break;
      case ToolCall::RightButtonUp: input.RightUp(flags, p); break;
      default: break;
    }
  }
  if (e.countChanged && view_.Counting().manualChanged) view_.Counting().manualChanged();
  if (e.pickedColour && view_.Counting().pickedColour) view_.Counting().pickedColour(*e.pickedColour);
  if (e.pixelColour && view_.Counting().pixelColour) view_.Counting().pixelColour(*e.pixelColour);
  // Must come before the commit: the last segment has to be cut into the pixels before CommitSplit
  // counts again.
  if (e.splitSegment) DrawSplitSegment();
  if (e.splitCommit) CommitSplit(*e.splitCommit);
  if (e.recount) view_.RecountInRoi();
  if (e.roiChanged) view_.StatusChanged();
  if ((e.roiChanged || e.cameraRoiResized) && view_.Events().roiChanged) view_.Events().roiChanged();
  if (e.repaint || e.recount || e.roiChanged) view_.Canvas().Refresh(false);
}

// Cuts just the newest segment, between the last two points; the earlier ones were drawn when
// their points were added. Fewer than two points or no edited picture does nothing.
void ViewInput::DrawSplitSegment() {
  const auto& points = view_.MouseState().splitPoints;
  if (points.size() < 2 || !view_.EditedImage()) return;
  // The cut is a one-pixel line of value 0 through the picture (rows from the bottom, as stored).
  const IntPoint a = points[points.size() - 2], b = points.back();
  const std::int32_t bytes = view_.EditedImage().Header().biBitCount / 8;
  // Whole bytes per pixel are needed: 24 bits give 3 and are drawn, while a 1-bit or 4-bit picture
  // gives 0 and is left untouched.
  if (bytes < 1 || bytes > 4) return;
  // The history may share the picture: the cut goes into a block of the view's own.
  if (!view_.EditedImage().MakeOwn()) return;
  const std::int32_t w = view_.EditedImage().Header().biWidth, h = std::abs(view_.EditedImage().Header().biHeight);
  // One step per pixel along the longer axis, so the line has no gaps. From (2, 3) to (6, 5) there
  // are 4 steps, x runs from 2 to 6 and y takes 3, 4, 4, 5, 5. Two equal points give 0 steps and
  // one pixel, which the test for 0 below keeps from dividing by zero.
  const std::int32_t steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
  for (std::int32_t i = 0; i <= steps; ++i) {
    const std::int32_t x = steps == 0 ? a.x : a.x + static_cast<std::int32_t>(std::lround(double(b.x - a.x) * i / steps));
    const std::int32_t y = steps == 0 ? a.y : a.y + static_cast<std::int32_t>(std::lround(double(b.y - a.y) * i / steps));
    // Checked for each pixel, so a segment that runs off the picture is still cut where it lies
    // inside.
    if (x < 0 || y < 0 || x >= w || y >= h) continue;
    std::fill_n(view_.EditedImage().Pixels() + static_cast<std::ptrdiff_t>(y) * view_.EditedImage().Stride() + x * bytes, bytes, std::uint8_t{0});
  }
  // The display copies were made from the pixels before the cut and would hide it.
  view_.DropCachedCopies();
}

// Makes a finished cut a step of the count and of the undo history. The id ties the two together:
// on undo and redo the history selects the split by it, and when the entry is removed it deletes
// the split by it.
void ViewInput::CommitSplit(const std::vector<IntPoint>& points) {
  const std::int32_t id = ++view_.Context().view.splitCounter;
  if (view_.Segmentation()) {
    std::vector<std::pair<std::int32_t, std::int32_t>> cut;
    for (const IntPoint& p : points) cut.emplace_back(p.x, p.y);
    // The split is registered before the recount, so that the recount already belongs to it.
    view_.Segmentation()->AddSplit(cut, id);
    view_.RecountInRoi();
    // The split renumbers the objects: a selection would now point at others.
    view_.RefreshSegmentation(true);
  }
  // No image goes with the entry. Stepping to it selects the split with this id in the count
  // instead of restoring pixels.
  view_.Context().undo.AddUndoEntry(view_.HistoryOwner(), ui::UiText("ids_objsplit"), nullptr, undo::UndoEntryType::SegmentationSplit,
                             static_cast<std::uint32_t>(id));
}

// The inset's counterpart of ApplyMouse. Its effects are carried out even when the event was not
// taken; a true result tells the handler to stop there.
bool ViewInput::ApplyInset(const ViewLiveInset::Reaction& r) {
  if (r.release && view_.Canvas().HasCapture()) view_.Canvas().ReleaseMouse();
  if (r.capture && !view_.Canvas().HasCapture()) view_.Canvas().CaptureMouse();
  ShowCursor(r.cursor);
  if (r.repaint) view_.Canvas().Refresh(false);
  return r.taken;
}

void ViewInput::OnLeftDown(wxMouseEvent& event) {
  // Asked before the focus moves: taking the focus activates the view's window.
  const bool activating = view_.InInactiveWindow();
  view_.Canvas().SetFocus();
  const wxPoint c = event.GetPosition();
  const wxSize size = view_.Canvas().GetClientSize();
  // An event taken by the inset ends here and is not skipped, so neither MouseState nor the
  // default handling sees it.
  if (view_.LiveInset() && ApplyInset(view_.LiveInset()->LeftDown({c.x, c.y}, {size.x, size.y}))) return;
  std::uint32_t flags = kMouseLeft;
  if (event.ShiftDown()) flags |= kMouseShift;
  if (event.ControlDown()) flags |= kMouseControl;
  MouseFacts facts = Prepare();
  // Lets MouseState tell a press that merely brings the window to the front from one meant for the
  // picture.
  facts.activatingPress = activating;
  const MouseEffects e = view_.MouseState().LeftDown(facts, {c.x, c.y}, flags);
  ApplyMouse(e, {c.x, c.y}, flags);
  // Skipped on request only. The other button handlers always skip once MouseState has had the
  // event.
  if (e.defaultProcessing) event.Skip();
}

// The left flag is left out because the button is already up. The last argument of LeftUp is true
// for a real release; CancelDrag and AbandonDrawing pass false.
void ViewInput::OnLeftUp(wxMouseEvent& event) {
  const wxPoint c = event.GetPosition();
  if (view_.LiveInset() && ApplyInset(view_.LiveInset()->LeftUp())) return;
  std::uint32_t flags = 0;
  if (event.ShiftDown()) flags |= kMouseShift;
  if (event.ControlDown()) flags |= kMouseControl;
  ApplyMouse(view_.MouseState().LeftUp(Prepare(), {c.x, c.y}, flags, true), {c.x, c.y}, flags);
  event.Skip();
}

void ViewInput::OnRightDown(wxMouseEvent& event) {
  const wxPoint c = event.GetPosition();
  // Shift or Control with the right button removes a polygon vertex: the tool needs them.
  std::uint32_t flags = kMouseRight;
  if (event.ShiftDown()) flags |= kMouseShift;
  if (event.ControlDown()) flags |= kMouseControl;
  // The right button goes straight to MouseState; the live inset is not asked about it.
  ApplyMouse(view_.MouseState().RightDown(Prepare(), {c.x, c.y}, flags), {c.x, c.y}, flags);
  event.Skip();
}

void ViewInput::OnRightUp(wxMouseEvent& event) {
  const wxPoint c = event.GetPosition();
  std::uint32_t flags = kMouseRight;
  if (event.ShiftDown()) flags |= kMouseShift;
  if (event.ControlDown()) flags |= kMouseControl;
  ApplyMouse(view_.MouseState().RightUp(Prepare(), {c.x, c.y}, flags), {c.x, c.y}, flags);
  event.Skip();
}

// Ends a running drag as if the button had been released at the current pointer position, but
// marked as not a real release. Release and repaint are forced, so the capture goes and the
// picture is redrawn whatever MouseState answers. Without a drag that holds the capture it does
// nothing.
void ViewInput::CancelDrag() {
  if (!view_.MouseState().HoldsCapture()) return;
  const wxPoint c = view_.Canvas().ScreenToClient(wxGetMousePosition());
  MouseEffects e = view_.MouseState().LeftUp(Prepare(), {c.x, c.y}, 0, false);
  e.release = true;
  e.repaint = true;
  ApplyMouse(e, {c.x, c.y}, 0);
}

// Drops objects half drawn or dragged, then ends the drag. The history calls for this before it
// reads back older measurements, since such an object belongs to the state being left.
void ViewInput::AbandonDrawing() {
  if (!view_.Context().edition.switches.ascom) {
    measure::DrawingTools& tools = view_.DrawingTools();
    // The tools are shared by the measurement sets of the session, so they are reset for each of
    // them, not just for this view's set.
    for (measure::MeasurementSet* set : view_.Context().measure.session.Sets()) tools.ResetTools(set, nullptr);
    tools.drawingWindow = nullptr;
  }
  // The tools have let go already: the release reaches no tool.
  if (!view_.MouseState().HoldsCapture()) return;
  const wxPoint c = view_.Canvas().ScreenToClient(wxGetMousePosition());
  MouseEffects e = view_.MouseState().LeftUp(Prepare(), {c.x, c.y}, 0, false);
  e.release = true;
  e.repaint = true;
  // This is the difference from CancelDrag, where the tool still receives the release and can
  // finish its object.
  e.tool = ToolCall::None;
  ApplyMouse(e, {c.x, c.y}, 0);
}

// wxWidgets requires a window that captures the mouse to handle this event, and asserts otherwise.
void ViewInput::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // A live inset's drag ends where it began, like a key would end it.
  if (view_.LiveInset()) ApplyInset(view_.LiveInset()->Key());
  // The capture is already gone at this point, so ApplyMouse finds none to release and just brings
  // the state to an end.
  CancelDrag();
}

// The first taker wins: live inset, Escape during a drag, calibration line, measurement tools,
// watermark and marker of a live picture, then scrolling and zoom. Moving a block changes who gets
// the arrow keys, which most of them use.
void ViewInput::OnKeyDown(wxKeyEvent& event) {
  if (view_.LiveInset() && ApplyInset(view_.LiveInset()->Key())) return;
  const int key = event.GetKeyCode();
  const bool ctrl = event.ControlDown();
  const wxSize c = view_.Canvas().GetClientSize();
  const IntPoint s = view_.ScrollPosition();
  // A page is half the canvas and a line a twentieth: at 800 x 600 that is 300 down for a page, 30
  // down and 40 across for a line. The lower limit of 1 keeps the keys working in a tiny canvas.
  const std::int32_t pageY = std::max(c.y / 2, 1), lineY = std::max(c.y / 20, 1), lineX = std::max(c.x / 20, 1);
  auto scrollTo = [this](std::int32_t x, std::int32_t y) {
    view_.Canvas().Scroll(std::max(x, 0), std::max(y, 0));
    // Scrolling from code does not go through the wheel handler, so the view is told here.
    view_.OnScrollChanged();
  };
  if (key == WXK_ESCAPE && view_.MouseState().HoldsCapture()) {
    CancelDrag();
    return;
  }
  // Which side's Control or Shift is down, for the calibration nudge (X keysyms).
  const std::uint32_t raw = event.GetRawKeyCode();
  if (raw == 0xffe1 || raw == 0xffe3) leftModifier_ = true;
  if (raw == 0xffe2 || raw == 0xffe4) rightModifier_ = true;
  const bool arrow = key == WXK_LEFT || key == WXK_RIGHT || key == WXK_UP || key == WXK_DOWN;
  // One pixel per key press, or zero. The nudge of the calibration line and the live actions below
  // use the same pair.
  const std::int32_t dx = key == WXK_LEFT ? -1 : key == WXK_RIGHT ? 1 : 0;
  const std::int32_t dy = key == WXK_UP ? -1 : key == WXK_DOWN ? 1 : 0;
  if (view_.CalibrationDialog() && arrow && (ctrl || event.ShiftDown())) {
    // A left-hand modifier picks the first end, a right-hand one the second.
    const std::int32_t part = leftModifier_ || !rightModifier_ ? 0 : 1;
    // The dialog is told only when the line really moved; the picture's size goes along as the
    // limit.
    if (MoveCalibrationLine(part, dx, dy, view_.MouseState().calibration, view_.ImageSize()))
      view_.CalibrationDialog()->SetMeasuredLine(view_.MouseState().calibration.x1, view_.MouseState().calibration.y1, view_.MouseState().calibration.x2,
                                        view_.MouseState().calibration.y2);
    view_.Canvas().Refresh(false);
    return;
  }
  // The tool keys need a current layer only; the modifier's synthetic move, Measure mode too.
  if (!view_.Context().edition.switches.ascom && view_.MeasurementsIfAny() && view_.MeasurementsIfAny()->CurrentLayer()) {
    // The tools map the pointer with the view's zoom and scroll, so these must be current before
    // the key reaches them.
    view_.PrepareMeasurementView();
    const wxPoint pointer = view_.Canvas().ScreenToClient(wxGetMousePosition());
    const std::uint32_t flags = (ctrl ? measure::kButtonControl : 0u) | (event.ShiftDown() ? measure::kButtonShift : 0u);
    if (key == WXK_SHIFT || key == WXK_CONTROL) {
      if (view_.MouseState().mode == MouseMode::Measure) view_.Tools().ModifierChanged(flags, {pointer.x, pointer.y});
      // With a current layer, Shift and Control stop here in any mode; in Measure mode the tool
      // hears of them first.
      return;
    }
    // A key outside this list gets code 0, skips the tool and goes on to the blocks below.
    const std::int32_t code = key == WXK_DELETE ? measure::kKeyDelete
                              : key == 'A'      ? measure::kKeyA
                              : key == WXK_LEFT ? measure::kKeyLeft
                              : key == WXK_UP   ? measure::kKeyUp
                              : key == WXK_RIGHT ? measure::kKeyRight
                              : key == WXK_DOWN ? measure::kKeyDown
                                                : 0;
    // The second argument tells a repeated press (2) from a first one (1). A result other than 0
    // means the tool used the key; with 0 an arrow key is free to scroll the picture.
    if (code != 0 && view_.Tools().KeyDown(code, event.IsAutoRepeat() ? 2 : 1, flags, {pointer.x, pointer.y}) != 0) {
      if (view_.LineProfileRefresh()) view_.LineProfileRefresh()();
      return;
    }
  }
  if (view_.IsLiveKind() && view_.LiveCapture() && arrow && (ctrl || event.ShiftDown())) {
    // The choice depends on the direction, the modifiers and what the engine can do at the moment.
    // With None the key falls through to scrolling.
    switch (LiveArrowKey(dx != 0, ctrl, event.ShiftDown(), ravek_water_can(view_.LiveCapture()) != FALSE,
                         ravek_markergeo_can(view_.LiveCapture()) != FALSE)) {
      // Turning happens by dx, so the left arrow turns one step one way and the right arrow one
      // step the other.
      case LiveArrowAction::TurnWatermark: ravek_water_rotate(view_.LiveCapture(), dx * kWatermarkTurnStep); view_.Canvas().Refresh(false); return;
      case LiveArrowAction::MoveMarker: ravek_markergeo_move(view_.LiveCapture(), dx, dy); view_.Canvas().Refresh(false); return;
      case LiveArrowAction::MoveWatermark: ravek_water_move(view_.LiveCapture(), dx, dy); view_.Canvas().Refresh(false); return;
      case LiveArrowAction::None: break;
    }
  }
  switch (key) {
    case WXK_PAGEUP: scrollTo(s.x, s.y - pageY); return;
    case WXK_PAGEDOWN: scrollTo(s.x, s.y + pageY); return;
    case WXK_UP: scrollTo(s.x, s.y - lineY); return;
    case WXK_DOWN: scrollTo(s.x, s.y + lineY); return;
    case WXK_LEFT: scrollTo(s.x - lineX, s.y); return;
    case WXK_RIGHT: scrollTo(s.x + lineX, s.y); return;
    case WXK_HOME: scrollTo(s.x, 0); return;
    // The full display height lies past the last position; the scrolled window stops at its end.
    case WXK_END: scrollTo(s.x, view_.DisplaySize().height); return;
    // SetZoomPercent takes a FitMode value in place of a percentage, so this key and Ctrl+0 fit
    // the picture to the window.
    case WXK_NUMPAD_MULTIPLY: view_.SetZoomPercent(static_cast<std::int32_t>(FitMode::Window)); return;
    case WXK_NUMPAD_DIVIDE:
      if (view_.ActualSizeEnabled()) view_.SetZoomPercent(100);
      return;
    default: break;
  }
  if (ctrl) {
    switch (key) {
      // From 1 to 5 the digit is the divisor of 100 percent, in whole percent: Ctrl+3 gives 33 and
      // Ctrl+5 gives 20.
      case '0': case WXK_NUMPAD0: view_.SetZoomPercent(static_cast<std::int32_t>(FitMode::Window)); return;
      case '1': case WXK_NUMPAD1: view_.SetZoomPercent(100); return;
      case '2': case WXK_NUMPAD2: view_.SetZoomPercent(50); return;
      case '3': case WXK_NUMPAD3: view_.SetZoomPercent(33); return;
      case '4': case WXK_NUMPAD4: view_.SetZoomPercent(25); return;
      case '5': case WXK_NUMPAD5: view_.SetZoomPercent(20); return;
      case '+': case '=': case WXK_NUMPAD_ADD: view_.ZoomStep(true); return;
      case '-': case WXK_NUMPAD_SUBTRACT: view_.ZoomStep(false); return;
      default: break;
    }
  }
  // Digits, plus and minus without Ctrl do nothing.
  if ((key >= '0' && key <= '9') || key == '+' || key == '-' || key == '=' ||
      (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD9) || key == WXK_NUMPAD_ADD || key == WXK_NUMPAD_SUBTRACT)
    return;
  // Keys nobody used go on to the default handling.
  event.Skip();
}

void ViewInput::OnWheel(wxMouseEvent& event) {
  // With the ctrlZoom setting on, a plain wheel scrolls and Ctrl zooms; with it off, the wheel
  // zooms either way. A rotation of 0 changes nothing.
  if (!view_.Context().settings.ctrlZoom || event.ControlDown()) {
    if (event.GetWheelRotation() > 0)
      view_.ZoomStep(true);
    else if (event.GetWheelRotation() < 0)
      view_.ZoomStep(false);
    return;
  }
  event.Skip();
  // The skipped event scrolls the canvas after this handler returns, so the view is told later,
  // once the new position is in place.
  view_.Canvas().CallAfter([this] { view_.OnScrollChanged(); });
}

void ViewInput::OnMiddleDown(wxMouseEvent& event) {
  if (event.ShiftDown() || event.ControlDown())
    view_.SetZoomPercent(100);
  else
    view_.FitZoom(FitMode::Window);
}

void ViewInput::OnMotion(wxMouseEvent& event) {
  event.Skip();
  const wxPoint c = event.GetPosition();
  // Over the live inset the measurement tools do not act.
  const wxSize size = view_.Canvas().GetClientSize();
  // When the inset takes the motion, the pixel readout and the pointerMoved callback are left out
  // as well.
  if (view_.LiveInset() && ApplyInset(view_.LiveInset()->Motion({c.x, c.y}, {size.x, size.y}))) return;
  std::uint32_t flags = event.LeftIsDown() ? kMouseLeft : 0;
  if (event.ShiftDown()) flags |= kMouseShift;
  if (event.ControlDown()) flags |= kMouseControl;
  ApplyMouse(view_.MouseState().Move(Prepare(), {c.x, c.y}, flags, true), {c.x, c.y}, flags);
  // Runs after ApplyMouse, which may have scrolled the picture under the pointer.
  if (view_.MouseState().mode == MouseMode::Pipette) ShowPixelReadout({c.x, c.y});
  if (!view_.Events().pointerMoved) return;
  const IntRect r = view_.GetImageRect();
  const IntPoint s = view_.ScrollPosition();
  const wxPoint p = event.GetPosition();
  // The picture's rectangle is in scrolled coordinates, so the scroll position is added: a pointer
  // at (50, 40) with a scroll of (100, 0) is tested as (150, 40). The callback still gets the
  // canvas point, or nothing when the pointer is off the picture.
  if (r.Contains(p.x + s.x, p.y + s.y))
    view_.Events().pointerMoved(IntPoint{p.x, p.y});
  else
    view_.Events().pointerMoved(std::nullopt);
}

// Shows the value under the pointer for still pictures only. A point left of or above the picture
// gives an empty text, which clears the pane instead of leaving an old value there.
void ViewInput::ShowPixelReadout(IntPoint client) {
  if (view_.IsLiveKind() || !view_.HasImage() || !view_.Context().view.setStatusText) return;
  std::string text;
  const IntRect r = view_.GetImageRect();
  const IntPoint s = view_.ScrollPosition();
  // From canvas to picture: a pointer at 110, a scroll of 200 and a left edge at 10 give 300, and
  // at a zoom of 3/2 that is pixel 300 * 2 / 3 = 200. The 64-bit values keep the multiplication
  // from overflowing.
  const std::int64_t docX = client.x + s.x - r.left, docY = client.y + s.y - r.top;
  if (docX >= 0 && docY >= 0 && view_.Zoom().numerator > 0)
    text = PixelReadoutText(view_.EditedImage(), static_cast<std::int32_t>(docX * view_.Zoom().denominator / view_.Zoom().numerator),
                            static_cast<std::int32_t>(docY * view_.Zoom().denominator / view_.Zoom().numerator),
                            ui::UiText("ids_gray").ToStdString());
  view_.Context().view.setStatusText(kPanePixelReadout, wxString::FromUTF8(text));
}

void ViewInput::OnLeave(wxMouseEvent& event) {
  event.Skip();
  // Leaving the canvas counts as being off the picture, since no further motion event would say
  // so.
  if (view_.Events().pointerMoved) view_.Events().pointerMoved(std::nullopt);
}

void ViewInput::OnZoomGesture(wxZoomGestureEvent& event) {
  if (event.IsGestureStart()) {
    // The start sets the reference and does not zoom.
    lastGestureFactor_ = event.GetZoomFactor();
    return;
  }
  // The toolkit gives a scale factor; the change of the finger distance is taken as that
  // change over half the screen height.
  const std::int32_t screen = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y, &view_.Canvas());
  // On a screen 1080 high, a factor going from 1.0 to 1.1 counts as a change of 54; pinching
  // together gives a negative one.
  const std::int32_t change =
      static_cast<std::int32_t>((event.GetZoomFactor() - lastGestureFactor_) * screen / 2);
  // The reference moves only when a step is taken: a slow pinch whose every message stays
  // under a step still adds up, while a small wobble changes nothing.
  if (const auto percent = PinchZoomPercent(view_.Zoom(), change, screen)) {
    lastGestureFactor_ = event.GetZoomFactor();
    view_.SetZoomPercent(*percent);
  }
}

void ViewInput::OnPanGesture(wxPanGestureEvent& event) {
  const wxPoint delta = event.GetDelta();
  // A pan without movement is passed on, so that it does not count as handled.
  if (delta.x == 0 && delta.y == 0) {
    event.Skip();
    return;
  }
  view_.ScrollByDelta(delta.x, delta.y);
}

}  // namespace lumavist::view
