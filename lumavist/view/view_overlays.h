// What the image view draws over its picture and measurements: the grid and a guide being
// dragged, the calibration line, the pointer crosshair, the manual count's marks, the
// measurement tool's band and the ROI with its handles, the same on both drawing paths.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "view/count_hooks.h"
#include "view/manual_count_marks.h"
#include "view/mouse_machine.h"
#include "view/view_geometry.h"
#include "view/view_surface.h"

class wxDC;
class wxGraphicsContext;

namespace lumavist::measure {
class BandPainter;
class CalibrateDialog;
class ToolInput;
}  // namespace lumavist::measure

namespace lumavist::view {

class GridState;

// A guide being dragged from a ruler: its document coordinate and direction.
struct GuideDrag {
  std::int32_t position;
  bool vertical;
};

// What the overlays read of the view beside its surface.
class OverlaidView : public ViewSurface {
 public:
  virtual const GridState& Grid() const = 0;
  virtual std::optional<GuideDrag> DraggedGuide() const = 0;
  // Mouse mode, ROI, calibration line and crosshair.
  virtual const MouseMachine& Mouse() const = 0;
  virtual const ViewCountHooks& Counting() const = 0;
  // Pixels per metre (0 uncalibrated), and units per metre of the current length unit.
  virtual double Resolution() const = 0;
  virtual double CurrentUnitRatio() const = 0;
  // The calibration dialog open on the view and its end-mark style.
  virtual measure::CalibrateDialog* CalibrationDialog() const = 0;
  virtual std::uint32_t EndPointStyle() const = 0;
  // Measure mode's input to the tool of the current kind.
  virtual measure::ToolInput Tools() = 0;
};

// The overlay strokes in client coordinates, drawn the same on both paths.
struct OverlayStrokes {
  std::vector<std::array<std::int32_t, 4>> grid;  // x1, y1, x2, y2
  std::optional<std::array<std::int32_t, 4>> dragLine;
  std::optional<IntRect> roi;
  IntRect clip;
  std::optional<std::array<std::int32_t, 4>> calibration;  // the line while calibrating
  wxString calibrationText;
  // With perpendicular end marks: one line through each end (none when it misses the picture).
  std::array<std::optional<std::array<std::int32_t, 4>>, 2> calibrationEnds;
  bool endLines = false;
  std::optional<std::vector<std::array<std::int32_t, 4>>> crosshair;  // the pointer crosshair
};

class ViewOverlays {
 public:
  explicit ViewOverlays(OverlaidView& view) : view_(view) {}
  ViewOverlays(const ViewOverlays&) = delete;
  ViewOverlays& operator=(const ViewOverlays&) = delete;

  void Draw(wxDC& dc);
  void Draw(wxGraphicsContext& gc);
  // The strokes of the view's present state.
  OverlayStrokes Build() const;

 private:
  // Client point of an image point.
  wxPoint ImageToClient(double x, double y) const;
  // How the manual count's marks are placed over the picture, or nullopt without a count.
  std::optional<count::MarkDrawing> CountMarkDrawing() const;
  void DrawCalibration(wxDC& dc, const OverlayStrokes& o);
  void DrawCalibration(wxGraphicsContext& gc, const OverlayStrokes& o);
  // The measurement tool's band, in Measure mode.
  void PaintToolBand(measure::BandPainter& painter, bool graphics);

  OverlaidView& view_;
};

}  // namespace lumavist::view
