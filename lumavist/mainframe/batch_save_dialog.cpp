#include "mainframe/batch_save_dialog.h"

#include <wx/progdlg.h>
#include <wx/sizer.h>

#include "autocapture/naming_panel.h"
#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "settings/auto_naming.h"
#include "settings/naming_rules.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {

CBatchSaveDlg::CBatchSaveDlg(wxWindow* parent, AppContext& context)
    : wxDialog(parent, wxID_ANY, wxString()), context_(context) {
  const bool astronomy = context_.edition.switches.ascom;
  const settings::ShellSettings& s = context_.settings;
  const autocapture::NamingSetup setup =
      autocapture::CaptureNamingSetup(s, context_.imageFiles.formats, context_.profile.get(), context_.names.application,
                                      astronomy, false, "Auto");
  if (context_.profile) sectionFolder_ = std::filesystem::path(setup.folder.utf8_string());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  naming_ = new autocapture::NamingPanel(this, setup);
  sizer->Add(naming_, 1, wxEXPAND | wxALL, 10);
  sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  // The texts come from the dialog's template in the translation.
  lorvan_dialog(this, "IDD_BATCHSAVE");
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  CentreOnParent();
}

void CBatchSaveDlg::OnOk() {
  // Folder and prefix faults keep the dialog open with their message; nothing is stored.
  const std::optional<autocapture::NamingChoice> c = naming_->Accept(sectionFolder_);
  if (!c) return;
  autocapture::SequenceChoice sequence{false, 1};
  if (context_.profile)
    sequence = autocapture::StoreBatchSaveNaming(*c, context_.edition.switches.ascom, *context_.profile,
                                                 context_.settings);
  choice_.folder = c->folder;
  choice_.sequence = sequence.on;
  choice_.sequenceStart = sequence.start;
  EndModal(wxID_OK);
}

WxBatchSaveDialog::WxBatchSaveDialog(wxWindow* parent, AppContext& context) : parent_(parent), context_(context) {}

WxBatchSaveDialog::~WxBatchSaveDialog() = default;

bool WxBatchSaveDialog::Progress(std::size_t done, std::size_t total) {
  if (total < 2) return true;  // one file needs no bar
  if (done >= total) {
    progress_.reset();
    return true;
  }
  const wxString text =
      wxString::Format(ui::UiText("ids_batchsaving"), static_cast<unsigned>(done + 1), static_cast<unsigned>(total));
  if (!progress_)
    progress_ = std::make_unique<wxProgressDialog>(ui::UiText("ids_save"), text, static_cast<int>(total), parent_,
                                                   wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
  const bool go = progress_->Update(static_cast<int>(done), text);
  if (!go) progress_.reset();
  return go;
}

std::optional<closing::BatchSaveChoice> WxBatchSaveDialog::Run() {
  CBatchSaveDlg dialog(parent_, context_);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.Choice();
}

}  // namespace lumavist::mainframe
