/*
 * Asks the user what to do with modified images before they close, one at a time in a message box
 * or several at once in a dialog, and returns the choice as the closing code's enums. The prompter
 * builds the dialog on the stack and runs it modally; a button stores its answer in the dialog and
 * ends it with OK, so the result code tells whether there is an answer to read. The batch-save
 * pointer decides both whether that button can be pressed and whether a batch save runs.
 */
#include "mainframe/prompt_save_dialog.h"

#include <utility>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "lorvan/lorvan.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {

namespace {

// The names listed under the question; a long list ends with how many more there are.
constexpr std::size_t kListedNames = 10;

// Thirteen names give ten lines and an eleventh that counts the other 3; exactly ten give no extra
// line.
wxString NameList(const wxArrayString& names) {
  wxString text;
  for (std::size_t i = 0; i < names.size() && i < kListedNames; ++i) {
    if (i) text += "\n";
    text += names[i];
  }
  if (names.size() > kListedNames)
    text += "\n" + wxString::Format(ui::UiText("ids_promptmore"), static_cast<int>(names.size() - kListedNames));
  return text;
}

}  // namespace

CPromptSaveDlg::CPromptSaveDlg(wxWindow* parent, bool batchSave, const wxArrayString& names)
    : wxDialog(parent, wxID_ANY, wxString()) {
  static constexpr std::pair<int, view::SaveAnswer> kButtons[] = {
      {kPromptYes, view::SaveAnswer::Yes},           {kPromptNo, view::SaveAnswer::No},
      {kPromptCancel, view::SaveAnswer::Cancel},     {kPromptYesToAll, view::SaveAnswer::YesToAll},
      {kPromptNoToAll, view::SaveAnswer::NoToAll},   {kPromptBatchSave, view::SaveAnswer::BatchSave},
  };
  // The texts come from the dialog's template in the translation.
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "IDC_PROMPTTEXT"), 0,
             wxALL, 12);
  if (!names.empty())
    sizer->Add(new wxStaticText(this, wxID_ANY, NameList(names), wxDefaultPosition, wxDefaultSize, 0, "IDC_PROMPTFILES"),
               0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [id, answer] : kButtons) {
    auto* button = new wxButton(this, id, wxString());
    row->Add(button, 0, wxALL, 4);
    // No and Cancel end with wxID_OK too, so a pressed Cancel yields SaveAnswer::Cancel while Esc
    // yields no answer. The answer is copied into the handler, which outlives this loop.
    button->Bind(wxEVT_BUTTON, [this, answer = answer](wxCommandEvent&) {
      answer_ = answer;
      EndModal(wxID_OK);
    });
  }
  // Looked up by id, so it must come after the loop that creates the buttons.
  FindWindow(kPromptBatchSave)->Enable(batchSave);
  sizer->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  // Fills the empty labels, so it has to precede the fit, which measures the controls as they are
  // then.
  lorvan_dialog(this, "IDD_PROMTSAVE");
  SetSizerAndFit(sizer);
  // Esc and the close box end the dialog without an answer.
  SetEscapeId(wxID_CANCEL);
  SetAffirmativeId(wxID_NONE);
  CentreOnParent();
}

view::BoxAnswer WxSavePrompter::AskAboutView(view::PromptSaveView& view, const char* key) {
  switch (ui::ShowMessageBox(parent_, view::NamedSaveQuestion(view, ui::UiText(key)), wxYES_NO | wxCANCEL | wxICON_QUESTION,
                             caption_)) {
    case wxYES: return view::BoxAnswer::Yes;
    case wxNO: return view::BoxAnswer::No;
    // Anything but a clicked Yes or No counts as Cancel, so a dismissed box is not taken as a No.
    default: return view::BoxAnswer::Cancel;
  }
}

std::optional<view::SaveAnswer> WxSavePrompter::RunPromptSaveDialog(const std::vector<view::PromptSaveView*>& needing) {
  wxArrayString names;
  for (const view::PromptSaveView* v : needing) names.push_back(v->DisplayName());
  CPromptSaveDlg dialog(parent_, batchDialog_ != nullptr, names);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.Answer();
}

void WxSavePrompter::BatchSaveViews(const std::vector<view::PromptSaveView*>& views) {
  if (batchDialog_) closing::BatchSaveViews(views, microscope_, *batchDialog_);
}

}  // namespace lumavist::mainframe
