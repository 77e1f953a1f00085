// A main-frame command as the menu gives it, for the window tests' fixtures: the state its
// update handler gives, and running it.
#pragma once

#include <wx/event.h>
#include <wx/window.h>

namespace lumavist::mainframe {

inline bool FrameCommandEnabled(wxWindow* frame, int command) {
  wxUpdateUIEvent event(command);
  event.SetEventObject(frame);
  frame->ProcessWindowEvent(event);
  return event.GetSetEnabled() && event.GetEnabled();
}

inline void RunFrameCommand(wxWindow* frame, int command) {
  wxCommandEvent event(wxEVT_MENU, command);
  event.SetEventObject(frame);
  frame->ProcessWindowEvent(event);
}

}  // namespace lumavist::mainframe
