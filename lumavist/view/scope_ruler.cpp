#include "view/scope_ruler.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "ui/ui_text.h"
#include "view/ruler_ticks.h"

namespace lumavist::view {

ScopeRuler::ScopeRuler(wxWindow* parent, RulerOrientation orientation, std::int32_t thickness, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE),
      orientation_(orientation),
      thickness_(thickness) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &ScopeRuler::OnPaint, this);
}

void ScopeRuler::SetZoom(ZoomFraction z) {
  zoom_ = z;
  Refresh();
}

void ScopeRuler::SetCalibration(double resolution, double unitsPerMetre) {
  resolution_ = resolution;
  unitsPerMetre_ = unitsPerMetre;
  Refresh();
}

void ScopeRuler::SetOrigin(std::int32_t x, std::int32_t y) {
  const bool changed = orientation_ == RulerOrientation::Horizontal ? x != originX_ : y != originY_;
  originX_ = x;
  originY_ = y;
  if (changed) Refresh();
}

void ScopeRuler::SetPointer(std::optional<std::int32_t> position) {
  if (position == pointer_) return;
  pointer_ = position;
  Refresh();
}

void ScopeRuler::SetGridMode(GridMode mode) {
  gridMode_ = mode;
  Refresh();
}

void ScopeRuler::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const bool horizontal = orientation_ == RulerOrientation::Horizontal;
  const wxSize size = GetClientSize();
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.Clear();
  dc.SetPen(wxPen(text, 1));
  dc.SetTextForeground(text);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const std::int32_t length = horizontal ? size.x : size.y;
  const std::int32_t depth = horizontal ? size.y : size.x;
  const std::int32_t T = thickness_;
  const std::int32_t shortEnd = T * 15 / 20, labelOffset = T * 5 / 20;
  if (originX_ != kNoOrigin) {
    const std::int32_t origin = horizontal ? originX_ : originY_;
    const bool calibrated = resolution_ > 0 && unitsPerMetre_ > 0;
    const auto ticks = calibrated ? CalibratedTicks(zoom_, unitsPerMetre_, resolution_, origin, Lead(), length)
                                  : UncalibratedTicks(zoom_, origin, Lead(), length);
    wxFont font = GetFont();
    font.SetPixelSize(wxSize(0, std::max(T * 12 / 20, 8)));
    dc.SetFont(font);
    for (const RulerTick& tick : ticks) {
      const std::int32_t from = tick.labelled ? 1 : shortEnd;
      if (horizontal)
        dc.DrawLine(tick.position, depth - 1, tick.position, from);
      else
        dc.DrawLine(depth - 1, tick.position, from, tick.position);
      if (!tick.labelled) continue;
      wxString label = wxString::FromUTF8(tick.label);
      if (calibrated && tick.label == "0") {
        std::int32_t exponent = 0;
        settings::NiceScaleBarLength(exponent, unitsPerMetre_, resolution_, zoom_.numerator, zoom_.denominator, 1.0, 96);
        if (RulerShowsFactor(horizontal, exponent))
          label += wxString::Format("(%s10^%d)", ui::UiText("ids_mul"), exponent);
      }
      if (horizontal)
        dc.DrawText(label, tick.position + labelOffset, 1);
      else
        dc.DrawRotatedText(label, 1, tick.position + labelOffset + dc.GetTextExtent(label).x, 90);
    }
  }
  // Guide start marker in manual-grid mode: a triangle at the ruler's start.
  if (gridMode_ == GridMode::Manual) {
    dc.SetBrush(wxBrush(text));
    const std::int32_t m = std::max(T * 8 / 20, 4);
    if (horizontal) {
      const wxPoint marker[3] = {{T - m / 2, depth - m}, {T + m / 2, depth - m}, {T, depth - 1}};
      dc.DrawPolygon(3, marker);
    } else {
      const wxPoint marker[3] = {{depth - m, 0}, {depth - m, m}, {depth - 1, m / 2}};
      dc.DrawPolygon(3, marker);
    }
  }
  if (pointer_) {
    dc.SetPen(wxPen(*wxRED, 1, wxPENSTYLE_DOT));
    const std::int32_t from = T * 8 / 20;
    if (horizontal)
      dc.DrawLine(*pointer_, from, *pointer_, depth);
    else
      dc.DrawLine(from, *pointer_, depth, *pointer_);
  }
  // The inner edge.
  dc.SetPen(wxPen(text, 1));
  if (horizontal)
    dc.DrawLine(0, depth - 1, size.x, depth - 1);
  else
    dc.DrawLine(depth - 1, 0, depth - 1, size.y);
}

}  // namespace lumavist::view
