// The live histogram's graph: the histogram of the chosen channel (or the three colours)
// in a linear or logarithmic scale, and the level range's two markers, which can be dragged.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/window.h>

#include "camerapane/histogram_rules.h"

namespace lumavist::camerapane {

// What the graph asks of its owner when a marker was dragged.
class IHistogramGraph {
 public:
  // The drag code reads the range afresh through this at the press, at the release and at each
  // paint, so the graph keeps no copy of its own that could go stale.
  virtual void GetLevelRange(LevelRange& out) const = 0;
  virtual void SetLevelRange(const LevelRange& range) = 0;

 protected:
  // Protected and not virtual, so nobody can delete the owner through this interface; the graph
  // only borrows it.
  ~IHistogramGraph() = default;
};

// The histogram of one channel (or the three colours) with the level markers.
class HistogramGraph final : public wxWindow {
 public:
  HistogramGraph(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, IHistogramGraph& owner)
      : wxWindow(parent, id, pos, size, wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE), owner_(owner) {
    // Needed for the buffered paint DC in OnPaint: the system then leaves the background alone,
    // and OnPaint must clear the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &HistogramGraph::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &HistogramGraph::OnDown, this);
    Bind(wxEVT_MOTION, &HistogramGraph::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &HistogramGraph::OnUp, this);
  }
  void SetHistogram(const HistogramArrays& h) {
    data_ = h;
    Refresh(false);
  }
  void ClearHistogram() {
    data_ = {};
    Refresh(false);
  }
  // Stores the choice without asking for a repaint, as the other plain setters here do; the new
  // state shows at the next paint.
  void SetChannel(int c) { channel_ = c; }
  int Channel() const { return channel_; }
  void SetMono(bool mono) { mono_ = mono; }
  void SetLinear(bool linear) { linear_ = linear; }
  bool Linear() const { return linear_; }
  void SetMarkersEnabled(bool on) { markers_ = on; }
  bool MarkersEnabled() const { return markers_; }
  void SetCurvesShown(bool on) { curves_ = on; }
  bool CurvesShown() const { return curves_; }
  bool Mono() const { return mono_; }
  const HistogramArrays& Data() const { return data_; }

  // The level under x (0..255) and back.
  int LevelAt(int x) const {
    // Pixel columns run from 0 to width - 1, so that is the divisor, kept at 1 or more for a
    // window without width. With a width of 511, x = 200 gives 200 * 255 / 510 = 100. The clamp
    // catches positions outside the window, which a captured mouse can report.
    const int w = std::max(1, GetClientSize().x - 1);
    return std::clamp(static_cast<int>(std::lround(x * 255.0 / w)), 0, 255);
  }
  int XOf(int level) const { return static_cast<int>(std::lround(level * (GetClientSize().x - 1) / 255.0)); }

  // Drags a marker from x0 to x1 (what a mouse drag does).
  void DragMarker(int x0, int x1) {
    if (!StartDrag(x0)) return;
    EndDrag(x1);
  }

 private:
  // Picks the marker nearest to x and remembers it in dragging_ (1 low, 2 high, 0 none). False
  // when markers are disabled or neither is within reach.
  bool StartDrag(int x) {
    if (!markers_) return false;
    LevelRange r;
    owner_.GetLevelRange(r);
    const auto [low, high] = ShownLevels(r, channel_);
    const int dl = std::abs(x - XOf(low)), dh = std::abs(x - XOf(high));
    // The reach is 5 device-independent pixels, scaled to the display, so it feels the same at
    // high resolution.
    if (std::min(dl, dh) > FromDIP(5)) return false;
    // On a tie the low marker wins. With both at 50, a drag to 80 still works, because
    // ApplyLowLevel swaps crossing levels and the range becomes 50 to 80.
    dragging_ = dl <= dh ? 1 : 2;
    return true;
  }
  void EndDrag(int x) {
    // Cleared before anything else, so the repaint below no longer draws the drag line, and a
    // button release without a started drag ends here.
    const int which = dragging_;
    dragging_ = 0;
    if (!which) return;
    LevelRange r;
    // Read again rather than kept from StartDrag, so changes to the other levels during the drag
    // are not overwritten.
    owner_.GetLevelRange(r);
    const auto v = static_cast<std::uint16_t>(LevelAt(x));
    if (which == 1) ApplyLowLevel(r, channel_, v);
    else ApplyHighLevel(r, channel_, v);
    owner_.SetLevelRange(r);
    Refresh(false);
  }
  void OnDown(wxMouseEvent& e) {
    if (StartDrag(e.GetX())) CaptureMouse();
  }
  void OnMotion(wxMouseEvent& e) {
    // Only the dotted line follows the mouse; the owner's range changes once, in EndDrag.
    if (dragging_) dragX_ = e.GetX(), Refresh(false);
  }
  void OnUp(wxMouseEvent& e) {
    if (HasCapture()) ReleaseMouse();
    EndDrag(e.GetX());
  }
  void DrawCurve(wxDC& dc, const std::array<float, 256>& counts, const wxColour& colour, double top) {
    const wxSize s = GetClientSize();
    dc.SetPen(wxPen(colour));
    wxPoint last;
    for (int i = 0; i < 256; ++i) {
      const double v = linear_ ? counts[i] : std::log1p(std::max(0.0f, counts[i]));
      // The largest count lands on row 1 and zero on the bottom row: at height 102, v = top gives
      // 101 - 100 = 1. A histogram with no counts has top 0 and is drawn flat instead of dividing
      // by zero.
      const int y = s.y - 1 - static_cast<int>(top > 0 ? v / top * (s.y - 2) : 0);
      const wxPoint p(XOf(i), y);
      if (i) dc.DrawLine(last, p);
      last = p;
    }
  }
  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour(32, 32, 32)));
    dc.Clear();
    if (curves_) {
      std::vector<std::pair<const std::array<float, 256>*, wxColour>> curves;
      if (mono_ || channel_ == kChannelGrey) curves.push_back({&data_.luminance, *wxWHITE});
      else if (channel_ == kChannelBlue) curves.push_back({&data_.blue, wxColour(80, 120, 255)});
      else if (channel_ == kChannelGreen) curves.push_back({&data_.green, wxColour(80, 220, 80)});
      else if (channel_ == kChannelRed) curves.push_back({&data_.red, wxColour(255, 80, 80)});
      else
        curves = {{&data_.red, wxColour(255, 80, 80)}, {&data_.green, wxColour(80, 220, 80)},
                  {&data_.blue, wxColour(80, 120, 255)}};
      // One maximum over all curves shown, on the same scale DrawCurve uses, so the three colours
      // keep their heights relative to each other.
      double top = 0;
      for (const auto& [counts, colour] : curves)
        for (float v : *counts) top = std::max(top, linear_ ? double(v) : std::log1p(std::max(0.0f, v)));
      for (const auto& [counts, colour] : curves) DrawCurve(dc, *counts, colour, top);
    }
    LevelRange r;
    owner_.GetLevelRange(r);
    const auto [low, high] = ShownLevels(r, channel_);
    dc.SetPen(wxPen(markers_ ? wxColour(255, 200, 0) : wxColour(110, 110, 110), 1, wxPENSTYLE_SHORT_DASH));
    const int h = GetClientSize().y;
    for (int level : {int(low), int(high)}) dc.DrawLine(XOf(level), 0, XOf(level), h);
    if (dragging_) {
      dc.SetPen(wxPen(wxColour(255, 255, 255), 1, wxPENSTYLE_DOT));
      dc.DrawLine(dragX_, 0, dragX_, h);
    }
  }

  IHistogramGraph& owner_;
  HistogramArrays data_;
  int channel_ = kChannelRgb;
  bool mono_ = false, linear_ = true, markers_ = false, curves_ = false;
  int dragging_ = 0, dragX_ = 0;
};

}  // namespace lumavist::camerapane
