// The image view as the measurement set and the measurement tools see it: the handle the
// set repaints through and hands its events back by, and the tool window the tools capture
// the mouse, set cursors and beep on.
#pragma once

#include <cstdint>

#include "measure/measurement_set.h"
#include "measure/tools/drawing_tools.h"

namespace lumavist::view {

class ImageViewWindow;

// How the set repaints its view.
class ViewMeasureHandle final : public measure::ViewHandle {
 public:
  explicit ViewMeasureHandle(ImageViewWindow& view) : view_(view) {}
  void Invalidate(bool erase) override;
  void OnMeasurementEvent(std::int32_t event) override;
  measure::ToolWindow* ToolTarget() override;

 private:
  ImageViewWindow& view_;
};

// The view as the measurement tools see it.
class ViewToolWindow final : public measure::ToolWindow {
 public:
  explicit ViewToolWindow(ImageViewWindow& view) : view_(view) {}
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
  ImageViewWindow& view_;
};

}  // namespace lumavist::view
