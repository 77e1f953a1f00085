// The panes the program fills so far: the camera pane with its device list and the undo
// pane over the program's histories (when given). Every other pane is still the empty
// docking pane.
#pragma once

#include "mainframe/docking_host.h"
#include "processing/processing_library.h"
#include "undo/undo_history.h"

namespace lumavist::mainframe {

class ProgramPanes final : public PaneFactory {
 public:
  wxWindow* CreatePane(int id, wxWindow* parent) override;
  undo::UndoHistories* histories = nullptr;
  // Where the histogram pane is announced to the views (when given).
  processing::ProcessingState* processing = nullptr;
};

}  // namespace lumavist::mainframe
