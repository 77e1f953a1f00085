/*
 * Connects the measurement tools to the image view. The two adapters hold no drawing state here:
 * they pass requests on to the view and its canvas, and each reaches the other through the view.
 * The drawing tools themselves live in the program's context, are made at the first request and
 * are then shared by the views using that context.
 */
#include "view/view_tool_window.h"

#include <memory>

#include <wx/cursor.h>
#include <wx/utils.h>

#include "context/app_context.h"
#include "measure/kind_styles.h"

namespace lumavist::view {

void ViewMeasureHandle::Invalidate(bool erase) { view_.Canvas().Refresh(erase); }

void ViewMeasureHandle::OnMeasurementEvent(std::int32_t event) { view_.OnMeasurementEvent(event); }

measure::ToolWindow* ViewMeasureHandle::ToolTarget() { return &view_.ToolTarget(); }

measure::ViewHandle* ViewToolWindow::View() { return &view_.MeasureHandle(); }

bool ViewToolWindow::HasCapture() const { return view_.Canvas().HasCapture(); }

// The paint fills the client area itself, so the background need not be erased first.
void ViewToolWindow::InvalidateWindow() { view_.Canvas().Refresh(false); }

wxWindow* ViewToolWindow::Window() { return &view_.Canvas(); }

// Fills the context's shared pointer when it is empty; later calls return the same object with its
// callbacks already set.
measure::DrawingTools& ViewToolWindow::DrawingTools() {
  AppContext& context = view_.Context();
  auto& tools = context.measure.drawingTools;
  if (!tools) {
    tools = std::make_shared<measure::DrawingTools>(context.measure.session);
    tools->rubberBandInPaint = 1;  // no XOR band outside the paint
    const measure::StyleDefaults& styles = context.measure.styles;
    // This and the callbacks below hold references into context.measure, so a changed style counts
    // from the next call without setting them again. The context must outlive any use of them.
    tools->rectDefaults = [&styles](std::int32_t subtype) { return measure::RectDefaultsOf(styles, subtype); };
    tools->textDefaults = [&styles] { return measure::TextDefaultsOf(styles.text); };
    tools->angleDefaults = [&state = context.measure](bool fourPoint) {
      return measure::AngleDefaultsOf(state.styles, fourPoint, state.session.labelColor);
    };
    tools->line2Defaults = [&state = context.measure](std::int32_t subtype) {
      return measure::Line2DefaultsOf(state.styles, subtype, state.session.labelColor);
    };
    tools->circleStyle = [&state = context.measure](std::int32_t subtype) {
      return measure::CircleStyleOf(state.styles, subtype);
    };
    tools->polyStyle = [&state = context.measure](std::int32_t category) {
      return measure::PolyDefaultsOf(state.styles, category, state.session.labelColor);
    };
  }
  return *tools;
}

// Right and bottom are one past the last pixel: an 800 by 600 canvas gives 0, 0, 800, 600.
measure::IRect ViewToolWindow::ClientRect() const {
  const wxSize c = view_.Canvas().GetClientSize();
  return {0, 0, c.x, c.y};
}

void ViewToolWindow::Beep() { wxBell(); }

// Stock cursors stand in while the program's own are not loaded.
void ViewToolWindow::SetCursor(measure::ToolCursor cursor, std::int32_t handle) {
  const measure::MeasureCursors& cursors = view_.Context().measure.cursors;
  view_.ForgetCursor();
  switch (cursor) {
    case measure::ToolCursor::Measure:
      if (cursors.loaded) measure::SetToolCursor(&view_.Canvas(), cursors, view_.Context().measure.CursorStyle());
      else view_.Canvas().SetCursor(wxCursor(wxCURSOR_CROSS));
      return;
    case measure::ToolCursor::Handle:
      // Numbers 1 to 8 index the handle cursors directly, so the range test guards the array
      // access. Any number that matches neither this range nor the two named slots gets the sizing
      // cursor.
      if (cursors.loaded && handle >= 1 && handle <= 8) view_.Canvas().SetCursor(cursors.handle[handle]);
      else if (cursors.loaded && handle == measure::kMoveCursorSlot) view_.Canvas().SetCursor(cursors.move);
      else if (cursors.loaded && handle == measure::kPointCursorSlot) view_.Canvas().SetCursor(cursors.point);
      else view_.Canvas().SetCursor(wxCursor(wxCURSOR_SIZING));
      return;
    case measure::ToolCursor::Label:
      view_.Canvas().SetCursor(cursors.loaded ? cursors.label : wxCursor(wxCURSOR_SIZING));
      return;
    case measure::ToolCursor::Move: view_.Canvas().SetCursor(cursors.loaded ? cursors.move : wxCursor(wxCURSOR_SIZING)); return;
    default: view_.Canvas().SetCursor(wxCursor(wxCURSOR_ARROW)); return;
  }
}

// Capturing only when not yet held keeps repeated requests from stacking, so a single release ends
// the capture.
void ViewToolWindow::CaptureMouse() {
  if (!view_.Canvas().HasCapture()) view_.Canvas().CaptureMouse();
}

// The toolkit asserts when a window releases a mouse it does not hold, as after the capture was
// lost, hence the test.
void ViewToolWindow::ReleaseMouse() {
  if (view_.Canvas().HasCapture()) view_.Canvas().ReleaseMouse();
}

}  // namespace lumavist::view
