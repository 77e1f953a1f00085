// The image view as the measurement set and the measurement tools see it: the handle the
// set repaints through and hands its events back by, and the tool window the tools capture
// the mouse, set cursors and beep on.
#pragma once

#include <cstdint>

#include <wx/scrolwin.h>

#include "measure/measurement_set.h"
#include "measure/tools/drawing_tools.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::view {

// What the set's handle and the tool window ask of the view.
class ToolView {
 public:
  virtual ~ToolView() = default;
  virtual wxScrolled<wxWindow>& Canvas() = 0;
  virtual AppContext& Context() const = 0;
  // A set event handed back: a change of the current layer ends modes that no longer fit.
  virtual void OnMeasurementEvent(std::int32_t event) = 0;
  // The cursor is set again at the next mouse effect (a tool set its own).
  virtual void ForgetCursor() = 0;
  // The view's handle and tool window, each of which hands out the other.
  virtual measure::ViewHandle& MeasureHandle() = 0;
  virtual measure::ToolWindow& ToolTarget() = 0;
};

// How the set repaints its view.
class ViewMeasureHandle final : public measure::ViewHandle {
 public:
  explicit ViewMeasureHandle(ToolView& view) : view_(view) {}
  void Invalidate(bool erase) override;
  void OnMeasurementEvent(std::int32_t event) override;
  measure::ToolWindow* ToolTarget() override;

 private:
  ToolView& view_;
};

// The view as the measurement tools see it.
class ViewToolWindow final : public measure::ToolWindow {
 public:
  explicit ViewToolWindow(ToolView& view) : view_(view) {}
  measure::ViewHandle* View() override;
  measure::IRect ClientRect() const override;
  void Beep() override;
  void SetCursor(measure::ToolCursor cursor, std::int32_t handle) override;
  void CaptureMouse() override;
  void ReleaseMouse() override;
  bool HasCapture() const override;
  void InvalidateWindow() override;
  // The band is drawn by the paint pass from the tool's state.
  void DrawFocusRect(const measure::IRect&) override { InvalidateWindow(); }
  wxWindow* Window() override;

  // The program's drawing tools, made on first use, and their input on this window.
  measure::DrawingTools& DrawingTools();
  measure::ToolInput Input() { return measure::ToolInput(DrawingTools(), *this); }

 private:
  ToolView& view_;
};

}  // namespace lumavist::view
