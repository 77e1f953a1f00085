/*
 * Draws measurement lines, shapes, handles and multi-line labels through either a wxDC or a
 * wxGraphicsContext, behind one interface. Callers set the fonts first; measuring and drawing then
 * use the object's font if valid, else the export font, else the label font. Text is split at line
 * feeds, converted to wxString and stacked line by line, with quarter turns about the box's
 * top-left corner. The device context path rounds coordinates to whole pixels, while the graphics
 * path keeps fractions and shifts odd-width lines by half a pixel. Fill methods take their brush
 * off again so that later outlines stay hollow.
 */
#include "measure/draw/wx_draw_targets.h"
#include "ui/colorref.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <wx/dc.h>
#include <wx/graphics.h>
#include <optional>

namespace lumavist::measure {

namespace {

// The views point into the caller's text and must not outlive it. The result is never empty: "a\n"
// gives "a" and "", and empty text gives one empty line. Only the line feed splits, so a carriage
// return stays in its line.
std::vector<std::u16string_view> Lines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(u'\n', start);
    lines.push_back(text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int32_t Round(double v) { return static_cast<std::int32_t>(std::lround(v)); }

// Where a line `down` pixels below the first starts when the text turns clockwise by
// `turns` quarter turns about the box's top-left corner.
wxPoint TurnedOffset(const IRect& box, std::int32_t down, std::int32_t turns) {
  // With y down, a clockwise quarter turn takes (dx, dy) to (-dy, dx). For down = 12, one turn
  // gives (-12, 0), two give (0, -12) and three give (12, 0).
  std::int32_t dx = 0, dy = down;
  for (std::int32_t i = 0; i < turns; ++i) {
    const std::int32_t t = dx;
    dx = -dy;
    dy = t;
  }
  return {box.left + dx, box.top + dy};
}

}  // namespace

wxString WxFromUtf16(std::u16string_view text) {
  std::wstring w;
  w.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // A high and a low surrogate join into one code point: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600. The extra ++i passes over the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner becomes the replacement character, so malformed text still
      // converts.
      cp = 0xFFFD;
    }
    // One wchar_t takes the whole code point, which relies on a 32-bit wchar_t as on Linux.
    w.push_back(static_cast<wchar_t>(cp));
  }
  return wxString(w);
}

wxPenStyle WxPenStyle(std::uint32_t style) {
  switch (style) {
    case kPenDash: return wxPENSTYLE_LONG_DASH;
    case kPenDot: return wxPENSTYLE_DOT;
    case kPenDashDot: return wxPENSTYLE_DOT_DASH;
    // This style draws properly only once the caller has also given the pen its dash array.
    case kPenDashDotDot: return wxPENSTYLE_USER_DASH;
    default: return wxPENSTYLE_SOLID;
  }
}

namespace {
// Dash, dot, dot: the one style wx has no name for.
const wxDash kDashDotDot[] = {6, 2, 1, 2, 1, 2};
}  // namespace

wxPen WxPen(const StrokePen& p, int width) {
  wxPen pen(ui::ToWxColour(p.colour), std::max(1, width), WxPenStyle(p.style));
  // wxPen keeps the pointer and does not copy the dashes, so the array must live as long as the
  // pens do; that is why it stands at namespace scope.
  if (p.style == kPenDashDotDot) pen.SetDashes(static_cast<int>(std::size(kDashDotDot)), kDashDotDot);
  // wx's default round cap would run past the end points and eat into the gaps of dashed lines.
  pen.SetCap(wxCAP_BUTT);
  return pen;
}

wxFont MakeExportFont(const ExportLabelFont& font, const wxFont& base) {
  // The sign of the height is dropped and zero is raised to one: -12 gives 12 pixels, 0 gives 1. A
  // width of 0 leaves the glyph width to the font.
  wxFontInfo info(wxSize(0, std::max(1, std::abs(font.height))));
  if (base.IsOk()) info.FaceName(base.GetFaceName());
  return wxFont(info.Weight(font.weight));
}

wxFont MakeObjectFont(const ObjectFont& font) {
  // The invalid font is a signal: Font() then passes on to the export or label font.
  if (font.height < 1) return wxFont();
  wxFontInfo info(wxSize(0, font.height));
  if (!font.face.empty()) info.FaceName(WxFromUtf16(font.face));
  // wx takes numeric weights from 1 to 1000, so a weight of 0 becomes 1.
  info.Weight(std::clamp(font.weight, 1, 1000)).Italic(font.italic).Underlined(font.underline)
      .Strikethrough(font.strikeOut);
  return wxFont(info);
}

// ---- device context

DcDrawTarget::DcDrawTarget(wxDC& dc, const wxFont& labelFont)
    : dc_(dc), labelFont_(labelFont), savedFont_(dc.GetFont()), savedText_(dc.GetTextForeground()) {}

// Puts back the font and text colour only; pen, brush and background mode stay as the last drawing
// left them.
DcDrawTarget::~DcDrawTarget() {
  if (savedFont_.IsOk()) dc_.SetFont(savedFont_);
  dc_.SetTextForeground(savedText_);
}

const wxFont& DcDrawTarget::Font() const {
  if (objectFont_.IsOk()) return objectFont_;
  return exportFont_.IsOk() ? exportFont_ : labelFont_;
}

void DcDrawTarget::SetObjectFont(const std::optional<ObjectFont>& font, const std::optional<IRect>& clip) {
  objectFont_ = font ? MakeObjectFont(*font) : wxFont();
  // The double modulo brings negative turns into 0 to 3: -1 becomes 3, and 5 becomes 1. Text turns
  // only with a valid object font; a fallback font draws upright.
  turns_ = font && objectFont_.IsOk() ? ((font->quarterTurns % 4) + 4) % 4 : 0;
  // Replaced on every call, so passing no clip lifts an earlier one.
  clip_ = clip;
}

std::int32_t DcDrawTarget::PixelsPerInch() const {
  const int ppi = dc_.GetPPI().y;
  // Falls back to 96 when the device reports no usable resolution.
  return ppi > 0 ? ppi : 96;
}

bool DcDrawTarget::HasLabelFont() const { return Font().IsOk(); }

// Gives the widest line and the sum of the line heights, for upright text: turns_ plays no part.
// Text that is empty or has no valid font measures 0 by 0.
TextSize DcDrawTarget::MeasureText(std::u16string_view text) {
  if (text.empty() || !HasLabelFont()) return {};
  dc_.SetFont(Font());
  TextSize size;
  for (const std::u16string_view line : Lines(text)) {
    wxCoord w = 0, h = 0;
    // An empty line is measured as a space to get its height, but adds nothing to the width. Three
    // lines of 15 pixels with the middle one empty are 45 high.
    dc_.GetTextExtent(line.empty() ? wxString(" ") : WxFromUtf16(line), &w, &h);
    size.width = std::max(size.width, line.empty() ? 0 : w);
    size.height += h;
  }
  return size;
}

// Only the box's top-left corner is used; the text is neither wrapped nor fitted to the box.
void DcDrawTarget::DrawText(std::u16string_view text, const IRect& box, std::uint32_t colour) {
  if (!HasLabelFont()) return;
  dc_.SetFont(Font());
  dc_.SetTextForeground(ui::ToWxColour(colour));
  dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  if (clip_ && clip_->IsEmpty()) return;  // nothing of the text shows
  std::optional<wxDCClipper> clipper;
  // This wxRect constructor counts both corners as inside, while right and bottom lie just outside
  // the clip: 10 to 20 becomes 10 to 19, still 10 pixels wide. The clipper lifts the clip when the
  // method returns.
  if (clip_) clipper.emplace(dc_, wxRect(wxPoint(clip_->left, clip_->top), wxPoint(clip_->right - 1, clip_->bottom - 1)));
  std::int32_t y = 0;
  for (const std::u16string_view line : Lines(text)) {
    const wxString s = line.empty() ? wxString(" ") : WxFromUtf16(line);
    wxCoord w = 0, h = 0;
    dc_.GetTextExtent(s, &w, &h);
    if (!line.empty()) {
      if (turns_ == 0) {
        dc_.DrawText(s, box.left, box.top + y);
      } else {
        // The line's offset below the first turns with the text; wx counts angles anticlockwise.
        const wxPoint at = TurnedOffset(box, y, turns_);
        // One clockwise turn is -90 degrees, two are -180.
        dc_.DrawRotatedText(s, at, -90.0 * turns_);
      }
    }
    // Empty lines advance too, so the spacing agrees with MeasureText.
    y += h;
  }
}

void DcDrawTarget::StrokeLine(const DPoint& a, const DPoint& b, const StrokePen& p) {
  // A width that rounds to 0 is raised to one pixel in WxPen.
  dc_.SetPen(WxPen(p, Round(p.width)));
  dc_.DrawLine(Round(a.x), Round(a.y), Round(b.x), Round(b.y));
}

void DcDrawTarget::FillPolygon(const std::vector<DPoint>& points, std::uint32_t colour) {
  if (points.size() < 3) return;
  std::vector<wxPoint> p;
  for (const DPoint& d : points) p.emplace_back(Round(d.x), Round(d.y));
  dc_.SetPen(*wxTRANSPARENT_PEN);
  dc_.SetBrush(wxBrush(ui::ToWxColour(colour)));
  dc_.DrawPolygon(static_cast<int>(p.size()), p.data());
  // The device context keeps its brush between calls, so a leftover one would fill shapes meant as
  // outlines. The transparent pen may stay, since the stroke methods select their own.
  dc_.SetBrush(*wxTRANSPARENT_BRUSH);
}

void DcDrawTarget::StrokeEllipse(const DPoint& c, double rx, double ry, const StrokePen& p) {
  dc_.SetPen(WxPen(p, Round(p.width)));
  dc_.SetBrush(*wxTRANSPARENT_BRUSH);
  dc_.DrawEllipse(Round(c.x - rx), Round(c.y - ry), Round(2 * rx), Round(2 * ry));
}

void DcDrawTarget::FillEllipse(const DPoint& c, double rx, double ry, std::uint32_t colour) {
  dc_.SetPen(*wxTRANSPARENT_PEN);
  dc_.SetBrush(wxBrush(ui::ToWxColour(colour)));
  dc_.DrawEllipse(Round(c.x - rx), Round(c.y - ry), Round(2 * rx), Round(2 * ry));
  dc_.SetBrush(*wxTRANSPARENT_BRUSH);
}

void DcDrawTarget::StrokeArc(const DPoint& c, double r, double start, double sweep, const StrokePen& p) {
  // The device's arcs run counter-clockwise in degrees with y up: a clockwise screen arc
  // from `start` is the counter-clockwise one from -(start + sweep) to -start.
  constexpr double kDegrees = 180 / 3.14159265358979323846;
  dc_.SetPen(WxPen(p, Round(p.width)));
  dc_.SetBrush(*wxTRANSPARENT_BRUSH);
  // Angles are in radians. With start 0 and a sweep of a quarter circle this passes -90 and 0:
  // from the bottom counter-clockwise to the right, the same curve as clockwise from right to
  // bottom.
  dc_.DrawEllipticArc(Round(c.x - r), Round(c.y - r), Round(2 * r), Round(2 * r), -(start + sweep) * kDegrees,
                      -start * kDegrees);
}

void DcDrawTarget::FillRing(const DPoint& c, double inner, double outer, std::uint32_t colour) {
  // Two circles filled by the odd-even rule leave the inner disc alone.
  auto circle = [&c](double r) {
    std::vector<wxPoint> points;
    // About two points per pixel of radius keeps the chords near 3 pixels long: a radius of 100
    // gives 200 points. The clamp raises a radius of 3 from 6 points to 8 and limits very large
    // circles.
    const int n = std::clamp(static_cast<int>(std::ceil(r * 2)), 8, 2048);
    for (int i = 0; i < n; ++i) {
      const double a = 2 * 3.14159265358979323846 * i / n;
      points.emplace_back(Round(c.x + r * std::cos(a)), Round(c.y + r * std::sin(a)));
    }
    return points;
  };
  std::vector<wxPoint> points = circle(outer);
  // Taken before the inner points are appended, as the vector's size then covers both circles.
  const int outerCount = static_cast<int>(points.size());
  const std::vector<wxPoint> in = circle(inner);
  points.insert(points.end(), in.begin(), in.end());
  const int counts[2] = {outerCount, static_cast<int>(in.size())};
  dc_.SetPen(*wxTRANSPARENT_PEN);
  dc_.SetBrush(wxBrush(ui::ToWxColour(colour)));
  // The points lie in one array, and the counts tell where the second polygon begins, so both must
  // keep the order outer, inner.
  dc_.DrawPolyPolygon(2, counts, points.data(), 0, 0, wxODDEVEN_RULE);
  dc_.SetBrush(*wxTRANSPARENT_BRUSH);
}

void DcDrawTarget::StrokeHandle(const DPoint& tl, const DPoint& br, std::uint32_t) {
  // The display servers here draw no inverting pen: a black square round a white one
  // shows on any picture.
  const int l = Round(tl.x), t = Round(tl.y), r = Round(br.x), b = Round(br.y);
  // The colour argument is ignored here, unlike in the graphics version.
  dc_.SetBrush(*wxTRANSPARENT_BRUSH);
  dc_.SetPen(wxPen(*wxBLACK, 1));
  dc_.DrawRectangle(l, t, r - l, b - t);
  // The white square is 2 pixels smaller each way, so both sides must exceed 2. A 7 pixel handle
  // gets a 5 pixel one inside it.
  if (r - l > 2 && b - t > 2) {
    dc_.SetPen(wxPen(*wxWHITE, 1));
    dc_.DrawRectangle(l + 1, t + 1, r - l - 2, b - t - 2);
  }
}

void DcDrawTarget::SetExportFont(const std::optional<ExportLabelFont>& font) {
  // Passing no font stores an invalid one, which sends Font() back to the label font. A valid
  // object font still comes first.
  exportFont_ = font ? MakeExportFont(*font, labelFont_) : wxFont();
}

// ---- graphics context

GcDrawTarget::GcDrawTarget(wxGraphicsContext& gc, const wxFont& labelFont) : gc_(gc), labelFont_(labelFont) {
  // Without antialiasing, edges stay hard and cover whole pixels.
  gc_.SetAntialiasMode(wxANTIALIAS_NONE);
}

const wxFont& GcDrawTarget::Font() const {
  if (objectFont_.IsOk()) return objectFont_;
  return exportFont_.IsOk() ? exportFont_ : labelFont_;
}

// The graphics path never clips texts.
void GcDrawTarget::SetObjectFont(const std::optional<ObjectFont>& font, const std::optional<IRect>&) {
  objectFont_ = font ? MakeObjectFont(*font) : wxFont();
  turns_ = font && objectFont_.IsOk() ? ((font->quarterTurns % 4) + 4) % 4 : 0;
}

bool GcDrawTarget::HasLabelFont() const { return Font().IsOk(); }

// Works like the device context version, but extents are fractional here and are rounded up line
// by line: a height of 14.3 counts as 15. The black is only needed by SetFont and does not affect
// the size.
TextSize GcDrawTarget::MeasureText(std::u16string_view text) {
  if (text.empty() || !HasLabelFont()) return {};
  gc_.SetFont(Font(), *wxBLACK);
  TextSize size;
  for (const std::u16string_view line : Lines(text)) {
    wxDouble w = 0, h = 0;
    gc_.GetTextExtent(line.empty() ? wxString(" ") : WxFromUtf16(line), &w, &h);
    size.width = std::max(size.width, line.empty() ? 0 : static_cast<std::int32_t>(std::ceil(w)));
    size.height += static_cast<std::int32_t>(std::ceil(h));
  }
  return size;
}

void GcDrawTarget::DrawText(std::u16string_view text, const IRect& box, std::uint32_t colour) {
  if (!HasLabelFont()) return;
  gc_.SetFont(Font(), ui::ToWxColour(colour));
  double y = 0;
  for (const std::u16string_view line : Lines(text)) {
    const wxString s = line.empty() ? wxString(" ") : WxFromUtf16(line);
    wxDouble w = 0, h = 0;
    gc_.GetTextExtent(s, &w, &h);
    if (!line.empty()) {
      if (turns_ == 0) {
        gc_.DrawText(s, box.left, box.top + y);
      } else {
        const wxPoint at = TurnedOffset(box, static_cast<std::int32_t>(y), turns_);
        // The graphics context's angle turns anticlockwise on the screen.
        gc_.DrawText(s, at.x, at.y, -turns_ * std::numbers::pi / 2);
      }
    }
    // Rounded up as in MeasureText, so the lines fill exactly the measured height.
    y += std::ceil(h);
  }
}

void GcDrawTarget::StrokeLine(const DPoint& a, const DPoint& b, const StrokePen& p) {
  // The width keeps its fraction but not below 1; only the parity test for the shift rounds it.
  const double width = std::max(1.0, p.width);
  wxGraphicsPenInfo info(ui::ToWxColour(p.colour), width, WxPenStyle(p.style));
  if (p.style == kPenDashDotDot) info.Dashes(static_cast<int>(std::size(kDashDotDot)), kDashDotDot);
  gc_.SetPen(gc_.CreatePen(info.Cap(wxCAP_BUTT)));
  // Odd widths sit on pixel centres so that a line of width 1 covers one pixel.
  const double shift = static_cast<int>(std::lround(width)) % 2 ? 0.5 : 0.0;
  // A horizontal line of width 1 at y = 10 is centred on 10.5 and covers pixel row 10. With width
  // 2 there is no shift, and it covers rows 9 and 10.
  gc_.StrokeLine(a.x + shift, a.y + shift, b.x + shift, b.y + shift);
}

void GcDrawTarget::FillPolygon(const std::vector<DPoint>& points, std::uint32_t colour) {
  if (points.size() < 3) return;
  wxGraphicsPath path = gc_.CreatePath();
  path.MoveToPoint(points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) path.AddLineToPoint(points[i].x, points[i].y);
  path.CloseSubpath();
  gc_.SetBrush(gc_.CreateBrush(wxBrush(ui::ToWxColour(colour))));
  // FillPath uses the brush alone, so whatever pen is set draws no outline.
  gc_.FillPath(path);
  gc_.SetBrush(wxNullGraphicsBrush);
}

void GcDrawTarget::StrokeEllipse(const DPoint& c, double rx, double ry, const StrokePen& p) {
  const double width = std::max(1.0, p.width);
  wxGraphicsPenInfo info(ui::ToWxColour(p.colour), width, WxPenStyle(p.style));
  if (p.style == kPenDashDotDot) info.Dashes(static_cast<int>(std::size(kDashDotDot)), kDashDotDot);
  gc_.SetPen(gc_.CreatePen(info.Cap(wxCAP_BUTT)));
  gc_.SetBrush(wxNullGraphicsBrush);
  wxGraphicsPath path = gc_.CreatePath();
  path.AddEllipse(c.x - rx, c.y - ry, 2 * rx, 2 * ry);
  gc_.StrokePath(path);
}

void GcDrawTarget::FillEllipse(const DPoint& c, double rx, double ry, std::uint32_t colour) {
  wxGraphicsPath path = gc_.CreatePath();
  path.AddEllipse(c.x - rx, c.y - ry, 2 * rx, 2 * ry);
  gc_.SetBrush(gc_.CreateBrush(wxBrush(ui::ToWxColour(colour))));
  gc_.FillPath(path);
  gc_.SetBrush(wxNullGraphicsBrush);
}

void GcDrawTarget::StrokeArc(const DPoint& c, double r, double start, double sweep, const StrokePen& p) {
  const double width = std::max(1.0, p.width);
  wxGraphicsPenInfo info(ui::ToWxColour(p.colour), width, WxPenStyle(p.style));
  if (p.style == kPenDashDotDot) info.Dashes(static_cast<int>(std::size(kDashDotDot)), kDashDotDot);
  gc_.SetPen(gc_.CreatePen(info.Cap(wxCAP_BUTT)));
  // The path's y grows downwards, so clockwise is the screen's clockwise.
  wxGraphicsPath path = gc_.CreatePath();
  // AddArc joins the current point to the arc's start with a line; moving there first leaves that
  // line without length.
  path.MoveToPoint(c.x + r * std::cos(start), c.y + r * std::sin(start));
  path.AddArc(c.x, c.y, r, start, start + sweep, true);
  gc_.StrokePath(path);
}

void GcDrawTarget::FillRing(const DPoint& c, double inner, double outer, std::uint32_t colour) {
  wxGraphicsPath path = gc_.CreatePath();
  path.AddCircle(c.x, c.y, outer);
  path.AddCircle(c.x, c.y, inner);
  gc_.SetBrush(gc_.CreateBrush(wxBrush(ui::ToWxColour(colour))));
  // Points within the inner circle lie inside two outlines, an even number, so the rule leaves
  // them unpainted.
  gc_.FillPath(path, wxODDEVEN_RULE);
  gc_.SetBrush(wxNullGraphicsBrush);
}

void GcDrawTarget::StrokeHandle(const DPoint& tl, const DPoint& br, std::uint32_t colour) {
  // Four one-pixel lines rather than a path, so that StrokeLine's half-pixel shift puts the sides
  // on whole pixels.
  const StrokePen pen{colour, kPenSolid, 1.0};
  StrokeLine(tl, {br.x, tl.y}, pen);
  StrokeLine({br.x, tl.y}, br, pen);
  StrokeLine(br, {tl.x, br.y}, pen);
  StrokeLine({tl.x, br.y}, tl, pen);
}

void GcDrawTarget::SetExportFont(const std::optional<ExportLabelFont>& font) {
  exportFont_ = font ? MakeExportFont(*font, labelFont_) : wxFont();
}

}  // namespace lumavist::measure
