/*
 * Asks where and how a batch save names its files, then shows its progress. Run shows the dialog
 * modally and hands back the choice that OnOk filled in, or nothing when the dialog ends
 * otherwise. Progress keeps one bar alive across its calls and reports whether to go on.
 */
#include "mainframe/batch_save_dialog.h"

#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "autocapture/naming_panel.h"
#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "settings/auto_naming.h"
#include "settings/naming_rules.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {

CBatchSaveDlg::CBatchSaveDlg(wxWindow* parent, AppContext& context, std::size_t ownFiles)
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
  // Added after the translation, which knows only the template's own texts.
  if (ownFiles != 0) {
    const wxString text =
        ownFiles == 1 ? wxString("1 image has a file of its own and is saved over that file; the untitled images "
                                 "are saved as new files in the folder below.")
                      : wxString::Format("%u images have files of their own and are saved over those files; the "
                                         "untitled images are saved as new files in the folder below.",
                                         static_cast<unsigned>(ownFiles));
    auto* notice = new wxStaticText(this, wxID_ANY, text);
    // Wrapped before the sizer is fitted, so the long sentence does not set the dialog's width.
    notice->Wrap(FromDIP(420));
    ownFilesNotice_ = notice;
    // Index 0 puts the notice above the naming panel, though it is created last.
    sizer->Insert(0, notice, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  }
  SetSizerAndFit(sizer);
  // The handler does not skip the event, so the default OK handling cannot close the dialog; only
  // OnOk ends it.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  CentreOnParent();
}

void CBatchSaveDlg::OnOk() {
  // Folder and prefix faults keep the dialog open with their message; nothing is stored.
  const std::optional<autocapture::NamingChoice> c = naming_->Accept(sectionFolder_);
  if (!c) return;
  // Without a profile nothing is stored and the choice keeps numbering off with start 1.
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
  // The bar is dropped here without a last Update: it has no auto-hide style, so reaching its
  // maximum would leave it waiting for the user to close it.
  if (done >= total) {
    progress_.reset();
    return true;
  }
  // The text counts the file now in work: done 0 of 3 passes 1 and 3.
  const wxString text =
      wxString::Format(ui::UiText("ids_batchsaving"), static_cast<unsigned>(done + 1), static_cast<unsigned>(total));
  if (!progress_)
    progress_ = std::make_unique<wxProgressDialog>(ui::UiText("ids_save"), text, static_cast<int>(total), parent_,
                                                   wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
  // False after the user aborts. The caller must stop then, since another call with files left
  // would open a new bar.
  const bool go = progress_->Update(static_cast<int>(done), text);
  if (!go) progress_.reset();
  return go;
}

std::optional<closing::BatchSaveChoice> WxBatchSaveDialog::Run(std::size_t ownFiles) {
  CBatchSaveDlg dialog(parent_, context_, ownFiles);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.Choice();
}

}  // namespace lumavist::mainframe
