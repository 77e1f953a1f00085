#include "mainframe/program_panes.h"

#include "camerapane/camera_pane_window.h"
#include "processing/histogram_pane.h"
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
  return PaneFactory::CreatePane(id, parent);
}

}  // namespace lumavist::mainframe
