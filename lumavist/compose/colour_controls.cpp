/*
 * Paints a hue strip and a colour swatch button, both drawn by hand in buffered paint handlers.
 * The strip maps pixel columns to entries of a ramp computed once at construction. The button
 * turns mouse and key input into an ordinary wxEVT_BUTTON, so its parent binds it like a native
 * button.
 */
#include "compose/colour_controls.h"
#include "ui/colorref.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/renderer.h>

namespace lumavist::compose {
namespace {


}  // namespace

CGradient::CGradient(wxWindow* parent, wxWindowID id, const wxSize& size, std::uint32_t baseColour)
    : wxControl(parent, id, wxDefaultPosition, size, wxBORDER_NONE), ramp_(MakeHueRamp(baseColour)) {
  // wxAutoBufferedPaintDC requires this background style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
}

std::int32_t CGradient::ColumnHue(std::int32_t column, std::int32_t width) {
  if (width <= 0) return 0;
  // With a width of 180, column 90 gives 180 and column 179 gives 358. The limit of 359 matters
  // for columns at or beyond the width, which would index past the ramp.
  return std::min<std::int32_t>(column * 360 / width, 359);
}

void CGradient::OnPaint() {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return;
  for (std::int32_t i = 0; i < size.x; ++i) {
    dc.SetPen(wxPen(ui::ToWxColour(ramp_[static_cast<std::size_t>(ColumnHue(i, size.x))]), 1));
    dc.DrawLine(i, 0, i, size.y);
  }
}

CExtraColorButton::CExtraColorButton(wxWindow* parent, wxWindowID id, const wxSize& size, std::uint32_t colour)
    : wxControl(parent, id, wxDefaultPosition, size, wxBORDER_NONE), colour_(colour & 0xFFFFFF) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
    pressed_ = true;
    CaptureMouse();
    Refresh();
  });
  // A click needs both press and release inside the button. The state is reset before Click(),
  // whose handler may run a dialog of its own.
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    if (HasCapture()) ReleaseMouse();
    const bool inside = wxRect(GetClientSize()).Contains(e.GetPosition());
    const bool was = pressed_;
    pressed_ = false;
    Refresh();
    if (was && inside) Click();
  });
  // wxWidgets expects a window that captures the mouse to handle losing it; the press is dropped
  // without a click.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    pressed_ = false;
    Refresh();
  });
  Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_SPACE || e.GetKeyCode() == WXK_RETURN) Click();
    e.Skip();
  });
}

void CExtraColorButton::SetColour(std::uint32_t colour) {
  // Keeps the three colour bytes and drops the top one.
  colour_ = colour & 0xFFFFFF;
  Refresh();
}

void CExtraColorButton::Click() {
  wxCommandEvent event(wxEVT_BUTTON, GetId());
  event.SetEventObject(this);
  ProcessWindowEvent(event);
}

void CExtraColorButton::OnPaint() {
  wxAutoBufferedPaintDC dc(this);
  const wxRect rect(GetClientSize());
  dc.SetBackground(GetParent()->GetBackgroundColour());
  dc.Clear();
  int flags = pressed_ ? static_cast<int>(wxCONTROL_PRESSED) : 0;
  if (!IsEnabled()) flags |= wxCONTROL_DISABLED;
  wxRendererNative::Get().DrawPushButton(this, dc, rect, flags);
  wxRect inner = rect;
  inner.Deflate(FromDIP(3));
  if (inner.width <= 0 || inner.height <= 0) return;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ui::ToWxColour(colour_)));
  dc.DrawRectangle(inner);
}

}  // namespace lumavist::compose
