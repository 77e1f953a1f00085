#include "mainframe/program_panes.h"

#include <wx/sizer.h>

#include "camerapane/camera_pane_window.h"
#include "processing/histogram_pane.h"
#include "measure/layers/layer_pane.h"
#include "ui/panes.h"
#include "undo/undo_pane_window.h"

namespace lumavist::mainframe {

wxWindow* ProgramPanes::CreatePane(int id, wxWindow* parent) {
  if (id == kPaneCamera) return new camerapane::CameraPaneWindow(parent, id);
  if (id == kPaneUndoRedo && histories) return new undo::UndoPaneWindow(parent, id, *histories);
  if (id == kPaneHistogram && processing) {
    auto* pane = new processing::HistogramPaneWindow(parent, id);
    processing->histogramPane = pane;
    return pane;
  }
  if (id == kPaneLayer && measurement) {
    // The docking pane carries the caption menu; the layer pane fills it.
    auto* pane = new ui::CDockablePaneEx(parent, id);
    auto* layers = new measure::LayerPane(pane, *measurement, tips);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(layers, 1, wxEXPAND);
    pane->SetSizer(sizer);
    layerPane_ = layers;
    layers->Bind(wxEVT_DESTROY, [this, layers](wxWindowDestroyEvent& e) {
      e.Skip();
      if (e.GetWindow() == layers && layerPane_ == layers) layerPane_ = nullptr;
    });
    return pane;
  }
  return PaneFactory::CreatePane(id, parent);
}

void ProgramPanes::SetMeasurementPaneColors(const wxColour& text, const wxColour& background, std::uint32_t) {
  if (layerPane_) layerPane_->SetColors(text, background);
}

}  // namespace lumavist::mainframe
