/*
 * Draws what lies over the picture: grid, dragged guide, calibration line, crosshair, count marks,
 * tool band and ROI. Build turns the view's current state into strokes in client pixels, and the
 * two Draw methods paint that result, one through a wxDC and one through a wxGraphicsContext. Both
 * call Build anew, so no stroke is kept between paints. They share the painting order: the ROI
 * comes last, after the clip to the visible picture is lifted. The paths differ in places, for
 * instance the ROI is yellow on the wxDC and takes the system highlight colour on the graphics
 * context.
 */
#include "view/view_overlays.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include "context/app_context.h"
#include "measure/dialogs/calibrate_dialog.h"
#include "measure/tools/drawing_tools.h"
#include "shell/startup_state.h"
#include "ui/colorref.h"
#include "view/grid_overlay.h"
#include "viewstate/grid.h"
#include "view/render_overlays.h"

namespace lumavist::view {

namespace {

// The ROI outline colour; no profile value names one.
const wxColour kRoiColour(255, 255, 0);

const wxColour kCalibrationColour(255, 40, 40);

wxPenStyle GridPenStyle(std::int32_t style) {
  // Any number other than 1 to 3, zero and negatives included, gives a solid line.
  switch (style) {
    case 1: return wxPENSTYLE_LONG_DASH;
    case 2: return wxPENSTYLE_DOT;
    case 3: return wxPENSTYLE_DOT_DASH;
    default: return wxPENSTYLE_SOLID;
  }
}

// The eight handle squares of a rectangle, drawn half-size `h` around corners and edge middles.
std::array<wxRect, 8> HandleSquares(const IntRect& r, std::int32_t h) {
  // The middles use integer division, so edges at 10 and 21 put the middle handle at 15.
  const std::int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const IntPoint centres[8] = {{r.left, r.top},     {cx, r.top},    {r.right, r.top},   {r.right, cy},
                               {r.right, r.bottom}, {cx, r.bottom}, {r.left, r.bottom}, {r.left, cy}};
  std::array<wxRect, 8> out;
  // A side of 2h + 1 keeps the handle symmetric about its centre pixel: with h = 3 and a centre at
  // x = 10 the square covers pixels 7 to 13.
  for (int i = 0; i < 8; ++i) out[i] = wxRect(centres[i].x - h, centres[i].y - h, 2 * h + 1, 2 * h + 1);
  return out;
}

// The tools' bands on either drawing path: white dash-dot outlines, or dotted focus frames.
class DcBandPainter final : public measure::BandPainter {
 public:
  explicit DcBandPainter(wxDC& dc) : dc_(dc) {}
  void StrokeBand(const measure::IRect& b) override { Draw(b, wxPen(*wxWHITE, 1, wxPENSTYLE_DOT_DASH)); }
  void FocusBand(const measure::IRect& b) override { Draw(b, wxPen(*wxBLACK, 1, wxPENSTYLE_DOT)); }

 private:
  void Draw(const measure::IRect& band, const wxPen& pen) {
    // The width and height below are plain differences, so the edges have to be in order first; a
    // band pulled up or to the left could otherwise give negative sizes.
    const measure::IRect b = band.Normalized();
    dc_.SetPen(pen);
    dc_.SetBrush(*wxTRANSPARENT_BRUSH);
    dc_.DrawRectangle(b.left, b.top, b.right - b.left, b.bottom - b.top);
  }
  wxDC& dc_;
};

class GcBandPainter final : public measure::BandPainter {
 public:
  explicit GcBandPainter(wxGraphicsContext& gc) : gc_(gc) {}
  void StrokeBand(const measure::IRect& b) override { Draw(b, wxPen(*wxWHITE, 1, wxPENSTYLE_DOT_DASH)); }
  void FocusBand(const measure::IRect& b) override { Draw(b, wxPen(*wxBLACK, 1, wxPENSTYLE_DOT)); }

 private:
  void Draw(const measure::IRect& band, const wxPen& pen) {
    const measure::IRect b = band.Normalized();
    gc_.SetPen(pen);
    gc_.SetBrush(*wxTRANSPARENT_BRUSH);
    // The half-pixel shift puts the one-pixel outline on pixel centres.
    gc_.DrawRectangle(b.left + 0.5, b.top + 0.5, b.right - b.left, b.bottom - b.top);
  }
  wxGraphicsContext& gc_;
};

}  // namespace

OverlayStrokes ViewOverlays::Build() const {
  OverlayStrokes o;
  if (!view_.HasPicture()) return o;
  const wxSize c = view_.Canvas().GetClientSize();
  const IntRect r = view_.GetImageRect();
  const IntPoint s = view_.ScrollPosition();
  // Client position of the picture's top left corner after scrolling; negative once that corner is
  // scrolled out of the window.
  const std::int32_t ox = r.left - s.x, oy = r.top - s.y;
  const PixelSize d = view_.DisplaySize();
  // The part of the picture inside the client area. A picture 1000 wide with r.left 0, scrolled by
  // 100 in a client area 800 wide, has ox = -100 and a clip from 0 to min(900, 800) = 800. If
  // nothing is visible the clip is empty, and both Draw methods stop on that.
  o.clip = {std::max(ox, 0), std::max(oy, 0), std::min(ox + d.width, c.x), std::min(oy + d.height, c.y)};
  if (o.clip.IsEmpty()) return o;
  // Stays empty in any mode not handled below, and the two loops then add no lines.
  GridOffsets grid;
  const GridMode mode = view_.Grid().Mode();
  if (mode == GridMode::Auto) {
    grid = AutoGridOffsets(d, view_.Zoom(), view_.Resolution(), view_.CurrentUnitRatio(), view_.Context().startup.dpiY);
  } else if (mode == GridMode::Manual || mode == GridMode::Divided) {
    grid = GuideLineOffsets(view_.Grid().Lines(), view_.ImageSize(), view_.Zoom(), view_.Resolution());
  }
  // Rows first, then columns; lines outside the visible part are left out.
  for (std::int32_t off : grid.rows)
    if (oy + off >= o.clip.top && oy + off < o.clip.bottom) o.grid.push_back({o.clip.left, oy + off, o.clip.right, oy + off});
  for (std::int32_t off : grid.columns)
    if (ox + off >= o.clip.left && ox + off < o.clip.right) o.grid.push_back({ox + off, o.clip.top, ox + off, o.clip.bottom});
  if (const std::optional<GuideDrag> drag = view_.DraggedGuide()) {
    // The position is in the coordinates of r, before scrolling, so it is compared with r directly
    // and the scroll offset comes off only for drawing. The comparisons are strict: a guide on or
    // beyond the picture's edge gets no line.
    const std::int32_t p = drag->position;
    if (drag->vertical && p > r.left && p < r.right)
      o.dragLine = std::array<std::int32_t, 4>{p - s.x, o.clip.top, p - s.x, o.clip.bottom};
    else if (!drag->vertical && p > r.top && p < r.bottom)
      o.dragLine = std::array<std::int32_t, 4>{o.clip.left, p - s.y, o.clip.right, p - s.y};
  }
  std::optional<IntRect> roi;
  // A stored ROI wins over the band of a running drag. If the stored one comes out empty, nothing
  // is drawn and the band is not used in its place.
  if (view_.Mouse().roi)
    roi = RoiClientRect(*view_.Mouse().roi, r, view_.Zoom());
  else
    roi = view_.Mouse().Band(r);
  if (roi && !roi->IsEmpty()) o.roi = IntRect{roi->left - s.x, roi->top - s.y, roi->right - s.x, roi->bottom - s.y};
  if (view_.Mouse().crosshair && view_.Mouse().mode == MouseMode::Measure)
    o.crosshair = CrosshairLines(*view_.Mouse().crosshair, view_.Context().settings.crossHair, PixelSize{o.clip.right, o.clip.bottom});
  // The calibration line exists only while its dialog is open; without it o.calibration stays
  // unset and DrawCalibration returns at once.
  if (view_.CalibrationDialog()) {
    const wxPoint a = ImageToClient(view_.Mouse().calibration.x1, view_.Mouse().calibration.y1);
    const wxPoint b = ImageToClient(view_.Mouse().calibration.x2, view_.Mouse().calibration.y2);
    o.calibration = std::array<std::int32_t, 4>{a.x, a.y, b.x, b.y};
    o.endLines = view_.EndPointStyle() == 1;
    if (o.endLines) {
      const IntRect picture{r.left - s.x, r.top - s.y, r.right - s.x, r.bottom - s.y};
      // Both ends get the same direction, a to b, so the two end lines are parallel. They are
      // bounded by the whole scrolled picture, not by its visible part; the clip set in Draw cuts
      // off the rest.
      o.calibrationEnds[0] = PerpendicularInRect(a.x, a.y, b.x - a.x, b.y - a.y, picture);
      o.calibrationEnds[1] = PerpendicularInRect(b.x, b.y, b.x - a.x, b.y - a.y, picture);
    }
    o.calibrationText = view_.CalibrationDialog()->FormatCalibrationText();
  }
  return o;
}

wxPoint ViewOverlays::ImageToClient(double x, double y) const {
  const IntRect r = view_.GetImageRect();
  const IntPoint s = view_.ScrollPosition();
  // The cast keeps the fraction, since 1/2 in integers would be 0. A denominator of zero or less
  // counts as 100 percent. At zoom 1/2 with r.left 10 and scroll 4, x = 101 gives 10 - 4 + 50.5 =
  // 56.5, rounded to 57.
  const double scale = view_.Zoom().denominator > 0 ? static_cast<double>(view_.Zoom().numerator) / view_.Zoom().denominator : 1.0;
  return {static_cast<int>(std::lround(r.left - s.x + x * scale)), static_cast<int>(std::lround(r.top - s.y + y * scale))};
}

void ViewOverlays::DrawCalibration(wxDC& dc, const OverlayStrokes& o) {
  if (!o.calibration) return;
  const auto& l = *o.calibration;
  const std::int32_t h = view_.Context().view.metrics.handleDrawSize;
  dc.SetPen(wxPen(kCalibrationColour, 1));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawLine(l[0], l[1], l[2], l[3]);
  if (o.endLines) {
    dc.SetPen(wxPen(kCalibrationColour, 1, wxPENSTYLE_DOT));
    for (const auto& end : o.calibrationEnds)
      if (end) dc.DrawLine((*end)[0], (*end)[1], (*end)[2], (*end)[3]);
    dc.SetPen(wxPen(kCalibrationColour, 1));
  } else {
    // Here handleDrawSize is the full side of the square, whereas HandleSquares takes it as half
    // the side: a value of 6 gives 6 pixels here and 13 on the ROI.
    dc.DrawRectangle(l[0] - h / 2, l[1] - h / 2, h, h);
    dc.DrawRectangle(l[2] - h / 2, l[3] - h / 2, h, h);
  }
  if (o.calibrationText.empty()) return;
  dc.SetTextForeground(kCalibrationColour);
  // The text starts h pixels right of and below the line's middle: for (20, 40) to (120, 80) and h
  // = 6 that is (76, 66).
  dc.DrawText(o.calibrationText, (l[0] + l[2]) / 2 + h, (l[1] + l[3]) / 2 + h);
}

void ViewOverlays::DrawCalibration(wxGraphicsContext& gc, const OverlayStrokes& o) {
  if (!o.calibration) return;
  const auto& l = *o.calibration;
  const std::int32_t h = view_.Context().view.metrics.handleDrawSize;
  gc.SetAntialiasMode(wxANTIALIAS_NONE);
  gc.SetPen(wxPen(kCalibrationColour, 1));
  gc.SetBrush(*wxTRANSPARENT_BRUSH);
  gc.StrokeLine(l[0] + 0.5, l[1] + 0.5, l[2] + 0.5, l[3] + 0.5);
  if (o.endLines) {
    gc.SetPen(wxPen(kCalibrationColour, 1, wxPENSTYLE_DOT));
    for (const auto& end : o.calibrationEnds)
      if (end) gc.StrokeLine((*end)[0] + 0.5, (*end)[1] + 0.5, (*end)[2] + 0.5, (*end)[3] + 0.5);
    gc.SetPen(wxPen(kCalibrationColour, 1));
  } else {
    // A stroked outline reaches one pixel further than its size, so h - 1 covers the same pixels
    // as the wxDC version: with l[0] = 20 and h = 6 it runs from 17.5 to 22.5, pixels 17 to 22.
    gc.DrawRectangle(l[0] - h / 2 + 0.5, l[1] - h / 2 + 0.5, h - 1, h - 1);
    gc.DrawRectangle(l[2] - h / 2 + 0.5, l[3] - h / 2 + 0.5, h - 1, h - 1);
  }
  if (o.calibrationText.empty()) return;
  // A graphics context takes the text colour together with the font, so there is no separate
  // foreground call as on the wxDC.
  gc.SetFont(view_.Canvas().GetFont(), kCalibrationColour);
  gc.DrawText(o.calibrationText, (l[0] + l[2]) / 2 + h, (l[1] + l[3]) / 2 + h);
}

std::optional<count::MarkDrawing> ViewOverlays::CountMarkDrawing() const {
  // Both Draw methods dereference Counting().manual only when this returns a value, so the null
  // check here has to stay.
  if (!view_.Counting().manual || view_.Counting().manual->categories.empty()) return std::nullopt;
  count::MarkDrawing how;
  const ZoomFraction z = view_.Zoom();
  how.zoomNumerator = static_cast<std::int32_t>(z.numerator);
  how.zoomDenominator = static_cast<std::int32_t>(z.denominator);
  how.showSequence = view_.Counting().showSequence;
  // Adding 0.5 before the cast rounds to the nearest whole number: a scale of 1.25 gives 120.5,
  // cut to 120.
  how.dpiX = how.dpiY = static_cast<std::int32_t>(96 * view_.Context().view.metrics.dpiScale + 0.5);
  const wxPoint origin = ImageToClient(0, 0);
  how.origin = origin;
  return how;
}

void ViewOverlays::Draw(wxDC& dc) {
  const OverlayStrokes o = Build();
  if (o.clip.IsEmpty()) return;
  wxDCClipper clipper(dc, wxRect(o.clip.left, o.clip.top, o.clip.Width(), o.clip.Height()));
  const auto& st = view_.Context().settings;
  // A configured width below 1 is raised to 1.
  const wxPen gridPen(ui::ToWxColour(st.gridColour), std::max(st.gridPixel, 1), GridPenStyle(st.gridStyle));
  dc.SetPen(gridPen);
  for (const auto& l : o.grid) dc.DrawLine(l[0], l[1], l[2], l[3]);
  // Uses the grid pen still selected, so it has to come before DrawCalibration, which changes the
  // pen.
  if (o.dragLine) dc.DrawLine((*o.dragLine)[0], (*o.dragLine)[1], (*o.dragLine)[2], (*o.dragLine)[3]);
  DrawCalibration(dc, o);
  if (o.crosshair) {
    dc.SetPen(*wxBLACK_PEN);
    for (const auto& l : *o.crosshair) dc.DrawLine(l[0], l[1], l[2], l[3]);
  }
  if (const std::optional<count::MarkDrawing> how = CountMarkDrawing())
    count::DrawMarksGdi(dc, view_.Counting().manual->categories, *how);
  {
    DcBandPainter painter(dc);
    PaintToolBand(painter, false);
  }
  if (!o.roi) return;
  // Handles are centred on the ROI's corners and edges, so on a ROI that touches the picture's
  // edge the clip would cut them in half.
  dc.DestroyClippingRegion();
  const IntRect& q = *o.roi;
  dc.SetPen(wxPen(kRoiColour, 1, wxPENSTYLE_DOT));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  // wxDC leaves out a line's end point. Going round in one direction lets each side draw the
  // corner that the previous one left open.
  dc.DrawLine(q.left, q.top, q.right, q.top);
  dc.DrawLine(q.right, q.top, q.right, q.bottom);
  dc.DrawLine(q.right, q.bottom, q.left, q.bottom);
  dc.DrawLine(q.left, q.bottom, q.left, q.top);
  dc.SetPen(wxPen(kRoiColour, 1));
  for (const wxRect& square : HandleSquares(q, view_.Context().view.metrics.handleDrawSize)) dc.DrawRectangle(square);
}

void ViewOverlays::Draw(wxGraphicsContext& gc) {
  const OverlayStrokes o = Build();
  if (o.clip.IsEmpty()) return;
  const auto& st = view_.Context().settings;
  gc.PushState();
  gc.Clip(o.clip.left, o.clip.top, o.clip.Width(), o.clip.Height());
  gc.SetAntialiasMode(wxANTIALIAS_NONE);
  // The pen is one pixel wide here whatever gridPixel holds, which suits the half-pixel offsets
  // below.
  gc.SetPen(wxPen(ui::ToWxColour(st.gridColour), 1, GridPenStyle(st.gridStyle)));
  // Half-pixel centres so one-pixel lines cover whole pixels.
  for (const auto& l : o.grid) gc.StrokeLine(l[0] + 0.5, l[1] + 0.5, l[2] + 0.5, l[3] + 0.5);
  if (o.dragLine)
    gc.StrokeLine((*o.dragLine)[0] + 0.5, (*o.dragLine)[1] + 0.5, (*o.dragLine)[2] + 0.5, (*o.dragLine)[3] + 0.5);
  DrawCalibration(gc, o);
  if (o.crosshair) {
    gc.SetPen(*wxBLACK_PEN);
    for (const auto& l : *o.crosshair) gc.StrokeLine(l[0] + 0.5, l[1] + 0.5, l[2] + 0.5, l[3] + 0.5);
  }
  if (const std::optional<count::MarkDrawing> how = CountMarkDrawing())
    count::DrawMarksGc(gc, view_.Counting().manual->categories, *how);
  {
    GcBandPainter painter(gc);
    PaintToolBand(painter, true);
  }
  // Ends the clip from the matching PushState, so the ROI's handles can overhang the picture. The
  // ROI part sets its own antialias mode, brush and pens again.
  gc.PopState();
  if (!o.roi) return;
  const IntRect& q = *o.roi;
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  gc.SetAntialiasMode(wxANTIALIAS_NONE);
  gc.SetBrush(*wxTRANSPARENT_BRUSH);
  gc.SetPen(wxPen(highlight, 1, wxPENSTYLE_DOT));
  // With edges at 10 and 20 the right side is stroked at 20.5, pixel 20, the same column as on the
  // wxDC path.
  gc.DrawRectangle(q.left + 0.5, q.top + 0.5, q.Width(), q.Height());
  gc.SetPen(wxPen(highlight, 1));
  for (const wxRect& square : HandleSquares(q, view_.Context().view.metrics.handleDrawSize))
    gc.DrawRectangle(square.x + 0.5, square.y + 0.5, square.width - 1, square.height - 1);
}

void ViewOverlays::PaintToolBand(measure::BandPainter& painter, bool graphics) {
  // The tools are asked to paint only in Measure mode, with drawing tools present and measurements
  // on the view; Tools() is not called before these checks pass.
  if (view_.Mouse().mode != MouseMode::Measure || !view_.Context().measure.drawingTools || !view_.MeasurementsIfAny()) return;
  measure::ToolInput input = view_.Tools();
  if (graphics) input.PaintD2D(painter);
  else input.PaintGdi(painter);
}

}  // namespace lumavist::view
