/*
 * Builds the panel where the user chooses how saved pictures are named, with a sample name that
 * follows the edits. CaptureNamingSetup gathers the starting values from the settings and profile,
 * and the constructor fills the controls from them. Control events lead to RefreshSample; a new
 * file type renews formatId_ first, since the sample's extension depends on it. Accept checks the
 * folder and prefix and returns a NamingChoice, leaving its storing to the caller.
 */
#include "autocapture/naming_panel.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "settings/naming_rules.h"
#include "settings/profile.h"
#include "ui/browse_edit.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::autocapture {

std::vector<wxString> SubfolderItems(bool astronomy) {
  using ui::UiText;
  const wxString date = wxString::Format("%s(YYYYMMDD)", UiText("ids_date"));
  const wxString levels =
      wxString::Format("%s(YYYY)/%s(MM)/%s(DD)", UiText("ids_year"), UiText("ids_month"), UiText("ids_day"));
  // An item's position is the stored sub-folder mode, so reordering would change what saved
  // settings mean. The two lists number differently: mode 1 is the date here but the target in the
  // astronomy list.
  if (!astronomy) return {UiText("ids_none"), date, levels};
  const wxString target = UiText("ids_target");
  return {UiText("ids_none"),   target,           date,           levels,
          target + "/" + date,  target + "/" + levels, date + "/" + target, levels + "/" + target};
}

std::vector<wxString> NameFormatItems() {
  // The position is the stored name format. The last item has index 6 and must stay equal to
  // kCounterNameFormat.
  return {"yymmddHHMMSS",          "yyyymmddHHMMSS",    "yy-mm-dd-HH-MM-SS",
          "yyyy-mm-dd-HH-MM-SS",   "yyyymmddHHMMSSsss", "yyyy-mm-dd-HH-MM-SS-sss",
          ui::UiText("ids_nameformatnnnn")};
}

namespace {
wxStaticText* Label(wxWindow* parent, const char* key) { return new wxStaticText(parent, wxID_ANY, ui::UiText(key)); }
}  // namespace

NamingPanel::NamingPanel(wxWindow* parent, const NamingSetup& setup) : wxPanel(parent, wxID_ANY), setup_(setup) {
  auto* grid = new wxFlexGridSizer(2, wxSize(6, 6));
  grid->AddGrowableCol(1, 1);
  folder_ = new ui::CMFCEditBrowseCtrlEx(this, kIdNamingFolder, setup.folder, wxDefaultPosition, wxSize(320, -1));
  folder_->EnableFolderBrowseButton();
  grid->Add(Label(this, "ids_namingfolder"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(folder_, 1, wxEXPAND);

  subfolder_ = new wxChoice(this, kIdNamingSubfolder);
  for (const wxString& item : SubfolderItems(setup.astronomySubfolders)) subfolder_->Append(item);
  // A mode beyond the list selects its last item: 7 fits the eight astronomy items but becomes 2
  // in the list of three.
  subfolder_->SetSelection(static_cast<int>(std::min<std::uint32_t>(setup.subfolderMode, subfolder_->GetCount() - 1)));
  grid->Add(Label(this, "ids_namingsub"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(subfolder_, 1, wxEXPAND);

  nameFormat_ = new wxChoice(this, kIdNamingFormat);
  for (const wxString& item : NameFormatItems()) nameFormat_->Append(item);
  // Keeps a stored format within the seven items, so 9 selects the counter format.
  nameFormat_->SetSelection(std::clamp(setup.nameFormat, 0, 6));
  grid->Add(Label(this, "ids_namingformat"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(nameFormat_, 1, wxEXPAND);

  prefix_ = new wxTextCtrl(this, kIdNamingPrefix, setup.prefix);
  grid->Add(Label(this, "ids_namingprefix"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(prefix_, 1, wxEXPAND);

  type_ = new wxChoice(this, kIdNamingType);
  for (const wxString& item : setup.formatItems) type_->Append(item);
  // With no items nothing is selected, and the format id worked out below becomes 0.
  if (!setup.formatItems.empty())
    type_->SetSelection(static_cast<int>(settings::SelectFormatItem(setup.formatItems, setup.extension)));
  grid->Add(Label(this, "ids_namingtype"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(type_, 1, wxEXPAND);

  sequence_ = new wxCheckBox(this, kIdNamingSequence, ui::UiText("ids_namingsequence"));
  sequence_->SetValue(setup.sequenceTicked);
  // The control holds a signed int, so a larger unsigned start is capped before the cast, which
  // could otherwise make it negative.
  start_ = new wxSpinCtrl(this, kIdNamingStart, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                          2147483647, static_cast<int>(std::min<std::uint32_t>(setup.sequenceStart, 2147483647u)));
  grid->Add(sequence_, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(start_, 0);

  sample_ = new wxTextCtrl(this, kIdNamingSample, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  grid->Add(Label(this, "ids_namingsample"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(sample_, 1, wxEXPAND);
  SetSizerAndFit(grid);

  // Handlers are bound after all controls exist, because a refresh reads nearly every one of them.
  const auto refresh = [this](wxCommandEvent&) { RefreshSample(); };
  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnFormatChanged(); });
  nameFormat_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    EnableSequence();
    RefreshSample();
  });
  subfolder_->Bind(wxEVT_CHOICE, refresh);
  prefix_->Bind(wxEVT_TEXT, refresh);
  folder_->Edit()->Bind(wxEVT_TEXT, refresh);
  folder_->Bind(ui::EVT_BROWSE_EDIT_UPDATED, refresh);
  sequence_->Bind(wxEVT_CHECKBOX, refresh);
  start_->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { RefreshSample(); });
  // Typed digits arrive as text events, apart from the spin event bound above.
  start_->Bind(wxEVT_TEXT, refresh);
  // Selecting an item in code sends no choice event, so the first format id, the enabled state and
  // the sample are set up by hand.
  formatId_ = type_->GetSelection() >= 0 && setup_.formats
                  ? settings::FormatIdFromSelection(type_->GetStringSelection(), setup_.astronomy, *setup_.formats)
                  : 0;
  EnableSequence();
  RefreshSample();
}

void NamingPanel::OnFormatChanged() {
  formatId_ = type_->GetSelection() >= 0 && setup_.formats
                  ? settings::FormatIdFromSelection(type_->GetStringSelection(), setup_.astronomy, *setup_.formats)
                  : 0;
  RefreshSample();
}

void NamingPanel::EnableSequence() {
  // Disabling keeps the tick and the number, so they return with the counter format. Accept still
  // passes them on, and StoreSequence ignores them for other formats.
  const bool counter = nameFormat_->GetSelection() == kCounterNameFormat;
  sequence_->Enable(counter);
  start_->Enable(counter);
}

void NamingPanel::RefreshSample() {
  if (nameFormat_->GetSelection() < 0) return;
  // The extension: the format's own; RAW captures name theirs by the edition.
  wxString extension;
  if (setup_.raw) {
    extension = setup_.astronomy ? "fit" : (formatId_ == 66 ? "raw" : "dng");
  } else if (setup_.formats) {
    // An id the library does not know leaves the extension empty for the fallback below.
    if (const auto info = setup_.formats->GetFormatInfo(formatId_)) extension = info->extension;
  }
  if (extension.empty()) {
    // The previous sample stays when no extension is known; only astronomy has a fallback.
    if (!setup_.astronomy) return;
    extension = "fit";
  }
  settings::SampleRequest r;
  r.folder = folder_->GetValue();
  // No selection is -1, which would become a huge unsigned mode without the lower bound.
  r.subfolderMode = static_cast<std::uint32_t>(std::max(subfolder_->GetSelection(), 0));
  r.astronomyPattern = setup_.astronomySubfolders;
  r.target = setup_.target;
  r.prefix = prefix_->GetValue();
  r.nameFormat = nameFormat_->GetSelection();
  r.sequenceTicked = sequence_->GetValue();
  r.sequenceStart = static_cast<std::uint32_t>(start_->GetValue());
  r.extension = extension;
  // A given sample time makes the sample repeatable; otherwise each refresh uses the current time.
  r.time = setup_.sampleTime ? *setup_.sampleTime : settings::LocalNow();
  // ChangeValue sends no text event, unlike SetValue. Without a result the old sample remains.
  if (const std::optional<wxString> sample = settings::SampleName(r)) sample_->ChangeValue(*sample);
}

wxString NamingPanel::Sample() const { return sample_->GetValue(); }

// Returns nothing after the first failed check, having moved the focus to the entry concerned and
// shown a message, so the caller must not go on to store a choice.
std::optional<NamingChoice> NamingPanel::Accept(const std::filesystem::path& sectionFolder) {
  const settings::FolderCheck check = settings::ValidateFolderEntry(folder_->GetValue(), sectionFolder);
  if (check.result != settings::FolderCheck::Result::Ok) {
    folder_->Edit()->SetFocus();
    const char* key = settings::FolderCheckMessage(check.result);
    // A result without a message key shows the text of the error code instead.
    const wxString text = key && *key ? ui::UiText(key) : wxString::FromUTF8(check.error.message());
    ui::ShowMessageBox(this, text, wxOK | wxICON_EXCLAMATION);
    return std::nullopt;
  }
  // Trimmed before the check, and the same trimmed text goes into the choice, so " M31 " is passed
  // on as "M31".
  const wxString prefix = prefix_->GetValue().Strip(wxString::both);
  if (!settings::IsValidFileNamePart(prefix)) {
    prefix_->SetFocus();
    ui::ShowMessageBox(this, ui::UiText("ids_filenr"), wxOK | wxICON_INFORMATION);
    return std::nullopt;
  }
  NamingChoice c;
  // Takes the folder the check returned, not the text in the edit.
  c.folder = wxString::FromUTF8(check.folder.string());
  c.subfolderMode = static_cast<std::uint32_t>(std::max(subfolder_->GetSelection(), 0));
  c.prefix = prefix;
  c.nameFormat = std::max(nameFormat_->GetSelection(), 0);
  c.sequenceTicked = sequence_->GetValue();
  c.sequenceText = start_->GetTextValue();
  c.formatItem = type_->GetStringSelection();
  c.formatId = formatId_;
  return c;
}

// The profile may be null: the sequence and folder then keep the defaults of NamingSetup, while
// the other values come from the settings.
NamingSetup CaptureNamingSetup(const settings::ShellSettings& s, const settings::ImageFormatLibrary& formats,
                               const settings::Profile* profile, const wxString& application, bool astronomy,
                               bool raw, const char* sequenceSection) {
  NamingSetup setup;
  setup.astronomy = astronomy;
  setup.astronomySubfolders = astronomy;
  setup.raw = raw;
  // Only the address is kept, so the format library must outlive the setup and any panel that uses
  // it.
  setup.formats = &formats;
  setup.prefix = s.naming.prefix;
  setup.nameFormat = s.naming.fileNameFormat;
  setup.extension = raw ? s.rawExtension : s.imageExtension;
  // Each edition has its own mode, in the same fields that StoreBatchSaveNaming updates.
  setup.subfolderMode = astronomy ? s.autoastro.subdir : s.naming.subfolderMode;
  setup.target = s.currentTarget;
  setup.formatItems = raw ? settings::RawFormatList(astronomy)
                          : settings::CaptureFormatList(formats, astronomy,
                                                        profile && profile->GetInt("Auto", "BMP", 0) != 0);
  if (profile) {
    // The caller picks the section for the sequence, while the "BMP" switch above is read from
    // "Auto". Missing values mean no sequence and a start of 1.
    setup.sequenceTicked = profile->GetInt(sequenceSection, "SeqEnable", 0) != 0;
    setup.sequenceStart = profile->GetUInt(sequenceSection, "SeqStart", 1);
    // Reads the section to which StoreBatchSaveNaming writes "Path" for the same edition.
    setup.folder = settings::GetSectionFolder(*profile, astronomy ? "Autoastro" : "Auto", true, application,
                                              settings::DefaultDocumentsFolder())
                       .path;
  }
  return setup;
}

}  // namespace lumavist::autocapture
