/*
 * Builds a one-line entry dialog with an optional choice list and leaves judging the input to the
 * caller's `accept` function. The constructor lays out the controls and keeps OK disabled while
 * the text is blank. Pressing OK passes the text and choice to `accept`; an error keeps the dialog
 * open for another try. After the dialog ends, the caller reads the result through Text and
 * Choice.
 */
#include "view/value_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::view {

ValueDialog::ValueDialog(wxWindow* parent, const wxString& title, const wxString& label, const wxString& value,
                         const wxArrayString& choices, int choice, Accept accept, long errorIcon)
    : wxDialog(parent, wxID_ANY, title), accept_(std::move(accept)), errorIcon_(errorIcon) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  if (!label.empty()) row->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  edit_ = new wxTextCtrl(this, 1039, value);
  edit_->SetMinSize(wxSize(FromDIP(140), -1));
  row->Add(edit_, 1, wxALIGN_CENTER_VERTICAL);
  if (!choices.empty()) {
    choice_ = new wxChoice(this, 1143, wxDefaultPosition, wxDefaultSize, choices);
    choice_->SetSelection(choice >= 0 && choice < static_cast<int>(choices.size()) ? choice : 0);
    row->Add(choice_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
  }
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(row, 0, wxEXPAND | wxALL, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  // OK only with some text.
  auto* ok = FindWindow(wxID_OK);
  auto update = [this, ok] {
    if (ok) ok->Enable(!edit_->GetValue().Strip(wxString::both).empty());
  };
  edit_->Bind(wxEVT_TEXT, [update](wxCommandEvent&) { update(); });
  // The initial text was set before the handler was bound, so the button state is worked out once
  // by hand.
  update();
  Bind(wxEVT_BUTTON, &ValueDialog::OnOk, this, wxID_OK);
  CentreOnParent();
  edit_->SetFocus();
  edit_->SelectAll();
}

wxString ValueDialog::Text() const { return edit_->GetValue(); }
int ValueDialog::Choice() const { return choice_ ? choice_->GetSelection() : -1; }

// The event is not skipped, so the toolkit's own OK handling can't close the dialog after a
// refusal. Without an `accept` function any text passes.
void ValueDialog::OnOk(wxCommandEvent&) {
  const std::string error = accept_ ? accept_(Text(), Choice()) : std::string();
  if (error.empty()) {
    EndModal(wxID_OK);
    return;
  }
  edit_->SetFocus();
  ui::ShowMessageBox(this, ui::UiText(error), wxOK | errorIcon_);
}

}  // namespace lumavist::view
