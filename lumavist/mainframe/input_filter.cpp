/*
 * Sorts incoming events by type and hands double clicks, wheel turns and key presses to one
 * handler each. The click and wheel handlers let the event travel on and queue their own work on
 * the frame with CallAfter, holding windows by weak reference because these may be gone by then.
 * Only the key handler can consume its event.
 */
#include "mainframe/input_filter.h"

#include <wx/aui/auibook.h>
#include <wx/aui/tabmdi.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/weakref.h>

#include "compose/colour_composite_dialog.h"
#include "context/app_context.h"
#include "ui/themed_dialog.h"

namespace lumavist::mainframe {

wxWindow* SliderDialog(wxSlider& slider) {
  // The dialog test comes before the top-level test, so a dialog that is itself top-level is still
  // found.
  for (wxWindow* w = slider.GetParent(); w; w = w->GetParent()) {
    if (dynamic_cast<wxDialog*>(w) || dynamic_cast<ui::CVisualManagerDialog*>(w)) return w;
    if (w->IsTopLevel()) break;
  }
  return nullptr;
}

InputPreFilter::InputPreFilter(wxAuiMDIParentFrame& frame, AppContext& context) : frame_(frame), context_(context) {
  wxEvtHandler::AddFilter(this);
}

// The toolkit keeps only a pointer to the filter, so it must be taken off the list before the
// object goes.
InputPreFilter::~InputPreFilter() { wxEvtHandler::RemoveFilter(this); }

int InputPreFilter::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DCLICK) {
    // The result is not used: the tab control gets the double click either way.
    CloseActiveFromTabs(event);
  } else if (type == wxEVT_MOUSEWHEEL) {
    ReleaseAfterWheel(event);
  } else if (type == wxEVT_KEY_DOWN) {
    if (AddToLiveComposite(event)) return Event_Processed;
  }
  return Event_Skip;
}

bool InputPreFilter::CloseActiveFromTabs(wxEvent& event) {
  auto* tabs = dynamic_cast<wxAuiTabCtrl*>(event.GetEventObject());
  wxAuiMDIClientWindow* client = frame_.GetClientWindow();
  if (!tabs || !client || tabs->GetParent() != client) return false;  // the panes' tabs stay
  // With tab groups, only the group that holds the active document closes it.
  wxAuiMDIChildFrame* active = frame_.GetActiveChild();
  if (!active || tabs->GetIdxFromWindow(active) == wxNOT_FOUND) return false;
  // Closed after the click is done with, as a posted close would be.
  wxWeakRef<wxAuiMDIChildFrame> child(active);
  frame_.CallAfter([child] {
    if (child) child->Close();
  });
  return true;
}

void InputPreFilter::ReleaseAfterWheel(wxEvent& event) {
  auto* slider = dynamic_cast<wxSlider*>(event.GetEventObject());
  if (!slider || !SliderDialog(*slider)) return;
  // The turn reaches the slider after this filter; its new position is known once the
  // event is done with.
  wxWeakRef<wxSlider> target(slider);
  // Read before the turn takes effect. A slider already at its end, say 100 before and 100 after,
  // reports no release.
  const int before = slider->GetValue();
  frame_.CallAfter([target, before] {
    if (!target || target->GetValue() == before) return;
    wxScrollEvent release(wxEVT_SCROLL_THUMBRELEASE, target->GetId(), target->GetValue(),
                          target->HasFlag(wxSL_VERTICAL) ? wxVERTICAL : wxHORIZONTAL);
    release.SetEventObject(target.get());
    target->GetEventHandler()->ProcessEvent(release);
  });
}

bool InputPreFilter::AddToLiveComposite(wxEvent& event) {
  auto& key = static_cast<wxKeyEvent&>(event);
  // Any modifier lets the key pass, so Shift+F8 goes on to the windows.
  if (key.GetKeyCode() != WXK_F8 || key.GetModifiers() != wxMOD_NONE) return false;
  auto* composite = dynamic_cast<compose::CDialogColorComposite*>(
      context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite));
  if (!composite || !composite->IsLive()) return false;
  composite->OnAdd();
  return true;
}

}  // namespace lumavist::mainframe
