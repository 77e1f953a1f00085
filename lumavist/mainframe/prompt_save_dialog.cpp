#include "mainframe/prompt_save_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "lorvan/lorvan.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {

CPromptSaveDlg::CPromptSaveDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Save Files") {
  struct Button {
    int id;
    const char* text;
    view::SaveAnswer answer;
  };
  static constexpr Button kButtons[] = {
      {kPromptYes, "Yes", view::SaveAnswer::Yes},
      {kPromptNo, "No", view::SaveAnswer::No},
      {kPromptCancel, "Cancel", view::SaveAnswer::Cancel},
      {kPromptYesToAll, "Yes to All", view::SaveAnswer::YesToAll},
      {kPromptNoToAll, "No to All", view::SaveAnswer::NoToAll},
      {kPromptBatchSave, "Batch Save", view::SaveAnswer::BatchSave},
  };
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "File has been modified. Do you want to save changes?"), 0, wxALL, 12);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (const Button& b : kButtons) {
    auto* button = new wxButton(this, b.id, b.text);
    row->Add(button, 0, wxALL, 4);
    button->Bind(wxEVT_BUTTON, [this, answer = b.answer](wxCommandEvent&) {
      answer_ = answer;
      EndModal(wxID_OK);
    });
  }
  // The batch-save dialog does not exist yet.
  FindWindow(kPromptBatchSave)->Disable();
  sizer->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(sizer);
  // Esc and the close box end the dialog without an answer.
  SetEscapeId(wxID_CANCEL);
  SetAffirmativeId(wxID_NONE);
  lorvan_dialog(this, "IDD_PROMTSAVE");
  CentreOnParent();
}

view::BoxAnswer WxSavePrompter::AskAboutView(view::PromptSaveView&, const char* key) {
  switch (ui::ShowMessageBox(parent_, ui::UiText(key), wxYES_NO | wxCANCEL | wxICON_QUESTION, caption_)) {
    case wxYES: return view::BoxAnswer::Yes;
    case wxNO: return view::BoxAnswer::No;
    default: return view::BoxAnswer::Cancel;
  }
}

std::optional<view::SaveAnswer> WxSavePrompter::RunPromptSaveDialog() {
  CPromptSaveDlg dialog(parent_);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.Answer();
}

void WxSavePrompter::BatchSaveViews(const std::vector<view::PromptSaveView*>&) {}

}  // namespace lumavist::mainframe
