/*
 * Lets the user edit the recording settings on two pages and writes them both to the profile and
 * to the live settings. CRecordPage gathers its controls into a RecordPageEntries value, checks
 * the folder and then the entries, and stores only when both pass; the functions that check and
 * store the entries work on that value and need no window. Changes to the folder, the type or the
 * parts of the name rebuild the sample line at once. CQuickRecordPage has two check boxes to store
 * and nothing to refuse, and it shares the rename setting with the record page.
 */
#include "preferences/record_pages.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "autocapture/naming_panel.h"
#include "ravek/ravek.h"
#include "capture/record_path.h"
#include "lorvan/lorvan.h"
#include "preferences/pref_texts.h"
#include "settings/auto_naming.h"
#include "settings/naming_rules.h"
#include "ui/browse_edit.h"
#include "ui/message_box.h"

namespace lumavist::preferences {

const char* const kQuickRecordTip =
    "When Quick Record is enabled, the record wizard will not be shown. When start quick recording:\n"
    "1. The file name and directory will be auto generated according to \"File Name Options\" and \"Directory "
    "Options\";\n"
    "2. The bitrate is equal to the default bitrate (calculated based on video width, height, and frame rate) "
    "multiplied by the bitrate scaling percentage used for the last recording;\n"
    "3. The others (such as the codec, time-lapse, etc) will be the same with the last used.";

// Accepts plain digits after trimming and nothing else: " 42 " gives 42, while an empty text, "-1"
// and "1.5" give no value. The limit of ten characters keeps the result below 10,000,000,000, far
// inside 64 bits, so the loop cannot overflow; leading zeros count towards the ten.
std::optional<std::uint64_t> ParseInteger(const wxString& text) {
  const wxString t = text.Strip(wxString::both);
  if (t.empty() || t.length() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (const wxUniChar c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

namespace {

// A limit that is switched off passes whatever its text is. For one that is on, 0 parses but is
// out of range, as is max + 1; max itself is accepted.
std::optional<RecordFault> CheckLimit(bool on, const wxString& text, std::uint64_t max, int control) {
  if (!on) return std::nullopt;
  const auto v = ParseInteger(text);
  if (!v) return RecordFault{"ids_integerinvalid", control};
  if (*v < 1 || *v > max) return RecordFault{"ids_outofrange", control};
  return std::nullopt;
}

// Text that does not parse gives 0. The narrowing to 32 bits relies on the entries having passed
// CheckRecordEntries first.
std::int32_t LimitValue(const wxString& text) { return static_cast<std::int32_t>(ParseInteger(text).value_or(0)); }

wxStaticText* Label(wxWindow* parent, const char* text) { return new wxStaticText(parent, wxID_ANY, text); }

}  // namespace

// Reports the first fault only, in the order time, frame, prefix, with the control that should get
// the focus. The prefix is checked trimmed, the same way it is stored.
std::optional<RecordFault> CheckRecordEntries(const RecordPageEntries& e) {
  if (auto f = CheckLimit(e.timeOn, e.timeText, kRecordTimeMax, kIdRecordTime)) return f;
  if (auto f = CheckLimit(e.frameOn, e.frameText, kRecordFrameMax, kIdRecordFrame)) return f;
  if (!settings::IsValidFileNamePart(e.prefix.Strip(wxString::both))) return RecordFault{"ids_filenr", kIdRecordPrefix};
  return std::nullopt;
}

// Expects entries that CheckRecordEntries has passed. The same values go to the profile and to s,
// so a field added to one half needs its line in the other.
void StoreRecordEntries(const RecordPageEntries& e, const wxString& folder, const settings::Profile& profile,
                        settings::ShellSettings& s) {
  const wxString prefix = e.prefix.Strip(wxString::both);
  // An empty folder leaves the stored path as it is.
  if (!folder.empty()) profile.WriteString("Record", "Path", folder);
  profile.WriteString("Record", "Title", prefix);
  profile.WriteInt("Record", "ShowRenameDlg", e.rename ? 1 : 0);
  profile.WriteInt("Record", "Format", e.nameFormat);
  profile.WriteInt("Record", "Ext", e.fileType);
  // The number is written only while its limit is on, because the text of a disabled limit is not
  // checked: with the box off and "abc" in the edit, bLimitFrame becomes 0 and the last stored
  // number stays.
  if (e.frameOn) profile.WriteInt("Record", "LimitFrame", LimitValue(e.frameText));
  if (e.timeOn) profile.WriteInt("Record", "LimitTime", LimitValue(e.timeText));
  profile.WriteInt("Record", "bLimitFrame", e.frameOn ? 1 : 0);
  profile.WriteInt("Record", "bLimitTime", e.timeOn ? 1 : 0);
  profile.WriteInt("Record", "Subdir", e.subfolderMode);
  s.recordRenameDlg = e.rename;
  settings::RecordSettings& r = s.record;
  r.title = prefix;
  r.format = e.nameFormat;
  r.ext = e.fileType;
  r.limitTimeOn = e.timeOn;
  r.limitFrameOn = e.frameOn;
  if (e.timeOn) r.limitTime = LimitValue(e.timeText);
  if (e.frameOn) r.limitFrame = LimitValue(e.frameText);
  r.subdir = e.subfolderMode;
}

// Fills the controls from the settings, brings the dependent states up to date and binds the
// change events last, so that building the page does not mark it modified.
CRecordPage::CRecordPage(wxWindow* parent, const settings::Profile& profile, settings::ShellSettings& s,
                         const wxString& applicationName, const std::filesystem::path& documentsFolder)
    : wxPanel(parent, wxID_ANY), profile_(profile), settings_(s) {
  const settings::SectionFolder base =
      settings::GetSectionFolder(profile, "Record", true, applicationName, documentsFolder);
  sectionFolder_ = std::filesystem::path(base.path.utf8_string());
  const settings::RecordSettings& r = s.record;

  auto* grid = new wxFlexGridSizer(2, wxSize(6, 6));
  grid->AddGrowableCol(1, 1);
  folder_ = new ui::CMFCEditBrowseCtrlEx(this, kIdRecordFolder, base.path, wxDefaultPosition, wxSize(320, -1));
  folder_->EnableFolderBrowseButton();
  grid->Add(Label(this, "Directory:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(folder_, 1, wxEXPAND);
  subfolder_ = new wxChoice(this, kIdRecordSubfolder);
  for (const wxString& item : autocapture::SubfolderItems(true)) subfolder_->Append(item);
  // A stored number beyond 7 selects entry 7, so 12 becomes 7. The value is unsigned, so no lower
  // bound is needed.
  subfolder_->SetSelection(static_cast<int>(std::min<std::uint32_t>(r.subdir, 7)));
  grid->Add(Label(this, "Sub:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(subfolder_, 1, wxEXPAND);
  nameFormat_ = new wxChoice(this, kIdRecordNameFormat);
  for (const wxString& item : autocapture::NameFormatItems()) nameFormat_->Append(item);
  nameFormat_->SetSelection(std::clamp(r.format, 0, 6));
  grid->Add(Label(this, "Name Format:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(nameFormat_, 1, wxEXPAND);
  prefix_ = new wxTextCtrl(this, kIdRecordPrefix, r.title);
  grid->Add(Label(this, "File Prefix:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(prefix_, 1, wxEXPAND);
  type_ = new wxChoice(this, kIdRecordFileType);
  // The position is what gets stored as Ext: SER 0, AVI 1, MP4 2. Reordering the items would
  // change the meaning of settings already stored.
  for (const char* item : {"SER", "AVI", "MP4"}) type_->Append(item);
  type_->SetSelection(std::clamp(r.ext, 0, 2));
  grid->Add(Label(this, "File Type:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(type_, 1, wxEXPAND);
  rename_ = new wxCheckBox(this, kIdRecordRename, "Show the rename dialog");
  rename_->SetValue(s.recordRenameDlg);
  grid->Add(rename_, 0, wxALIGN_CENTER_VERTICAL);
  grid->AddSpacer(0);

  // Builds one limit row and hands the three controls back through the reference parameters, which
  // are bound to the page's members. The maximum bounds the spin button only; typed text is
  // checked on apply.
  const auto limitRow = [this, grid](wxCheckBox*& box, wxTextCtrl*& edit, wxSpinButton*& spin, int boxId, int editId,
                                     int spinId, const char* text, bool on, std::int32_t value, int max) {
    box = new wxCheckBox(this, boxId, text);
    box->SetValue(on);
    edit = new wxTextCtrl(this, editId, wxString::Format("%u", static_cast<unsigned>(value)));
    spin = new wxSpinButton(this, spinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
    spin->SetRange(1, max);
    spin->SetValue(std::clamp(value, 1, max));
    // The pointers are captured by copy, so the handler stays valid after the parameters are gone.
    // SetValue sends a text event, which marks the page modified through the binding at the end of
    // the constructor.
    spin->Bind(wxEVT_SPIN, [edit, spin](wxSpinEvent&) { edit->SetValue(wxString::Format("%d", spin->GetValue())); });
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(edit, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(box, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(row, 1, wxEXPAND);
  };
  limitRow(timeOn_, time_, timeSpin_, kIdRecordTimeOn, kIdRecordTime, kIdRecordTimeSpin, "Time Limit (Second(s)):",
           r.limitTimeOn, r.limitTime, static_cast<int>(kRecordTimeMax));
  limitRow(frameOn_, frame_, frameSpin_, kIdRecordFrameOn, kIdRecordFrame, kIdRecordFrameSpin, "Frame Limit:",
           r.limitFrameOn, r.limitFrame, static_cast<int>(kRecordFrameMax));

  sample_ = new wxTextCtrl(this, kIdRecordSample, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  grid->Add(Label(this, "Sample:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(sample_, 1, wxEXPAND);
  // The engine's MP4 options, offered while MP4 is the file type.
  option_ = new wxButton(this, kIdRecordOption, "Option...");
  grid->AddSpacer(0);
  grid->Add(option_, 0);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(grid, 1, wxEXPAND | wxALL, 8);
  SetSizerAndFit(outer);
  lorvan_dialog(this, "IDD_RECORD");

  EnableLimits();
  RefreshSample();
  // Used for the controls whose value goes into the sample. The limits and the rename box do not,
  // so they get handlers of their own.
  const auto sampleChange = [this](wxCommandEvent&) {
    modified_ = true;
    RefreshSample();
  };
  type_->Bind(wxEVT_CHOICE, sampleChange);
  option_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ravek_record_options(static_cast<wxWindow*>(this)); });
  nameFormat_->Bind(wxEVT_CHOICE, sampleChange);
  subfolder_->Bind(wxEVT_CHOICE, sampleChange);
  prefix_->Bind(wxEVT_TEXT, sampleChange);
  folder_->Edit()->Bind(wxEVT_TEXT, sampleChange);
  for (wxCheckBox* box : {timeOn_, frameOn_}) box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      modified_ = true;
      EnableLimits();
    });
  rename_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { modified_ = true; });
  for (wxTextCtrl* edit : {time_, frame_}) edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { modified_ = true; });
}

void CRecordPage::EnableLimits() {
  time_->Enable(timeOn_->GetValue());
  timeSpin_->Enable(timeOn_->GetValue());
  frame_->Enable(frameOn_->GetValue());
  frameSpin_->Enable(frameOn_->GetValue());
}

// Takes the controls as they are, with the texts neither trimmed nor parsed. A choice with no
// selection (-1) counts as its first entry.
RecordPageEntries CRecordPage::Entries() const {
  RecordPageEntries e;
  e.subfolderMode = static_cast<std::uint32_t>(std::max(subfolder_->GetSelection(), 0));
  e.nameFormat = std::max(nameFormat_->GetSelection(), 0);
  e.prefix = prefix_->GetValue();
  e.fileType = std::max(type_->GetSelection(), 0);
  e.rename = rename_->GetValue();
  e.timeOn = timeOn_->GetValue();
  e.timeText = time_->GetValue();
  e.frameOn = frameOn_->GetValue();
  e.frameText = frame_->GetValue();
  return e;
}

wxString CRecordPage::Sample() const { return sample_->GetValue(); }

// Composes the name from the controls, the current target and the present time, so the sample
// shows the moment of the last change and does not tick on.
void CRecordPage::RefreshSample() {
  settings::SampleRequest q;
  q.folder = folder_->GetValue();
  q.subfolderMode = static_cast<std::uint32_t>(std::max(subfolder_->GetSelection(), 0));
  q.astronomyPattern = true;
  q.target = settings_.currentTarget;
  q.prefix = prefix_->GetValue();
  q.nameFormat = std::max(nameFormat_->GetSelection(), 0);
  q.extension = capture::RecordExtension(std::max(type_->GetSelection(), 0));
  q.time = settings::LocalNow();
  // Without a name the last sample stays. ChangeValue sends no text event, unlike SetValue.
  if (const std::optional<wxString> name = settings::SampleName(q)) sample_->ChangeValue(*name);
  option_->Enable(type_->GetSelection() == kRecordTypeMp4);
}

// Nothing is stored until the folder and the entries have both passed, so a refusal leaves
// modified_ as it was. The focus is moved before the message, so the user comes back to the field
// that was refused.
bool CRecordPage::ApplyPage() {
  const settings::FolderCheck check = settings::ValidateFolderEntry(folder_->GetValue(), sectionFolder_);
  if (check.result != settings::FolderCheck::Result::Ok) {
    folder_->Edit()->SetFocus();
    // A check result without a message key falls back on the text of the system error.
    const char* key = settings::FolderCheckMessage(check.result);
    ui::ShowMessageBox(this, key && *key ? PrefText(key) : wxString::FromUTF8(check.error.message()),
                       wxOK | wxICON_EXCLAMATION);
    return false;
  }
  const RecordPageEntries e = Entries();
  if (const std::optional<RecordFault> fault = CheckRecordEntries(e)) {
    if (wxWindow* control = FindWindow(fault->control)) control->SetFocus();
    ui::ShowMessageBox(this, PrefText(fault->key), wxOK | wxICON_INFORMATION);
    return false;
  }
  StoreRecordEntries(e, wxString::FromUTF8(check.folder.string()), profile_, settings_);
  modified_ = false;
  return true;
}

// The rename box can be used only while quick recording is enabled; it starts that way here and
// the check box handler keeps it so.
CQuickRecordPage::CQuickRecordPage(wxWindow* parent, const settings::Profile& profile, settings::ShellSettings& s)
    : wxPanel(parent, wxID_ANY), profile_(profile), settings_(s) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  enable_ = new wxCheckBox(this, kIdQuickRecordEnable, "Enable");
  enable_->SetValue(s.quickRecord);
  rename_ = new wxCheckBox(this, kIdQuickRecordRename, "Show the rename dialog");
  rename_->SetValue(s.recordRenameDlg);
  rename_->Enable(s.quickRecord);
  // The engine's file-name and folder options of quick recordings.
  auto* fileOptions = new wxButton(this, kIdQuickRecordFileOptions, "File Name Options...");
  auto* dirOptions = new wxButton(this, kIdQuickRecordDirOptions, "Directory Options...");
  fileOptions->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ravek_record_file_options(static_cast<wxWindow*>(this)); });
  dirOptions->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ravek_record_dir_options(static_cast<wxWindow*>(this)); });
  auto* tip = new wxStaticText(this, kIdQuickRecordTip, kQuickRecordTip);
  sizer->Add(enable_, 0, wxALL, 6);
  sizer->Add(rename_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(fileOptions, 0, wxRIGHT, 6);
  buttons->Add(dirOptions, 0);
  sizer->Add(buttons, 0, wxALL, 6);
  sizer->Add(tip, 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(sizer);
  lorvan_dialog(this, "IDD_RECORD");
  // Wrap puts line breaks into the label's current text, so a text set later would have to be
  // wrapped again.
  tip->Wrap(FromDIP(420));
  enable_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    modified_ = true;
    rename_->Enable(enable_->GetValue());
  });
  rename_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { modified_ = true; });
}

// There is nothing to validate, so it always succeeds. The rename value goes to the same setting
// and profile key that StoreRecordEntries writes, so whichever page applies last decides it.
bool CQuickRecordPage::ApplyPage() {
  // The rename box is stored even while disabled.
  settings_.recordRenameDlg = rename_->GetValue();
  profile_.WriteInt("Record", "ShowRenameDlg", settings_.recordRenameDlg ? 1 : 0);
  settings_.quickRecord = enable_->GetValue();
  profile_.WriteInt("Record", "QuickRecord", settings_.quickRecord ? 1 : 0);
  modified_ = false;
  return true;
}

}  // namespace lumavist::preferences
