#include "processing/histogram_pane.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "processing/graph_dialogs.h"
#include "platform/wintypes.h"
#include "vondra/icam.h"

namespace lumavist::processing {

HistogramPaneWindow::HistogramPaneWindow(wxWindow* parent, int id)
    : wxPanel(parent, id),
      // Runs on the camera's pipeline thread: only queue the message for this window.
      live_([this](std::uint32_t bits, bool mono) { CallAfter([this, bits, mono] { LiveMessage(bits, mono); }); }) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  curves_ = new CurvePanel(this, FromDIP(wxSize(200, 120)));
  sizer->Add(curves_, 1, wxEXPAND | wxALL, 4);
  caption_ = new wxStaticText(this, wxID_ANY, "");
  sizer->Add(caption_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizer(sizer);
}

HistogramPaneWindow::~HistogramPaneWindow() {
  if (camera_) camera_->GetHistogramV2(nullptr, nullptr);
}

void HistogramPaneWindow::AttachCamera(vondra::ICam* camera, std::int32_t kind) {
  if (kind == 1 && camera) {
    camera_ = camera;
    int wide = 0;
    if (SUCCEEDED(camera->get_Option(6, &wide))) {
      int chrome = 0;
      const bool mono = camera->get_MonoMode() == S_OK || (SUCCEEDED(camera->get_Chrome(&chrome)) && chrome != 0);
      // A provisional format: no camera sends 0 or 1 bits, so the first histogram announces
      // the real one and the next is drawn.
      live_.SetFormat(static_cast<std::uint32_t>(wide), mono);
      Draw(0, true, {});
    }
    if (IsShownOnScreen()) camera->GetHistogramV2(&LiveHistogramBuffers::Callback, &live_);
    else camera->GetHistogramV2(nullptr, nullptr);
    return;
  }
  if (kind == 0 && camera) {
    if (camera_) {
      camera_ = nullptr;
      camera->GetHistogramV2(nullptr, nullptr);
    }
    return;
  }
  if (camera_) {
    camera_ = nullptr;
    live_.SetFormat(0, false);
    Draw(0, true, {});
  }
}

void HistogramPaneWindow::LiveMessage(std::uint32_t bits, bool mono) {
  if (!camera_) return;
  if (bits != 0) {
    live_.SetFormat(bits, mono);
    return;
  }
  if (const std::vector<std::uint32_t>* counts = live_.TakeReady()) Draw(live_.Bits(), live_.Mono(), *counts);
}

void HistogramPaneWindow::SetHistogramData(std::uint32_t depth, bool mono, const std::vector<std::uint32_t>& counts) {
  Draw(depth, mono, counts);
}

void HistogramPaneWindow::Draw(std::uint32_t depth, bool mono, const std::vector<std::uint32_t>& counts) {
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
