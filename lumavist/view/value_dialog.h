// The small modal dialogs of the view's commands (resolution, DPI, divide, preset name): an
// edit, optionally a choice of units. OK asks `accept`, which answers the key of an error
// text (the dialog stays and a box shows it) or nothing (the dialog ends with OK).
#pragma once

#include <functional>
#include <string>

#include <wx/arrstr.h>
#include <wx/dialog.h>

class wxChoice;
class wxTextCtrl;

namespace lumavist::view {

class ValueDialog final : public wxDialog {
 public:
  using Accept = std::function<std::string(const wxString& text, int choice)>;
  ValueDialog(wxWindow* parent, const wxString& title, const wxString& label, const wxString& value,
              const wxArrayString& choices, int choice, Accept accept, long errorIcon = wxICON_ERROR);

  wxString Text() const;
  int Choice() const;

 private:
  void OnOk(wxCommandEvent& event);

  wxTextCtrl* edit_ = nullptr;
  wxChoice* choice_ = nullptr;
  Accept accept_;
  long errorIcon_;
};

}  // namespace lumavist::view
