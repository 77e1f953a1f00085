// The two drawing paths of the view for measurement objects: a device context (screen
// painting without a graphics context, exports and burning into pixels) and a graphics
// context. Both draw label text in the application's label font, or an export's.
#pragma once

#include <optional>
#include <string_view>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/string.h>

#include "measure/draw_target.h"

class wxDC;
class wxGraphicsContext;

namespace lumavist::measure {

wxString WxFromUtf16(std::u16string_view text);
// The wx pen style of a pen style 0..4.
wxPenStyle WxPenStyle(std::uint32_t style);
// A device-context pen of the stroke's colour and style, `width` pixels wide (at least 1).
wxPen WxPen(const StrokePen& stroke, int width);
// An export label font: the pixel height and weight on the face of `base`.
wxFont MakeExportFont(const ExportLabelFont& font, const wxFont& base);
// An object's own font; invalid for a height below 1.
wxFont MakeObjectFont(const ObjectFont& font);

class DcDrawTarget : public DrawTarget {
 public:
  // `labelFont` may be invalid: then only an export font draws labels.
  DcDrawTarget(wxDC& dc, const wxFont& labelFont);
  ~DcDrawTarget() override;
  DcDrawTarget(const DcDrawTarget&) = delete;
  DcDrawTarget& operator=(const DcDrawTarget&) = delete;

  bool HasLabelFont() const override;
  TextSize MeasureText(std::u16string_view text) override;
  void DrawText(std::u16string_view text, const IRect& box, std::uint32_t colour) override;
  void StrokeLine(const DPoint& a, const DPoint& b, const StrokePen& pen) override;
  void FillPolygon(const std::vector<DPoint>& points, std::uint32_t colour) override;
  void StrokeEllipse(const DPoint& centre, double rx, double ry, const StrokePen& pen) override;
  void FillEllipse(const DPoint& centre, double rx, double ry, std::uint32_t colour) override;
  void StrokeArc(const DPoint& centre, double radius, double start, double sweep, const StrokePen& pen) override;
  void FillRing(const DPoint& centre, double inner, double outer, std::uint32_t colour) override;
  void StrokeHandle(const DPoint& topLeft, const DPoint& bottomRight, std::uint32_t colour) override;
  void SetExportFont(const std::optional<ExportLabelFont>& font) override;
  void SetObjectFont(const std::optional<ObjectFont>& font, const std::optional<IRect>& clip) override;
  std::int32_t PixelsPerInch() const override;

 private:
  const wxFont& Font() const;
  wxDC& dc_;
  wxFont labelFont_;
  wxFont exportFont_;
  wxFont objectFont_;
  std::int32_t turns_ = 0;
  std::optional<IRect> clip_;
  // Restored when the target goes, as the device context had them.
  wxFont savedFont_;
  wxColour savedText_;
};

class GcDrawTarget : public DrawTarget {
 public:
  GcDrawTarget(wxGraphicsContext& gc, const wxFont& labelFont);

  bool HasLabelFont() const override;
  TextSize MeasureText(std::u16string_view text) override;
  void DrawText(std::u16string_view text, const IRect& box, std::uint32_t colour) override;
  void StrokeLine(const DPoint& a, const DPoint& b, const StrokePen& pen) override;
  void FillPolygon(const std::vector<DPoint>& points, std::uint32_t colour) override;
  void StrokeEllipse(const DPoint& centre, double rx, double ry, const StrokePen& pen) override;
  void FillEllipse(const DPoint& centre, double rx, double ry, std::uint32_t colour) override;
  void StrokeArc(const DPoint& centre, double radius, double start, double sweep, const StrokePen& pen) override;
  void FillRing(const DPoint& centre, double inner, double outer, std::uint32_t colour) override;
  void StrokeHandle(const DPoint& topLeft, const DPoint& bottomRight, std::uint32_t colour) override;
  void SetExportFont(const std::optional<ExportLabelFont>& font) override;
  void SetObjectFont(const std::optional<ObjectFont>& font, const std::optional<IRect>& clip) override;

 private:
  const wxFont& Font() const;
  wxGraphicsContext& gc_;
  wxFont labelFont_;
  wxFont exportFont_;
  wxFont objectFont_;
  std::int32_t turns_ = 0;
};

}  // namespace lumavist::measure
