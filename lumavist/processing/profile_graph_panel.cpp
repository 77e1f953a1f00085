/*
 * Shows a ProfileGraphModel in a wx window and turns mouse input into calls on it. The handlers go
 * through PressAt, DragTo, ReleaseAt and WheelBy, and a range change ends in Changed, which
 * repaints and runs the callback. Relayout gives the model its plot rectangle and must run again
 * when the size or the statistics line changes. Render draws into whatever wxDC it is given, so
 * the window and the off-screen bitmap share one drawing path.
 */
#include "processing/profile_graph_panel.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "image/clipboard_image.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

// Sizes at 96 dpi; each use passes through FromDIP.
constexpr int kMargin = 2, kArrow = 5, kTickGap = 5;

}  // namespace

ProfileGraphPanel::ProfileGraphPanel(wxWindow* parent, const wxSize& size, bool showStatistics)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      showStatistics_(showStatistics),
      font_(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {
  // wxAutoBufferedPaintDC needs this style: the paint handler then draws the background too, with
  // no separate erase to flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxClientDC dc(this);
  dc.SetFont(font_);
  const wxSize digits = dc.GetTextExtent("65535");
  lineHeight_ = dc.GetCharHeight();
  // The column left of the plot must hold the value labels, so it is measured from a five-digit
  // number in the font used for drawing.
  labelWidth_ = std::max(digits.x + FromDIP(8), 3 * dc.GetCharWidth() + 2);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC paint(this);
    Render(paint);
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // Before the repaint, so that Render finds the rectangle for the new size.
    Relayout();
    Refresh();
    e.Skip();
  });
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    SetFocus();
    if (!HasCapture()) PressAt(e.GetX(), e.GetY());
    // PressAt sets dragging_ only for a press inside the plot, so the mouse is captured just for a
    // real drag and the other handlers can take capture as its sign.
    if (dragging_ && !HasCapture()) CaptureMouse();
  });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    const PlotRect& plot = model_.Plot();
    const bool inside = e.GetX() >= plot.left && e.GetX() <= plot.right && e.GetY() >= plot.top && e.GetY() <= plot.bottom;
    SetCursor(wxCursor(dragging_ ? wxCURSOR_CLOSED_HAND : inside ? wxCURSOR_OPEN_HAND : wxCURSOR_ARROW));
    if (HasCapture()) DragTo(e.GetX(), e.GetY());
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    if (!HasCapture()) return;
    ReleaseMouse();
    ReleaseAt(e.GetX(), e.GetY());
  });
  // wxWidgets requires this handler of a window that captures the mouse. The capture is already
  // gone, so ReleaseMouse must not be called; the ranges panned so far stay.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    dragging_ = false;
    Refresh(false);
  });
  Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) { WheelBy(e.GetWheelRotation()); });
  // Last, because it needs the label width and line height measured above.
  Relayout();
}

void ProfileGraphPanel::Relayout() {
  const wxSize size = GetClientSize();
  const int m = FromDIP(kMargin), arrow = FromDIP(kArrow);
  // Room under the axis for the tick labels and, when shown, the statistics line; Render places
  // that line with the same height.
  const int band = lineHeight_ + 4 + (showStatistics_ ? lineHeight_ + FromDIP(8) : 0);
  // Twice the arrow size is left free at the top and right for the arrow heads. At 96 dpi the plot
  // starts 12 pixels down and ends 12 short of the right edge.
  model_.SetPlot({labelWidth_ + m, m + 2 * arrow, size.x - (2 * arrow + m), size.y - (band + m)}, GetDPI().y);
}

void ProfileGraphPanel::Changed() {
  // No erase is needed because Render fills the whole client area first.
  Refresh(false);
  if (changed_) changed_();
}

bool ProfileGraphPanel::SetSamples(const std::vector<ProfileSample>& samples, std::int32_t maximum,
                                   std::uint64_t tag) {
  const bool reset = model_.SetSamples(samples, maximum, tag);
  // Runs even when the ranges were kept, since the curves may still differ.
  Changed();
  return reset;
}

void ProfileGraphPanel::ZoomIn(bool horizontal) {
  model_.ZoomIn(horizontal);
  Changed();
}

void ProfileGraphPanel::ZoomOut(bool horizontal) {
  model_.ZoomOut(horizontal);
  Changed();
}

void ProfileGraphPanel::ResetZoom() {
  model_.ResetZoom();
  Changed();
}

void ProfileGraphPanel::SetShowStatistics(bool show) {
  showStatistics_ = show;
  Relayout();
  Changed();
}

void ProfileGraphPanel::SetBackColour(const wxColour& colour) {
  back_ = colour;
  Refresh(false);
}

wxPoint ProfileGraphPanel::Clamped(int x, int y) const {
  const PlotRect& plot = model_.Plot();
  // std::clamp needs its low limit not above the high one; in a window too small for a plot the
  // right or bottom can fall below the left or top.
  return {std::clamp(x, plot.left, std::max(plot.left, plot.right)), std::clamp(y, plot.top, std::max(plot.top, plot.bottom))};
}

void ProfileGraphPanel::PressAt(int x, int y) {
  const PlotRect& plot = model_.Plot();
  if (x < plot.left || x > plot.right || y < plot.top || y > plot.bottom) return;
  model_.BeginPan();
  // Stays fixed for the whole drag, because Pan takes the distance from the press and not from the
  // last move.
  anchor_ = {x, y};
  dragging_ = true;
}

void ProfileGraphPanel::DragTo(int x, int y) {
  if (!dragging_) return;
  // A captured mouse can leave the plot, so its position is held at the edge.
  const wxPoint at = Clamped(x, y);
  model_.Pan(at.x - anchor_.x, at.y - anchor_.y);
  Changed();
}

void ProfileGraphPanel::ReleaseAt(int x, int y) {
  if (!dragging_) return;
  // Applies the final position while dragging_ is still set; DragTo ignores calls after that.
  DragTo(x, y);
  dragging_ = false;
}

void ProfileGraphPanel::WheelBy(int delta) {
  if (delta == 0) return;
  model_.Wheel(delta);
  Changed();
}

wxBitmap ProfileGraphPanel::RenderBitmap() const {
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return {};
  wxBitmap bitmap(size.x, size.y, 24);
  wxMemoryDC dc(bitmap);
  Render(dc);
  // The bitmap has to leave the memory DC before it is used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

image::PackedDib ProfileGraphPanel::CreateImage() const {
  const wxBitmap bitmap = RenderBitmap();
  return bitmap.IsOk() ? image::ImageTo24(bitmap.ConvertToImage()) : image::PackedDib();
}

void ProfileGraphPanel::Render(wxDC& dc) const {
  const wxSize size = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(back_));
  dc.DrawRectangle(0, 0, size.x, size.y);
  const PlotRect& plot = model_.Plot();
  // Checked after the fill, so a window too small for a graph still gets its background.
  if (plot.Width() <= 0 || plot.Height() <= 0) return;
  dc.SetFont(font_);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(*wxBLACK);
  // Axes ending in solid arrow heads.
  const int arrow = FromDIP(kArrow), gap = FromDIP(kTickGap);
  dc.SetPen(*wxBLACK_PEN);
  dc.DrawLine(plot.left, plot.bottom, plot.right + arrow, plot.bottom);
  dc.DrawLine(plot.left, plot.bottom, plot.left, plot.top - arrow);
  // Each pass draws one line of both heads. With size 5 the right head narrows from 11 pixels to 3
  // and the upper one widens from 1 to 9; the + 1 is there because DrawLine leaves out its end
  // point.
  for (int k = 0; k < arrow; ++k) {
    dc.DrawLine(plot.right + k, plot.bottom - arrow + k, plot.right + k, plot.bottom + arrow - k + 1);
    dc.DrawLine(plot.left - k, plot.top - arrow + k, plot.left + k + 1, plot.top - arrow + k);
  }
  if (model_.SampleStep() > 0 && model_.ValueStep() > 0) {
    const wxPen grid(wxColour(150, 150, 150), 1, wxPENSTYLE_DOT);
    for (const GraphTick& t : model_.SampleTicks()) {
      const wxString label = wxString::Format("%u", t.value);
      const wxSize extent = dc.GetTextExtent(label);
      dc.DrawLabel(label, wxRect(t.at - extent.x / 2 - 2, plot.bottom + gap, extent.x + 2, extent.y), wxALIGN_CENTER);
      dc.SetPen(grid);
      dc.DrawLine(t.at, plot.bottom, t.at, plot.top);
    }
    for (const GraphTick& t : model_.ValueTicks()) {
      const wxString label = wxString::Format("%u", t.value);
      const int h = dc.GetCharHeight();
      dc.DrawLabel(label, wxRect(0, t.at - h / 2, plot.left - gap, h), wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
      dc.SetPen(grid);
      dc.DrawLine(plot.left, t.at, plot.right, t.at);
    }
  }
  if (!model_.Drawable()) return;
  if (showStatistics_) {
    // StatisticsLine expects the labels as maximum, minimum, mean, deviation.
    const std::array<std::string, 4> labels{ui::UiText("ids_smax").utf8_string(), ui::UiText("ids_smin").utf8_string(),
                                            ui::UiText("ids_savg").utf8_string(), ui::UiText("ids_sstd").utf8_string()};
    const int bottom = size.y - FromDIP(kMargin);
    dc.DrawLabel(wxString::FromUTF8(model_.StatisticsLine(labels)),
                 wxRect(plot.left, bottom - lineHeight_ - FromDIP(8), size.x - FromDIP(kMargin) - plot.left,
                        lineHeight_ + FromDIP(8)),
                 wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);
  }
  // Curve may return points above or below the plot. The clip comes after the labels and
  // statistics, which lie outside it, and the extra pixel keeps the right and bottom edges.
  wxDCClipper clip(dc, wxRect(plot.left, plot.top, plot.Width() + 1, plot.Height() + 1));
  const auto curve = [&](ProfileGraphModel::Channel c, const wxColour& colour) {
    const std::vector<PlotPoint> points = model_.Curve(c);
    std::vector<wxPoint> line;
    line.reserve(points.size());
    for (const PlotPoint& p : points) line.emplace_back(p.x, p.y);
    dc.SetPen(wxPen(colour));
    if (line.size() > 1) dc.DrawLines(static_cast<int>(line.size()), line.data());
  };
  if (model_.IsColour()) {
    curve(ProfileGraphModel::Red, wxColour(255, 0, 0));
    curve(ProfileGraphModel::Green, wxColour(0, 255, 0));
    curve(ProfileGraphModel::Blue, wxColour(0, 0, 255));
  }
  // Drawn last so that it lies over the colours; a grey profile has this curve alone.
  curve(ProfileGraphModel::Grey, *wxBLACK);
}

}  // namespace lumavist::processing
