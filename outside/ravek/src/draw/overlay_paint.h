// Draws a session's overlays over a picture already drawn on a screen: the marker as
// lines, the scale bar and the texts in their corner. The same code serves a wxDC and a
// wxGraphicsContext through a small painter.
#pragma once

#include <wx/dc.h>
#include <wx/graphics.h>

#include <ctime>

#include "overlay/overlay.h"

namespace ravek {

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void Line(double x0, double y0, double x1, double y1, Rgb colour, int width) = 0;
  virtual void Fill(double x, double y, double w, double h, Rgb colour) = 0;
  virtual void Text(const wxString& text, const wxFont& font, Rgb colour, double x, double y) = 0;
  virtual wxSize Extent(const wxString& text, const wxFont& font) = 0;
};

class DcPainter final : public Painter {
 public:
  explicit DcPainter(wxDC& dc) : dc_(dc) {}
  void Line(double x0, double y0, double x1, double y1, Rgb colour, int width) override;
  void Fill(double x, double y, double w, double h, Rgb colour) override;
  void Text(const wxString& text, const wxFont& font, Rgb colour, double x, double y) override;
  wxSize Extent(const wxString& text, const wxFont& font) override;

 private:
  wxDC& dc_;
};

class GcPainter final : public Painter {
 public:
  explicit GcPainter(wxGraphicsContext& gc) : gc_(gc) {}
  void Line(double x0, double y0, double x1, double y1, Rgb colour, int width) override;
  void Fill(double x, double y, double w, double h, Rgb colour) override;
  void Text(const wxString& text, const wxFont& font, Rgb colour, double x, double y) override;
  wxSize Extent(const wxString& text, const wxFont& font) override;

 private:
  wxGraphicsContext& gc_;
};

// How picture pixels map to the screen: screen = offset + picture × scale.
struct ScreenMap {
  double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
};

// The marker over the picture, then the text block in the corner of `area` (the whole
// shown picture on the screen). `clarity` is the frame's mean neighbour difference.
void PaintOverlays(Painter& painter, const OverlayState& overlay, const ScreenMap& map, std::int32_t pictureWidth,
                   std::int32_t pictureHeight, const wxRect& area, const std::tm& now, double clarity);

}  // namespace ravek
