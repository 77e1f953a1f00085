// The panes the program fills so far: the camera pane with its device list, the undo pane
// over the program's histories (when given) and, with a measurement session, the layer
// pane in the measurement group, and with the measurement state the measurement list and
// the property grid. Every other pane is still the empty docking pane. Apart from the
// camera and histogram panes, each pane's content is made when the pane is first shown
// (or asked for below): a pane hidden at start costs the start nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <wx/colour.h>
#include <wx/weakref.h>

#include "mainframe/docking_host.h"
#include "processing/processing_library.h"
#include "undo/undo_history.h"

namespace lumavist::measure {
class LayerPane;
class MeasurementPane;
class MeasureSession;
class MeasureState;
class PropertyPane;
}  // namespace lumavist::measure
namespace lumavist::browse {
class Browser;
}
namespace lumavist::ui {
class CLazyDockablePane;
}
namespace lumavist::settings {
class Profile;
class ToolTipKeyMap;
}

namespace lumavist::mainframe {

class ProgramPanes final : public PaneFactory {
 public:
  wxWindow* CreatePane(int id, wxWindow* parent) override;
  void SetMeasurementPaneColors(const wxColour& text, const wxColour& background, std::uint32_t darkFlag) override;
  undo::UndoHistories* histories = nullptr;
  // Where the histogram pane is announced to the views (when given).
  processing::ProcessingState* processing = nullptr;
  measure::MeasureSession* measurement = nullptr;
  // With it the measurement list and the property grid fill their panes (its session must
  // be `measurement`).
  measure::MeasureState* measureState = nullptr;
  settings::ToolTipKeyMap* tips = nullptr;
  // Fills the folders pane with its tree (when given).
  browse::Browser* browser = nullptr;
  // Where the measurement list's CSV exports read "CSVUTF8" (UTF-8 with its mark when set).
  const settings::Profile* profile = nullptr;
  // Makes the count result pane's content in the docking pane (when given).
  std::function<wxWindow*(wxWindow* parent)> countResults;
  // The layer pane made last, while it lives; made now when its docking pane waits to be
  // shown. The same for the measurement list and the property grid.
  measure::LayerPane* LayerPane();
  measure::MeasurementPane* MeasurementPane();
  measure::PropertyPane* PropertyPane();

 private:
  struct PaneColors {
    wxColour text;
    wxColour background;
    std::uint32_t darkFlag = 0;
  };
  static void ApplyPropertyColors(measure::PropertyPane& grid, const PaneColors& colors);
  wxWindow* MakeLayerPane(wxWindow* parent);
  wxWindow* MakeMeasurementPane(wxWindow* parent);
  wxWindow* MakePropertyPane(wxWindow* parent);
  // The colours given last, for the measurement panes made after them.
  std::optional<PaneColors> colors_;
  wxWeakRef<ui::CLazyDockablePane> layerDock_;
  wxWeakRef<ui::CLazyDockablePane> measurementDock_;
  wxWeakRef<ui::CLazyDockablePane> propertyDock_;
  // Each cleared when its window is destroyed.
  measure::LayerPane* layerPane_ = nullptr;
  measure::MeasurementPane* measurementPane_ = nullptr;
  measure::PropertyPane* propertyPane_ = nullptr;
};

}  // namespace lumavist::mainframe
