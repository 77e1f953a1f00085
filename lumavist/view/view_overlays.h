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

#include "view/manual_count_marks.h"
#include "view/view_geometry.h"

class wxDC;
class wxGraphicsContext;

namespace lumavist::measure {
class BandPainter;
}

namespace lumavist::view {

class ImageViewWindow;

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
  explicit ViewOverlays(ImageViewWindow& view) : view_(view) {}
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

  ImageViewWindow& view_;
};

}  // namespace lumavist::view
