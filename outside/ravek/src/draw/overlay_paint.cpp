/*
 * Paints the marker, the scale bar and the text rows through a Painter, whose two forms turn the
 * same calls into wxDC or wxGraphicsContext drawing. PaintOverlays maps the marker's segments from
 * picture to screen, then builds the text rows, measures them, lets PlaceTextRows set their places
 * and draws them. Measuring has to come before placing, because a row's box depends on its text
 * and bar. The painters only borrow their context, which must outlive them, and they leave pens,
 * brushes and fonts set in it.
 */
#include "draw/overlay_paint.h"

#include <wx/brush.h>
#include <wx/font.h>
#include <wx/pen.h>

#include <algorithm>
#include <cmath>

namespace ravek {
namespace {

wxColour ColourOf(Rgb c) { return wxColour(c.red, c.green, c.blue); }

wxFont FontOf(std::int32_t size, std::int32_t weight) {
  static constexpr int kWeights[] = {wxFONTWEIGHT_NORMAL, wxFONTWEIGHT_BOLD, wxFONTWEIGHT_HEAVY};
  // The size is a pixel height, and a width of 0 lets wx choose the matching width. A weight
  // outside 0 to 2 takes the nearest end of the table, so 5 gives heavy.
  return wxFont(wxFontInfo(wxSize(0, FontPixels(size))).Family(wxFONTFAMILY_SWISS).Weight(kWeights[std::clamp(weight, 0, 2)]));
}

// One row of the text block: a text, and for the scale a bar in front of it.
struct Row {
  wxString text;
  wxFont font;
  Rgb colour;
  // Zero marks a row without a bar, which then has no gap before its text either.
  double bar = 0;  // bar length in screen pixels
};

}  // namespace

// A wxDC draws on whole pixels, so coordinates are rounded here; the graphics context below takes
// the fractions.
void DcPainter::Line(double x0, double y0, double x1, double y1, Rgb colour, int width) {
  dc_.SetPen(wxPen(ColourOf(colour), width));
  dc_.DrawLine(wxRound(x0), wxRound(y0), wxRound(x1), wxRound(y1));
}

void DcPainter::Fill(double x, double y, double w, double h, Rgb colour) {
  // Without the transparent pen the rectangle would get an outline in the pen of the last line.
  dc_.SetPen(*wxTRANSPARENT_PEN);
  dc_.SetBrush(wxBrush(ColourOf(colour)));
  dc_.DrawRectangle(wxRound(x), wxRound(y), wxRound(w), wxRound(h));
}

void DcPainter::Text(const wxString& text, const wxFont& font, Rgb colour, double x, double y) {
  dc_.SetFont(font);
  dc_.SetTextForeground(ColourOf(colour));
  dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc_.DrawText(text, wxRound(x), wxRound(y));
}

wxSize DcPainter::Extent(const wxString& text, const wxFont& font) {
  dc_.SetFont(font);
  return dc_.GetTextExtent(text);
}

void GcPainter::Line(double x0, double y0, double x1, double y1, Rgb colour, int width) {
  gc_.SetPen(wxPen(ColourOf(colour), width));
  gc_.StrokeLine(x0, y0, x1, y1);
}

void GcPainter::Fill(double x, double y, double w, double h, Rgb colour) {
  gc_.SetPen(*wxTRANSPARENT_PEN);
  gc_.SetBrush(wxBrush(ColourOf(colour)));
  gc_.DrawRectangle(x, y, w, h);
}

void GcPainter::Text(const wxString& text, const wxFont& font, Rgb colour, double x, double y) {
  gc_.SetFont(font, ColourOf(colour));
  gc_.DrawText(text, x, y);
}

wxSize GcPainter::Extent(const wxString& text, const wxFont& font) {
  // The colour does not matter for measuring; Text sets the font again with the real one.
  gc_.SetFont(font, *wxBLACK);
  double w = 0, h = 0;
  gc_.GetTextExtent(text, &w, &h);
  // Rounded up, so a row's box is not narrower than its text.
  return wxSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

void PaintOverlays(Painter& painter, const OverlayState& overlay, const ScreenMap& map, std::int32_t pictureWidth,
                   std::int32_t pictureHeight, const wxRect& area, const std::tm& now, double clarity) {
  if (overlay.geo) {
    // A tenth of the scale bar, turned from screen into picture pixels so that the tick looks
    // equally long at any zoom. A bar of 100 at scale 2 gives 5 picture pixels, drawn as 10 on the
    // screen.
    const double tick = map.scaleX > 0 ? overlay.scale.tickLength / 10 / map.scaleX : 0;
    for (const Segment& s : MarkerSegments(*overlay.geo, overlay.geoDx, overlay.geoDy, pictureWidth, pictureHeight, tick))
      painter.Line(map.offsetX + s.x0 * map.scaleX, map.offsetY + s.y0 * map.scaleY, map.offsetX + s.x1 * map.scaleX,
                   map.offsetY + s.y1 * map.scaleY, FromColorref(overlay.geo->colour), 1);
  }
  if (!overlay.text) return;
  const MarkerText& t = *overlay.text;
  std::vector<Row> rows;
  for (const OverlayText& item : OverlayTexts(t, overlay.scale, now, clarity)) {
    Row r;
    r.text = wxString::FromUTF8(item.text);
    r.font = FontOf(item.role == TextRole::Scale || item.role == TextRole::Magnification ? t.scaleSize : t.fontSize,
                    t.fontWeight);
    r.colour = item.colour;
    if (item.role == TextRole::Scale) r.bar = std::max(0.0, overlay.scale.tickLength);
    rows.push_back(std::move(r));
  }
  std::vector<TextRowBox> boxes;
  std::vector<wxSize> sizes;
  for (const Row& r : rows) {
    sizes.push_back(painter.Extent(r.text, r.font));
    // The box spans bar, gap and text, so the whole row is placed as one piece.
    boxes.push_back({r.bar + (r.bar > 0 ? kScaleBarGap : 0) + sizes.back().x, static_cast<double>(sizes.back().y)});
  }
  // wxRect's right and bottom are the last pixels inside, so 1 is added to get the outer edges:
  // left 10 and width 100 give 109, and 110 is passed.
  PlaceTextRows(boxes, t.position, area.GetLeft(), area.GetTop(), area.GetRight() + 1, area.GetBottom() + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const wxSize size = sizes[i];
    const double x = boxes[i].x, top = boxes[i].top, width = boxes[i].width;
    // Background 0 paints none, 1 is black and other values are white, with a margin of 2 pixels
    // at the sides and 1 above and below.
    if (t.background != 0)
      painter.Fill(x - 2, top - 1, width + 4, size.y + 2, t.background == 1 ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
    if (r.bar > 0) {
      // For text 18 pixels high the bar is 3 thick and its end marks reach 6 up and down from the
      // middle; small text keeps a bar of 2.
      const int thickness = std::max(2, size.y / 6);
      const double mid = top + size.y / 2.0;
      painter.Line(x, mid, x + r.bar, mid, r.colour, thickness);
      painter.Line(x, mid - size.y / 3.0, x, mid + size.y / 3.0, r.colour, 1);
      painter.Line(x + r.bar, mid - size.y / 3.0, x + r.bar, mid + size.y / 3.0, r.colour, 1);
    }
    painter.Text(r.text, r.font, r.colour, x + r.bar + (r.bar > 0 ? kScaleBarGap : 0), top);
  }
}

}  // namespace ravek
