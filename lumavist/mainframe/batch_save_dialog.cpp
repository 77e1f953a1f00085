#include "mainframe/batch_save_dialog.h"

#include <filesystem>
#include <system_error>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "settings/auto_naming.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {

CBatchSaveDlg::CBatchSaveDlg(wxWindow* parent, const wxString& folder) : wxDialog(parent, wxID_ANY, wxString()) {
  // The texts come from the dialog's template in the translation.
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "IDC_FOLDERLABEL"), 0,
           wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  folder_ = new wxTextCtrl(this, kBatchFolderEdit, folder, wxDefaultPosition, wxSize(320, -1));
  row->Add(folder_, 1, wxALIGN_CENTER_VERTICAL);
  auto* browse = new wxButton(this, kBatchBrowse, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  row->Add(browse, 0, wxLEFT, 4);
  sizer->Add(row, 0, wxEXPAND | wxALL, 10);
  auto* seq = new wxBoxSizer(wxHORIZONTAL);
  sequence_ = new wxCheckBox(this, kBatchSequence, wxString());
  start_ = new wxSpinCtrl(this, kBatchStart, "1", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 2147483647, 1);
  start_->Disable();
  seq->Add(sequence_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  seq->Add(start_, 0, wxALIGN_CENTER_VERTICAL);
  sizer->Add(seq, 0, wxLEFT | wxRIGHT, 10);
  sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  lorvan_dialog(this, "IDD_BATCHSAVE");
  SetSizerAndFit(sizer);
  sequence_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { start_->Enable(sequence_->GetValue()); });
  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxDirDialog dialog(this, wxString(), folder_->GetValue(), wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() == wxID_OK) folder_->ChangeValue(dialog.GetPath());
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  CentreOnParent();
}

closing::BatchSaveChoice CBatchSaveDlg::Choice() const {
  closing::BatchSaveChoice c;
  c.folder = folder_->GetValue().Strip(wxString::both);
  c.sequence = sequence_->GetValue();
  c.sequenceStart = static_cast<std::uint32_t>(start_->GetValue());
  return c;
}

void CBatchSaveDlg::OnOk() {
  const wxString folder = Choice().folder;
  std::error_code ec;
  const std::filesystem::path path(folder.utf8_string());
  const bool usable = !folder.empty() && path.is_absolute() &&
                      (std::filesystem::is_directory(path, ec) || std::filesystem::create_directories(path, ec));
  if (!usable) {
    folder_->SetFocus();
    ui::ShowMessageBox(this, ui::UiText("ids_batchfolderbad") + "\n" + folder, wxOK | wxICON_EXCLAMATION);
    return;
  }
  EndModal(wxID_OK);
}

std::optional<closing::BatchSaveChoice> WxBatchSaveDialog::Run() {
  wxString folder;
  if (context_.profile) {
    const char* section = context_.edition.switches.ascom ? "Autoastro" : "Auto";
    folder = settings::GetSectionFolder(*context_.profile, section, true, context_.names.application,
                                        settings::DefaultDocumentsFolder())
                 .path;
  }
  CBatchSaveDlg dialog(parent_, folder);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.Choice();
}

}  // namespace lumavist::mainframe
