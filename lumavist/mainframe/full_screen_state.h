// What full-screen mode keeps to undo itself: the frame's rectangle and maximised state,
// the docking layout, the floating bar offering the way back, and the view that was zoomed
// to fit on entry with its zoom and scroll position.
#pragma once

#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "view/view_geometry.h"
#include "view/zoom.h"

namespace lumavist::mainframe {

struct FullScreenState {
  bool on = false;
  bool maximized = false;
  wxRect previous;
  wxString perspective;
  wxFrame* bar = nullptr;
  wxWindow* fitView = nullptr;  // the view zoomed to fit on entry
  view::ZoomFraction zoom;
  view::IntPoint scroll;
};

}  // namespace lumavist::mainframe
