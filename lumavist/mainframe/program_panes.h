// The panes the program fills so far: the camera pane with its device list. Every other
// pane is still the empty docking pane.
#pragma once

#include "mainframe/docking_host.h"

namespace lumavist::mainframe {

class ProgramPanes final : public PaneFactory {
 public:
  wxWindow* CreatePane(int id, wxWindow* parent) override;
};

}  // namespace lumavist::mainframe
