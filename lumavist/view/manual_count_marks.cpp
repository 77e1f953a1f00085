/*
 * Draws manual count marks by two paths, one on a wxDC and one on a wxGraphicsContext. Both walk
 * the categories in order, turn each mark's image position into a drawing position with the zoom
 * fraction and the origin, and size it from the category's mark size. Labels are running numbers
 * that restart at 1 in each category. The wxDC path goes through the shape drawing and puts the
 * DC's state back afterwards.
 */
#include "view/manual_count_marks.h"

#include <optional>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include "settings/mul_div.h"
#include "ui/colorref.h"

namespace lumavist::count {

namespace {

using settings::MulDiv;


// Scales the image position by numerator over denominator, then adds the origin: x 10 at zoom 3/2
// with origin 5 lands at 20. The denominator must not be zero, which both drawing functions check
// first.
wxPoint MarkCentre(const view::IntPoint& mark, const MarkDrawing& how) {
  return {how.origin.x + MulDiv(mark.x, how.zoomNumerator, how.zoomDenominator),
          how.origin.y + MulDiv(mark.y, how.zoomNumerator, how.zoomDenominator)};
}

}  // namespace

// The percentage is applied first and the resolution second: size 4 at 200 percent is 8, and at
// 144 dpi that becomes 12.
std::int32_t MarkHalfSize(std::uint8_t size, std::int32_t scalePercent, std::int32_t dpiX) {
  return MulDiv(MulDiv(size, scalePercent, 100), dpiX, 96);
}

// Takes size + 5 as a height in points, 72 to the inch: size 5 at 100 percent gives 10, which is
// 20 pixels at 144 dpi.
std::int32_t MarkLabelHeight(std::uint8_t size, std::int32_t scalePercent, std::int32_t dpiY) {
  return MulDiv(MulDiv(size + 5, scalePercent, 100), dpiY, 72);
}

// Leaves its own pen and brush selected in the DC, so the caller has to save and restore them.
void DrawMarkShape(wxDC& dc, std::uint8_t shape, const wxRect& r, std::uint32_t colour) {
  const wxColour c = ui::ToWxColour(colour);
  if (shape == kShapeSquare) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(c));
    dc.DrawRectangle(r);
    return;
  }
  dc.SetPen(wxPen(c, 1));
  dc.SetBrush(wxBrush(c));
  // The rectangle's right and bottom edges are exclusive, as in the polygon corners.
  const std::vector<view::IntPoint> corners = MarkShapePolygon(shape, r.x, r.y, r.x + r.width, r.y + r.height);
  if (corners.empty()) {
    dc.DrawEllipse(r);
    return;
  }
  std::vector<wxPoint> points;
  for (const view::IntPoint& p : corners) points.emplace_back(p.x, p.y);
  dc.DrawPolygon(static_cast<int>(points.size()), points.data());
}

void DrawMarksGdi(wxDC& dc, const std::vector<view::CountCategory>& categories, const MarkDrawing& how) {
  if (how.zoomDenominator == 0) return;
  const wxBrush oldBrush = dc.GetBrush();
  const wxPen oldPen = dc.GetPen();
  const wxFont oldFont = dc.GetFont();
  const wxColour oldText = dc.GetTextForeground();
  const int oldMode = dc.GetBackgroundMode();
  if (how.showSequence) dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  std::int32_t fontHeight = 0;
  for (const view::CountCategory& category : categories) {
    if (category.marks.empty()) continue;
    const std::int32_t h = MarkHalfSize(category.markSize, how.scalePercent, how.dpiX);
    const std::int32_t g = MarkLabelHeight(category.markSize, how.scalePercent, how.dpiY);
    if (how.showSequence) {
      dc.SetTextForeground(ui::ToWxColour(category.colour));
      // The label font is made again only when its height changes.
      if (g != fontHeight && g > 0) {
        fontHeight = g;
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        font.SetPixelSize(wxSize(0, g));
        font.SetNumericWeight(how.weight);
        dc.SetFont(font);
      }
    }
    // The number comes from the mark's place in its list, so deleting an earlier mark renumbers
    // the later ones.
    unsigned number = 0;
    for (const view::IntPoint& mark : category.marks) {
      const wxPoint c = MarkCentre(mark, how);
      // With the centre at (50, 40) and h 6, the box starts at (44, 34) and is 12 on a side.
      DrawMarkShape(dc, category.shape, wxRect(c.x - h, c.y - h, 2 * h, 2 * h), category.colour);
      ++number;
      if (how.showSequence) {
        // Left of the text at cx + 2h, vertically centred on the mark.
        const wxString text = wxString::Format("%u", number);
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, c.x + 2 * h, c.y - extent.GetHeight() / 2);
      }
    }
  }
  dc.SetBackgroundMode(oldMode);
  dc.SetTextForeground(oldText);
  dc.SetFont(oldFont);
  dc.SetPen(oldPen);
  dc.SetBrush(oldBrush);
}

void DrawMarksGc(wxGraphicsContext& gc, const std::vector<view::CountCategory>& categories, const MarkDrawing& how) {
  if (how.zoomDenominator == 0) return;
  gc.SetPen(*wxTRANSPARENT_PEN);
  for (const view::CountCategory& category : categories) {
    if (category.marks.empty()) continue;
    // The scale is fixed at 100 here, so scalePercent has no effect on this path.
    const std::int32_t h = MarkHalfSize(category.markSize, 100, how.dpiX);
    const wxColour colour = ui::ToWxColour(category.colour);
    gc.SetBrush(wxBrush(colour));
    if (how.showSequence) {
      wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
      gc.SetFont(font, colour);
    }
    unsigned number = 0;
    for (const view::IntPoint& mark : category.marks) {
      const wxPoint c = MarkCentre(mark, how);
      gc.DrawRectangle(c.x - h, c.y - h, 2 * h, 2 * h);
      ++number;
      if (how.showSequence) {
        const wxString text = wxString::Format("%u", number);
        double w = 0, th = 0;
        gc.GetTextExtent(text, &w, &th);
        gc.DrawText(text, c.x + 2 * h, c.y - th / 2);
      }
    }
  }
}

std::vector<view::IntPoint> MarkShapePolygon(std::uint8_t shape, std::int32_t l, std::int32_t t, std::int32_t r,
                                             std::int32_t b) {
  // The middle is a whole number: a box from 0 to 10 has its middle at 5, so the upward triangle
  // is (5, 0), (0, 10), (10, 10).
  const std::int32_t mx = (l + r) / 2, my = (t + b) / 2;
  switch (shape) {
    case kShapeTriangleUp: return {{mx, t}, {l, b}, {r, b}};
    case kShapeTriangleDown: return {{mx, b}, {l, t}, {r, t}};
    case kShapeTriangleRight: return {{l, t}, {l, b}, {r, my}};
    case kShapeTriangleLeft: return {{r, b}, {r, t}, {l, my}};
    case kShapeDiamond: return {{l, my}, {mx, t}, {r, my}, {mx, b}};
    default: return {};
  }
}

}  // namespace lumavist::count
