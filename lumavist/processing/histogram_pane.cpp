#include "processing/histogram_pane.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "processing/graph_dialogs.h"

namespace lumavist::processing {

HistogramPaneWindow::HistogramPaneWindow(wxWindow* parent, int id) : wxPanel(parent, id) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  curves_ = new CurvePanel(this, FromDIP(wxSize(200, 120)));
  sizer->Add(curves_, 1, wxEXPAND | wxALL, 4);
  caption_ = new wxStaticText(this, wxID_ANY, "");
  sizer->Add(caption_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizer(sizer);
}

void HistogramPaneWindow::SetHistogramData(std::uint32_t depth, bool mono, const std::vector<std::uint32_t>& counts) {
  const std::size_t levels = depth >= 1 && depth <= 16 ? std::size_t{1} << depth : 0;
  // A block that does not hold what the depth says clears the pane rather than read past it.
  const bool grey = levels && counts.size() == levels;
  if (!levels || (!grey && counts.size() != 3 * levels)) {
    shown_ = {};
    curves_->SetSeries({}, 1);
    caption_->SetLabel("");
    return;
  }
  shown_ = {depth, mono, counts};
  static const wxColour colours[3] = {*wxRED, wxColour(0, 160, 0), *wxBLUE};
  std::vector<CurvePanel::Series> series;
  double top = 0;
  // Mono colour images show their one (red) block as grey.
  const int blocks = grey || mono ? 1 : 3;
  for (int b = 0; b < blocks; ++b) {
    CurvePanel::Series s{{}, grey || mono ? *wxBLACK : colours[b]};
    s.values.assign(counts.begin() + static_cast<std::ptrdiff_t>(b * levels),
                    counts.begin() + static_cast<std::ptrdiff_t>((b + 1) * levels));
    for (double v : s.values) top = std::max(top, v);
    series.push_back(std::move(s));
  }
  curves_->SetSeries(std::move(series), top);
  caption_->SetLabel(wxString::Format("%u bits%s", depth, mono ? ", mono" : ""));
}

}  // namespace lumavist::processing
