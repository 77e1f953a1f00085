// The program's input pre-filter, installed by the main frame for its life. It looks at
// input before any window does:
// - a double click on the document tabs closes the active document window (asking about
//   unsaved work as its close does);
// - a wheel turn that moves a slider of a dialog (a top-level dialog or a dialog form
//   inside a pane) ends as a drag of its thumb ends: the slider reports the release at
//   its new position, so dialogs that act on the release act on the wheel too (the
//   toolkit reports only the change);
// - F8 while the live colour composite is open adds the live picture to it instead of
//   capturing an image.
#pragma once

#include <wx/eventfilter.h>

class wxAuiMDIParentFrame;
class wxSlider;
class wxWindow;

namespace lumavist {
struct AppContext;
}

namespace lumavist::mainframe {

// The dialog a slider belongs to: its nearest ancestor that is a dialog or a dialog form,
// up to its top-level window; null for a slider outside any dialog.
wxWindow* SliderDialog(wxSlider& slider);

class InputPreFilter final : public wxEventFilter {
 public:
  InputPreFilter(wxAuiMDIParentFrame& frame, AppContext& context);
  ~InputPreFilter() override;
  InputPreFilter(const InputPreFilter&) = delete;
  InputPreFilter& operator=(const InputPreFilter&) = delete;

  int FilterEvent(wxEvent& event) override;

 private:
  bool CloseActiveFromTabs(wxEvent& event);
  void ReleaseAfterWheel(wxEvent& event);
  bool AddToLiveComposite(wxEvent& event);

  wxAuiMDIParentFrame& frame_;
  AppContext& context_;
};

}  // namespace lumavist::mainframe
