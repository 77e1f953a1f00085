/*
 * Holds back input to other windows while an object is under construction in a view.
 * FilterWhileDrawing is the bare rule and changes nothing except by its verdict; DrawingInputGuard
 * registers with wxWidgets, asks the rule about each event it is shown, and carries out the
 * verdict by beeping, abandoning the object or stopping the event.
 */
#include "view/drawing_input_filter.h"

#include <wx/utils.h>
#include <wx/window.h>

namespace lumavist::view {

namespace {

// The second press of a double click arrives as a DCLICK event, so both kinds have to count as
// presses.
bool IsButtonPress(wxEventType t) {
  return t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN || t == wxEVT_MIDDLE_DOWN || t == wxEVT_AUX1_DOWN ||
         t == wxEVT_AUX2_DOWN || t == wxEVT_LEFT_DCLICK || t == wxEVT_RIGHT_DCLICK || t == wxEVT_MIDDLE_DCLICK ||
         t == wxEVT_AUX1_DCLICK || t == wxEVT_AUX2_DCLICK;
}

bool IsKey(wxEventType t) { return t == wxEVT_KEY_DOWN || t == wxEVT_KEY_UP || t == wxEVT_CHAR || t == wxEVT_CHAR_HOOK; }

bool IsOtherInput(wxEventType t) {
  return t == wxEVT_LEFT_UP || t == wxEVT_RIGHT_UP || t == wxEVT_MIDDLE_UP || t == wxEVT_AUX1_UP ||
         t == wxEVT_AUX2_UP || t == wxEVT_MOTION || t == wxEVT_MOUSEWHEEL || IsKey(t);
}

// A window counts as inside itself. The comparison precedes the top-level test, so an ancestor
// that is a frame still matches.
bool Within(const wxWindow* window, const wxWindow* ancestor) {
  for (const wxWindow* w = window; w; w = w->GetParent()) {
    if (w == ancestor) return true;
    if (w->IsTopLevel()) break;  // a dialog or frame of its own is not inside the view
  }
  return false;
}

// Stops before testing a top-level window, so a dialog or frame that happens to carry the id does
// not match.
bool WithinId(const wxWindow* window, int id) {
  for (const wxWindow* w = window; w && !w->IsTopLevel(); w = w->GetParent())
    if (w->GetId() == id) return true;
  return false;
}

}  // namespace

// The order of the tests matters: Escape is caught before the target is looked at, so it works
// even in the view itself, and the passing window is tested before the tool bar that holds it, so
// a click in it does not abandon the object.
DrawingInput FilterWhileDrawing(wxEventType type, int key, const wxWindow* target, const wxWindow* drawing,
                                int passId, int toolBarId) {
  if (!drawing) return DrawingInput::Pass;
  const bool press = IsButtonPress(type);
  // Paint, size, timer and command events are no concern of the filter.
  if (!press && !IsOtherInput(type)) return DrawingInput::Pass;
  // The first sight of Escape (the hook of the focused window's frame, or its key) ends it.
  if (key == WXK_ESCAPE && (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN)) return DrawingInput::AbandonAndSwallow;
  if (!target || Within(target, drawing) || WithinId(target, passId)) return DrawingInput::Pass;
  if (press && WithinId(target, toolBarId)) return DrawingInput::AbandonAndPass;
  return press ? DrawingInput::SwallowWithBeep : DrawingInput::Swallow;
}

DrawingInputGuard::DrawingInputGuard(std::function<wxWindow*()> drawing, std::function<void(wxWindow*)> abandon,
                                     int passId, int toolBarId)
    : drawing_(std::move(drawing)), abandon_(std::move(abandon)), passId_(passId), toolBarId_(toolBarId) {
  // wxWidgets keeps the bare pointer, so the destructor must take the filter out again.
  wxEvtHandler::AddFilter(this);
}

DrawingInputGuard::~DrawingInputGuard() { wxEvtHandler::RemoveFilter(this); }

int DrawingInputGuard::FilterEvent(wxEvent& event) {
  wxWindow* view = drawing_ ? drawing_() : nullptr;
  if (!view) return Event_Skip;
  // Mouse events yield no key event and pass key 0, which cannot be taken for Escape.
  const auto* keyEvent = dynamic_cast<const wxKeyEvent*>(&event);
  const DrawingInput verdict = FilterWhileDrawing(event.GetEventType(), keyEvent ? keyEvent->GetKeyCode() : 0,
                                                  dynamic_cast<const wxWindow*>(event.GetEventObject()), view,
                                                  passId_, toolBarId_);
  switch (verdict) {
    case DrawingInput::Pass: return Event_Skip;
    case DrawingInput::SwallowWithBeep: wxBell(); return Event_Processed;
    case DrawingInput::Swallow: return Event_Processed;
    case DrawingInput::AbandonAndPass:
    case DrawingInput::AbandonAndSwallow:
      // Runs before the event goes on, so a tool bar button receives its press after the abandon
      // call.
      if (abandon_) abandon_(view);
      return verdict == DrawingInput::AbandonAndPass ? Event_Skip : Event_Processed;
  }
  return Event_Skip;
}

}  // namespace lumavist::view
