// The histogram pane: the counts of the active view's still picture as curves (one grey
// curve, or red, green and blue), or nothing when the view has no picture it can count.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/panel.h>

#include "processing/histogram_feed.h"

class wxStaticText;

namespace lumavist::processing {

class CurvePanel;

class HistogramPaneWindow final : public wxPanel {
 public:
  HistogramPaneWindow(wxWindow* parent, int id);
  // The counts a view hands over: 256 grey counters, or three blocks of 2^depth (red,
  // green, blue). Depth 0 clears the pane.
  void SetHistogramData(std::uint32_t depth, bool mono, const std::vector<std::uint32_t>& counts);
  void Clear() { SetHistogramData(0, true, {}); }
  const HistogramFeed& Shown() const { return shown_; }
  const CurvePanel& Curves() const { return *curves_; }

 private:
  HistogramFeed shown_;
  CurvePanel* curves_ = nullptr;
  wxStaticText* caption_ = nullptr;
};

}  // namespace lumavist::processing
