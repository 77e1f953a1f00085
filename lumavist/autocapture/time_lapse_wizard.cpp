/*
 * Builds the three wizard pages and moves their checked entries into the window's TimeLapseOptions
 * and, when there is a profile, into its "Auto" section. CAutoSheet creates all the pages at once,
 * and step 1 then branches to step 2 for pictures or to step 3 for an AVI file. Forward moves,
 * Finish included, pass through OnPageChanging, which runs the current page's check and keeps the
 * page open when that returns false. The pages share the sheet's reference to the options, so
 * whatever one of them writes is at once seen by the others and by the caller, even if the user
 * cancels later.
 */
#include "autocapture/time_lapse_wizard.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "autocapture/naming_panel.h"
#include "settings/auto_naming.h"
#include "settings/naming_rules.h"
#include "ui/browse_edit.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::autocapture {

namespace {

// An edit with a spin button beside it that steps the edit's number within its range.
wxTextCtrl* SpinEdit(wxWindow* parent, wxSizer* row, int editId, int spinId, std::int32_t value, std::int32_t low,
                     std::int32_t high, unsigned long maxLength, wxSpinButton** spinOut) {
  auto* edit = new wxTextCtrl(parent, editId, wxString::Format("%d", value), wxDefaultPosition, wxSize(80, -1));
  edit->SetMaxLength(maxLength);
  auto* spin = new wxSpinButton(parent, spinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
  spin->SetRange(low, high);
  // The edit shows the value as stored while the spin is clamped: a stored quality of 150 reads
  // 150 in the edit with the spin at 100. The page's own check then refuses it, so a bad stored
  // value is shown and not silently changed.
  spin->SetValue(std::clamp(value, low, high));
  spin->Bind(wxEVT_SPIN, [edit](wxSpinEvent& e) { edit->SetValue(wxString::Format("%d", e.GetPosition())); });
  // Keeps the spin in step with typing, so the next arrow press continues from the typed number.
  // Text that is no number or lies outside the range leaves the spin alone: typing 250 into the 1
  // to 100 quality edit moves it to 2, then to 25, where it stays. Both controls have the same
  // parent and are destroyed with it, so the captured pointers hold as long as the events can
  // arrive.
  edit->Bind(wxEVT_TEXT, [edit, spin](wxCommandEvent&) {
    long v = 0;
    if (edit->GetValue().ToLong(&v) && v >= spin->GetMin() && v <= spin->GetMax()) spin->SetValue(static_cast<int>(v));
  });
  row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(spin, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  *spinOut = spin;
  return edit;
}

// Moves the focus to the offending field before the modal box opens, so the user is back at that
// field once the box is closed.
void Inform(wxWindow* parent, wxWindow* focus, const wxString& text, long icon) {
  focus->SetFocus();
  ui::ShowMessageBox(parent, text, wxOK | icon);
}

}  // namespace

// --- the sheet ---------------------------------------------------------------------------

CAutoSheet::CAutoSheet(wxWindow* parent, const WizardEnvironment& env, std::int32_t captureFormat,
                       TimeLapseOptions& options)
    : wxWizard(parent, wxID_ANY, ui::UiText("ids_tl")), env_(env), options_(options) {
  // The page constructors read the environment and the options through the sheet, so both members
  // must be set before this point. Step 2 must also come before step 3, because its constructor
  // resets the path in the options.
  const bool raw = captureFormat == 1;
  step1_ = new CAutoStep1Page(this);
  step2_ = new CAutoStep2Page(this, raw);
  step3_ = new CAutoStep3Page(this);
  // All three are added so the window is sized for the largest page; step 1 links to just one of
  // the other two at a time.
  GetPageAreaSizer()->Add(step1_);
  GetPageAreaSizer()->Add(step2_);
  GetPageAreaSizer()->Add(step3_);
  Bind(wxEVT_WIZARD_PAGE_CHANGING, &CAutoSheet::OnPageChanging, this);
}

bool CAutoSheet::Run() { return RunWizard(step1_); }

// Gives an empty path without a profile. The folder is looked up again on each call and not kept,
// so the pages need not pass it around.
std::filesystem::path CAutoSheet::SectionFolder() const {
  if (!env_.profile) return {};
  return std::filesystem::path(
      settings::GetSectionFolder(*env_.profile, "Auto", true, env_.applicationName, env_.documents).path.utf8_string());
}

// The one place where a page can hold the user back. The last pages have no next page, so their
// Finish arrives here as a forward change as well.
void CAutoSheet::OnPageChanging(wxWizardEvent& event) {
  if (!event.GetDirection()) return;  // Back never checks
  bool ok = true;
  if (event.GetPage() == step1_)
    ok = step1_->OnWizardNext();
  else if (event.GetPage() == step2_)
    ok = step2_->OnWizardFinish();
  else if (event.GetPage() == step3_)
    ok = step3_->OnWizardFinish();
  if (!ok) event.Veto();
}

// --- step 1 ------------------------------------------------------------------------------

CAutoStep1Page::CAutoStep1Page(CAutoSheet* sheet) : wxWizardPage(sheet), sheet_(sheet) {
  const TimeLapseOptions& o = sheet->Options();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* type = new wxStaticBoxSizer(wxHORIZONTAL, this, ui::UiText("ids_tlfiletype"));
  // wxRB_GROUP opens a new radio group and the next radio button created joins it. The creation
  // order therefore matters: a radio button put between the two would end up in this group.
  image_ = new wxRadioButton(type->GetStaticBox(), kIdImage, ui::UiText("ids_tlimage"), wxDefaultPosition,
                             wxDefaultSize, wxRB_GROUP);
  avi_ = new wxRadioButton(type->GetStaticBox(), kIdAvi, "AVI");
  (o.avi ? avi_ : image_)->SetValue(true);
  type->Add(image_, 0, wxALL, 4);
  type->Add(avi_, 0, wxALL, 4);
  sizer->Add(type, 0, wxEXPAND | wxALL, 6);

  auto* mode = new wxStaticBoxSizer(wxVERTICAL, this, ui::UiText("ids_tlmode"));
  wxWindow* box = mode->GetStaticBox();
  everyFrame_ = new wxRadioButton(box, kIdEveryFrame, ui::UiText("ids_tleveryframe"), wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP);
  mode->Add(everyFrame_, 0, wxALL, 4);
  auto* slotRow = new wxBoxSizer(wxHORIZONTAL);
  timeSlot_ = new wxRadioButton(box, kIdTimeSlot, ui::UiText("ids_tltimeslot"));
  slotRow->Add(timeSlot_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  interval_ = SpinEdit(box, slotRow, kIdInterval, kIdIntervalSpin, o.interval, kIntervalMin, kIntervalMax, 5,
                       &intervalSpin_);
  mode->Add(slotRow, 0, wxALL, 4);
  auto* countRow = new wxBoxSizer(wxHORIZONTAL);
  total_ = new wxCheckBox(box, kIdTotal, ui::UiText("ids_tltotal"));
  total_->SetValue(o.limit);
  countRow->Add(total_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  count_ = SpinEdit(box, countRow, kIdCount, kIdCountSpin, o.count, kCountMin, kCountMax, 5, &countSpin_);
  mode->Add(countRow, 0, wxALL, 4);
  (o.captureAll ? everyFrame_ : timeSlot_)->SetValue(true);
  sizer->Add(mode, 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(sizer);

  everyFrame_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableEdits(); });
  timeSlot_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableEdits(); });
  total_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableEdits(); });
  // Setting radio buttons and check boxes from code raises no click events, so the enabled state
  // has to be brought in line once by hand.
  EnableEdits();
}

// The interval counts only between timed steps and the count only with the limit ticked, so their
// controls are greyed otherwise. Greying affects input alone: OnWizardNext still reads, checks and
// stores both numbers.
void CAutoStep1Page::EnableEdits() {
  const bool slot = !everyFrame_->GetValue();
  interval_->Enable(slot);
  intervalSpin_->Enable(slot);
  count_->Enable(total_->GetValue());
  countSpin_->Enable(total_->GetValue());
}

// Asks the radio button and not the options, since those take the choice only when OnWizardNext
// has passed.
wxWizardPage* CAutoStep1Page::GetNext() const {
  return image_->GetValue() ? static_cast<wxWizardPage*>(sheet_->Step2()) : sheet_->Step3();
}

bool CAutoStep1Page::OnWizardNext() {
  std::int32_t interval = 0, count = 0;
  // The first pass only settles that each entry is a whole number, hence the full 32-bit range.
  // The real limits are left to CheckIntervalAndCount, whose warning carries the bounds for the
  // message.
  for (auto [edit, value] : {std::pair{interval_, &interval}, std::pair{count_, &count}}) {
    if (CheckIntegerEntry(edit->GetValue(), INT32_MIN, INT32_MAX, value) != EntryCheck::Ok) {
      Inform(this, edit, ui::UiText("ids_integerinvalid"), wxICON_EXCLAMATION);
      return false;
    }
  }
  if (const std::optional<RangeWarning> w = CheckIntervalAndCount(interval, count)) {
    // The warning does not name its field, so the upper bound tells which one to focus. This works
    // only while kIntervalMax and kCountMax differ.
    const bool intervalBad = w->high == kIntervalMax;
    Inform(this, intervalBad ? interval_ : count_, wxString::Format(ui::UiText(w->key), w->low, w->high),
           wxICON_EXCLAMATION);
    return false;
  }
  // Reached only when both numbers have passed, so a refused Next leaves the options and the
  // profile as they were.
  TimeLapseOptions& o = sheet_->Options();
  o.avi = !image_->GetValue();
  o.captureAll = everyFrame_->GetValue();
  o.limit = total_->GetValue();
  o.interval = interval;
  o.count = count;
  if (sheet_->Environment().profile) WriteTimeLapseStep1(*sheet_->Environment().profile, o);
  return true;
}

// --- step 2 ------------------------------------------------------------------------------

CAutoStep2Page::CAutoStep2Page(CAutoSheet* sheet, bool raw) : wxWizardPage(sheet), sheet_(sheet) {
  const WizardEnvironment& env = sheet->Environment();
  TimeLapseOptions& o = sheet->Options();
  // The naming step starts over: no sequence, no path.
  o.sequenceNumber = 1;
  // Runs while the sheet is being built, before a page is shown, so these resets reach the
  // caller's options even when the wizard is cancelled or ends with an AVI file.
  o.sequence = false;
  o.path.clear();
  NamingSetup setup;
  setup.astronomy = env.astronomy;
  setup.raw = raw;
  setup.formats = env.formats;
  if (env.settings) {
    setup.prefix = env.settings->naming.prefix;
    setup.nameFormat = env.settings->naming.fileNameFormat;
    setup.subfolderMode = env.settings->naming.subfolderMode;
    setup.extension = raw ? env.settings->rawExtension : env.settings->imageExtension;
    setup.target = env.settings->currentTarget;
  }
  // Without a format library the panel gets no format items. The profile's "BMP" switch is looked
  // at only for the capture list, not for the RAW one.
  if (env.formats)
    setup.formatItems = raw ? settings::RawFormatList(env.astronomy)
                            : settings::CaptureFormatList(*env.formats, env.astronomy,
                                                          env.profile && env.profile->GetInt("Auto", "BMP", 0) != 0);
  // The ticked state and start number shown come from the profile, while the options stay at "off"
  // and 1 until Finish.
  if (env.profile) {
    setup.sequenceTicked = env.profile->GetInt("Auto", "SeqEnable", 0) != 0;
    setup.sequenceStart = env.profile->GetUInt("Auto", "SeqStart", 1);
  }
  const std::filesystem::path folder = sheet->SectionFolder();
  o.path = wxString::FromUTF8(folder.string());
  setup.folder = o.path;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  naming_ = new NamingPanel(this, setup);
  sizer->Add(naming_, 1, wxEXPAND | wxALL, 6);
  SetSizerAndFit(sizer);
}

// Steps 2 and 3 are alternatives and not a chain, so both lead back to step 1, where the choice
// between them is made.
wxWizardPage* CAutoStep2Page::GetPrev() const { return sheet_->Step1(); }

bool CAutoStep2Page::OnWizardFinish() {
  TimeLapseOptions& o = sheet_->Options();
  if (o.avi) return true;
  // No choice means the panel did not accept its entries; nothing has been written yet and the
  // page stays open.
  const std::optional<NamingChoice> choice = naming_->Accept(sheet_->SectionFolder());
  if (!choice) return false;
  o.path = choice->folder;
  const WizardEnvironment& env = sheet_->Environment();
  if (env.profile) {
    // The options' current pair goes in along with the choice, and what comes back replaces it.
    // Without a profile this is skipped, and the options keep the pair they had, which is no
    // sequence and 1 after the constructor.
    const SequenceChoice seq = StoreSequence(*choice, *env.profile, {o.sequence, static_cast<std::uint32_t>(o.sequenceNumber)});
    o.sequence = seq.on;
    o.sequenceNumber = static_cast<std::int32_t>(seq.start);
    env.profile->WriteInt("Auto", "Subdir", choice->subfolderMode);
    // An empty folder is not written, so the path stored earlier in the profile survives.
    if (!o.path.empty()) env.profile->WriteString("Auto", "Path", o.path);
  }
  // The profile and the shell settings are each optional and are updated independently of one
  // another.
  if (env.settings) {
    env.settings->naming.subfolderMode = choice->subfolderMode;
    SetAutoCaptureNaming(env.settings->naming, env.settings->imageExtension, env.settings->rawExtension,
                         choice->formatId, choice->nameFormat, settings::ExtensionFromFormatItem(choice->formatItem),
                         choice->prefix);
  }
  return true;
}

// --- step 3 ------------------------------------------------------------------------------

CAutoStep3Page::CAutoStep3Page(CAutoSheet* sheet) : wxWizardPage(sheet), sheet_(sheet) {
  const TimeLapseOptions& o = sheet->Options();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* compression = new wxStaticBoxSizer(wxVERTICAL, this, ui::UiText("ids_tlcompression"));
  wxWindow* box = compression->GetStaticBox();
  none_ = new wxRadioButton(box, kIdNone, ui::UiText("ids_none"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  mjpg_ = new wxRadioButton(box, kIdMjpg, "MJPG");
  (o.mjpg ? mjpg_ : none_)->SetValue(true);
  compression->Add(none_, 0, wxALL, 4);
  auto* qualityRow = new wxBoxSizer(wxHORIZONTAL);
  qualityRow->Add(mjpg_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  qualityRow->Add(new wxStaticText(box, wxID_ANY, ui::UiText("ids_tlquality")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  quality_ = SpinEdit(box, qualityRow, kIdQuality, kIdQualitySpin, o.quality, 1, 100, 3, &qualitySpin_);
  compression->Add(qualityRow, 0, wxALL, 4);
  sizer->Add(compression, 0, wxEXPAND | wxALL, 6);

  auto* rateRow = new wxBoxSizer(wxHORIZONTAL);
  rateRow->Add(new wxStaticText(this, wxID_ANY, ui::UiText("ids_tlframerate")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  frameRate_ = SpinEdit(this, rateRow, kIdFrameRate, kIdFrameRateSpin, o.frameRate, kFrameRateMin, kFrameRateMax, 2,
                        &frameRateSpin_);
  rateRow->Add(new wxStaticText(this, wxID_ANY, "(FPS)"), 0, wxALIGN_CENTER_VERTICAL);
  sizer->Add(rateRow, 0, wxALL, 6);

  auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
  fileRow->Add(new wxStaticText(this, wxID_ANY, ui::UiText("ids_tlfile")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  // Starts empty and does not offer o.path: by now step 2's constructor has put the section folder
  // there, which is no file name.
  file_ = new ui::CMFCEditBrowseCtrlEx(this, kIdAviFile, wxString(), wxDefaultPosition, wxSize(320, -1));
  file_->EnableFileBrowseButton(".avi", wxString::Format("%s|%s|*.*||", "Avi Files|*.avi", ui::UiText("ids_allfiles")),
                                wxFD_SAVE);
  fileRow->Add(file_, 1, wxEXPAND);
  sizer->Add(fileRow, 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(sizer);

  none_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableQuality(); });
  mjpg_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableQuality(); });
  EnableQuality();
}

void CAutoStep3Page::EnableQuality() {
  quality_->Enable(mjpg_->GetValue());
  qualitySpin_->Enable(mjpg_->GetValue());
}

wxWizardPage* CAutoStep3Page::GetPrev() const { return sheet_->Step1(); }

// Checks the file, its folder and the numbers in turn and stops at the first failure. The numbers
// are kept in locals and the options are written only at the end, so a refused Finish changes none
// of them.
bool CAutoStep3Page::OnWizardFinish() {
  TimeLapseOptions& o = sheet_->Options();
  if (!o.avi) return true;
  const std::filesystem::path section = sheet_->SectionFolder();
  const std::optional<std::filesystem::path> file = ResolveAviEntry(file_->GetValue(), section);
  if (!file) {
    Inform(this, file_->Edit(), ui::UiText("ids_stepdir"), wxICON_EXCLAMATION);
    return false;
  }
  const wxString path = wxString::FromUTF8(file->string());
  std::error_code ec;
  // When the query itself fails, exists gives false and no question is asked; the folder check
  // below still has to pass.
  if (std::filesystem::exists(*file, ec)) {
    if (ui::ShowMessageBox(this, wxString::Format(ui::UiText("ids_savedlgreplace"), path), wxYES_NO | wxICON_QUESTION) !=
        wxYES)
      return false;
  }
  const settings::FolderCheck check = settings::ValidateFolderEntry(wxString::FromUTF8(file->parent_path().string()), section);
  if (check.result != settings::FolderCheck::Result::Ok) {
    // Some results have no text of their own; the system's error message is shown for those.
    const char* key = settings::FolderCheckMessage(check.result);
    Inform(this, file_->Edit(), key && *key ? ui::UiText(key) : wxString::FromUTF8(check.error.message()),
           wxICON_EXCLAMATION);
    return false;
  }
  const bool mjpg = mjpg_->GetValue();
  // Starting from the current options keeps the stored quality when MJPG is off. With 80 stored
  // and "none" chosen, whatever the greyed quality edit holds is ignored and 80 stays.
  std::int32_t quality = o.quality, frameRate = o.frameRate;
  if (mjpg) {
    const EntryCheck q = CheckIntegerEntry(quality_->GetValue(), kQualityMin, kQualityMax, &quality);
    if (q != EntryCheck::Ok) {
      Inform(this, quality_, ui::UiText(EntryCheckKey(q)), wxICON_INFORMATION);
      return false;
    }
  }
  const EntryCheck r = CheckIntegerEntry(frameRate_->GetValue(), kFrameRateMin, kFrameRateMax, &frameRate);
  if (r != EntryCheck::Ok) {
    Inform(this, frameRate_, ui::UiText(EntryCheckKey(r)), wxICON_INFORMATION);
    return false;
  }
  file_->SetValue(path);
  o.path = path;
  o.mjpg = mjpg;
  o.quality = quality;
  o.frameRate = frameRate;
  if (sheet_->Environment().profile) WriteTimeLapseStep3(*sheet_->Environment().profile, o);
  return true;
}

}  // namespace lumavist::autocapture
