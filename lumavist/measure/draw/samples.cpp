/*
 * Paints small previews of arrow heads and line styles into a given rectangle of a device context.
 * Both samples fill the background, draw a line at mid-height that stops 4 pixels short of the
 * right edge, and put the caller's pen and brush back.
 */
#include "measure/draw/samples.h"

#include <wx/brush.h>
#include <wx/dc.h>

#include "measure/draw/wx_draw_targets.h"
#include "ui/colorref.h"

namespace lumavist::measure {

namespace {

// Leaves its own pen and brush selected, so callers save theirs first.
void FillBackground(wxDC& dc, const IRect& r, std::uint32_t background) {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ui::ToWxColour(background)));
  dc.DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

void DrawArrowSample(wxDC& dc, const IRect& item, std::uint32_t colour, std::uint32_t background, std::int32_t style) {
  const wxPen oldPen = dc.GetPen();
  const wxBrush oldBrush = dc.GetBrush();
  FillBackground(dc, item, background);
  const wxColour c = ui::ToWxColour(colour);
  dc.SetPen(WxPen({colour, kPenSolid, 0}, 1));
  const std::int32_t right = item.right - 4;
  const std::int32_t y = (item.top + item.bottom) / 2;
  dc.DrawLine(item.left, y, right, y);
  // For an item from (0, 0) to (60, 20) the tip is (56, 10) and the barbs start at (40, 6) and
  // (40, 14).
  const wxPoint tip(right, y), upper(right - 16, y - 4), lower(right - 16, y + 4);
  if (style == 1 || style == 4) {
    dc.DrawLine(upper, tip);
    dc.DrawLine(lower, tip);
  }
  if (style == 2 || style == 5) {
    const wxPoint head[] = {tip, upper, lower};
    dc.SetBrush(wxBrush(c));
    dc.DrawPolygon(3, head);
  }
  if (style >= 3 && style <= 5) dc.DrawLine(right, y - 4, right, y + 4);
  dc.SetPen(oldPen);
  dc.SetBrush(oldBrush);
}

void DrawLineStyleSample(wxDC& dc, const IRect& item, std::uint32_t colour, std::uint32_t background,
                         std::int32_t style) {
  // Tested before anything is painted or saved; it also keeps the cast to unsigned below within 0
  // to 4.
  if (style < 0 || style > 4) return;
  const wxPen oldPen = dc.GetPen();
  const wxBrush oldBrush = dc.GetBrush();
  FillBackground(dc, item, background);
  dc.SetPen(WxPen({colour, static_cast<std::uint32_t>(style), 0}, 1));
  const std::int32_t y = (item.top + item.bottom) / 2;
  dc.DrawLine(item.left, y, item.right - 4, y);
  dc.SetPen(oldPen);
  dc.SetBrush(oldBrush);
}

}  // namespace lumavist::measure
