// The engine's option dialogs: rows of a label and a field, an error line and OK/Cancel.
// OK runs the dialog's check; a fault keeps the dialog open and says why beneath the fields.
#pragma once

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <functional>

namespace ravek {

inline wxWindow* Owner(void* owner) {
  if (owner) return static_cast<wxWindow*>(owner);
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

// A dialog of label/field rows, an error line and OK/Cancel; `accept` checks and stores on
// OK and answers the text of what is wrong (empty: stored, the dialog ends).
class OptionsDialog final : public wxDialog {
 public:
  OptionsDialog(void* owner, const wxString& title, const wxString& name)
      : wxDialog(Owner(owner), wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                 name),
        grid_(new wxFlexGridSizer(2, 8, 8)) {
    grid_->AddGrowableCol(1);
  }
  void Row(const wxString& label, wxWindow* field) {
    grid_->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid_->Add(field, 1, wxEXPAND);
  }
  void Row(const wxString& label, wxSizer* field) {
    grid_->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid_->Add(field, 1, wxEXPAND);
  }
  int Run(std::function<wxString()> accept) {
    error_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "error");
    error_->SetForegroundColour(*wxRED);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(grid_, 1, wxEXPAND | wxALL, 12);
    box->Add(error_, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
    box->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(box);
    SetMinSize(wxSize(FromDIP(420), -1));
    Fit();
    Bind(wxEVT_BUTTON, [this, accept](wxCommandEvent&) {
      const wxString fault = accept();
      error_->SetLabel(fault);
      Layout();
      if (fault.empty()) EndModal(wxID_OK);
    }, wxID_OK);
    return ShowModal();
  }

 private:
  wxFlexGridSizer* grid_;
  wxStaticText* error_ = nullptr;
};

}  // namespace ravek
