#include "view/drawing_input_filter.h"

#include <wx/window.h>

namespace lumavist::view {

namespace {

bool IsButtonPress(wxEventType t) {
  return t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN || t == wxEVT_MIDDLE_DOWN || t == wxEVT_AUX1_DOWN ||
         t == wxEVT_AUX2_DOWN || t == wxEVT_LEFT_DCLICK || t == wxEVT_RIGHT_DCLICK || t == wxEVT_MIDDLE_DCLICK ||
         t == wxEVT_AUX1_DCLICK || t == wxEVT_AUX2_DCLICK;
}

bool IsOtherInput(wxEventType t) {
  return t == wxEVT_LEFT_UP || t == wxEVT_RIGHT_UP || t == wxEVT_MIDDLE_UP || t == wxEVT_AUX1_UP ||
         t == wxEVT_AUX2_UP || t == wxEVT_MOTION || t == wxEVT_MOUSEWHEEL || t == wxEVT_KEY_DOWN ||
         t == wxEVT_KEY_UP || t == wxEVT_CHAR || t == wxEVT_CHAR_HOOK;
}

bool Within(const wxWindow* window, const wxWindow* ancestor) {
  for (const wxWindow* w = window; w; w = w->GetParent()) {
    if (w == ancestor) return true;
    if (w->IsTopLevel()) break;  // a dialog or frame of its own is not inside the view
  }
  return false;
}

bool WithinId(const wxWindow* window, int id) {
  for (const wxWindow* w = window; w && !w->IsTopLevel(); w = w->GetParent())
    if (w->GetId() == id) return true;
  return false;
}

}  // namespace

DrawingInput FilterWhileDrawing(wxEventType type, const wxWindow* target, const wxWindow* drawing, int passId) {
  if (!drawing) return DrawingInput::Pass;
  const bool press = IsButtonPress(type);
  if (!press && !IsOtherInput(type)) return DrawingInput::Pass;
  if (!target || Within(target, drawing) || WithinId(target, passId)) return DrawingInput::Pass;
  return press ? DrawingInput::SwallowWithBeep : DrawingInput::Swallow;
}

}  // namespace lumavist::view
