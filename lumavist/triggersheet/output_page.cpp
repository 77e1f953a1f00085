/*
 * Shows where triggered pictures go and copies the choice to the settings and, if there is one,
 * the profile. The constructor reads the settings once; after that the radios change only mode_,
 * and the naming panel holds its own fields until Apply reads them back through Accept. Changes of
 * mode go through SetMode, which ends in UpdateEnabling, so the naming fields follow the radios.
 * With RAW the page shows saving while mode_ keeps the mode it was opened with, and Apply writes
 * that one back.
 */
#include "triggersheet/output_page.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "autocapture/naming_choice.h"
#include "autocapture/naming_panel.h"
#include "capture/trigger_state.h"
#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "settings/naming_rules.h"
#include "ui/browse_edit.h"

namespace lumavist::triggersheet {

COutputPage::COutputPage(wxWindow* parent, AppContext& context, bool raw)
    : wxPanel(parent, wxID_ANY), context_(context), raw_(raw) {
  const bool astronomy = context_.edition.switches.ascom;
  const settings::ShellSettings& s = context_.settings;
  // A stored mode above the last one is capped: 7 becomes 2, save to disk.
  mode_ = std::min<std::uint8_t>(s.seqMode, capture::kTriggerOutputSave);
  const autocapture::NamingSetup setup =
      autocapture::CaptureNamingSetup(s, context_.imageFiles.formats, context_.profile.get(), context_.names.application,
                                      astronomy, raw, "Sequence");
  // The folder the panel starts with is kept to be handed to Accept in Apply; without a profile it
  // stays empty.
  if (context_.profile) sectionFolder_ = std::filesystem::path(setup.folder.utf8_string());

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* video = new wxRadioButton(this, kIdVideoWindow, "Show in the video window", wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP);
  auto* window = new wxRadioButton(this, kIdNewWindow, "Show in a new window");
  auto* disk = new wxRadioButton(this, kIdSaveToDisk, "Save to disk");
  for (wxRadioButton* r : {video, window, disk}) sizer->Add(r, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  naming_ = new autocapture::NamingPanel(this, setup);
  sizer->Add(naming_, 1, wxEXPAND | wxALL, 10);
  // Without the new-window output the radio is left out; the sizer closes its gap.
  if (!raw && !s.triggerSeqNew) window->Hide();
  SetSizerAndFit(sizer);
  lorvan_dialog(this, "IDD_AUTO");
  if (raw) {
    for (wxRadioButton* r : {video, window, disk}) r->Disable();
  }
  // Passing the mode already held sets the radio and the enabling without marking the page
  // modified. The panel must exist by now, since UpdateEnabling reaches into it.
  SetMode(mode_);
  video->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SetMode(capture::kTriggerOutputLive); });
  window->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SetMode(capture::kTriggerOutputWindow); });
  disk->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SetMode(capture::kTriggerOutputSave); });
  naming_->NameFormat()->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
    // Skip lets other handlers see the choice too, and CallAfter runs the update once this event
    // is done, so the page has the last word on the counter fields.
    e.Skip();
    modified_ = true;
    CallAfter([this] { UpdateEnabling(); });
  });
}

void COutputPage::SetMode(std::uint8_t mode) {
  // RAW pictures are only saved: the radios show it and keep the stored mode.
  if (!raw_) {
    if (mode != mode_) modified_ = true;
    mode_ = mode;
  }
  const std::uint8_t shown = raw_ ? capture::kTriggerOutputSave : mode_;
  const int id = shown == capture::kTriggerOutputLive ? kIdVideoWindow
                 : shown == capture::kTriggerOutputWindow ? kIdNewWindow
                                                         : kIdSaveToDisk;
  // SetValue sends no radio event, so this does not lead back into SetMode.
  if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(id))) r->SetValue(true);
  UpdateEnabling();
}

void COutputPage::UpdateEnabling() {
  // With RAW mode_ may still hold a mode other than saving, and going on would then disable the
  // naming fields that RAW saving needs.
  if (raw_) return;
  const bool save = mode_ == capture::kTriggerOutputSave;
  naming_->FolderEdit()->Enable(save);
  naming_->Subfolder()->Enable(save);
  naming_->NameFormat()->Enable(save);
  naming_->Prefix()->Enable(save);
  naming_->FileType()->Enable(save);
  const bool counter = save && naming_->NameFormat()->GetSelection() == autocapture::kCounterNameFormat;
  naming_->SequenceBox()->Enable(counter);
  naming_->StartEdit()->Enable(counter);
}

bool COutputPage::Apply() {
  const std::optional<autocapture::NamingChoice> c = naming_->Accept(sectionFolder_);
  if (!c) return false;
  settings::ShellSettings& s = context_.settings;
  const settings::Profile* profile = context_.profile.get();
  // The counter is stored whatever the output mode, as only the name format is tested. With the
  // box unticked the start is not touched, so the last one is there when it is ticked again.
  if (c->nameFormat == autocapture::kCounterNameFormat) {
    s.seqEnable = c->sequenceTicked;
    if (c->sequenceTicked) {
      // Taken as typed, without a range test.
      s.seqStart = static_cast<std::int32_t>(autocapture::TypedUnsigned(c->sequenceText));
      if (profile) profile->WriteInt("Sequence", "SeqStart", s.seqStart);
    }
    if (profile) profile->WriteInt("Sequence", "SeqEnable", c->sequenceTicked ? 1 : 0);
  }
  const wxString extension = settings::ExtensionFromFormatItem(c->formatItem);
  s.seqMode = mode_;
  if (profile) profile->WriteInt("Auto", "seqmode", mode_);
  // RAW pictures are saved whatever mode_ holds, so their naming is stored too. The profile
  // section here and the subfolder setting below must follow the same astronomy switch.
  if (raw_ || mode_ == capture::kTriggerOutputSave) {
    const bool astronomy = context_.edition.switches.ascom;
    const char* section = astronomy ? "Autoastro" : "Auto";
    if (profile) {
      profile->WriteInt(section, "Subdir", c->subfolderMode);
      // An empty folder is not written, so a path already in the profile stays.
      if (!c->folder.empty()) profile->WriteString(section, "Path", c->folder);
    }
    autocapture::SetAutoCaptureNaming(s.naming, s.imageExtension, s.rawExtension, c->formatId, c->nameFormat,
                                      extension, c->prefix);
    if (astronomy)
      s.autoastro.subdir = c->subfolderMode;
    else
      s.naming.subfolderMode = c->subfolderMode;
  }
  modified_ = false;
  return true;
}

}  // namespace lumavist::triggersheet
