/*
 * Builds three preference pages in code and turns their controls back into settings: capture
 * options, quick save and timed astronomy capture. Each constructor fills its controls from the
 * profile or the shared ShellSettings, passes the page to lorvan_dialog, and binds the change
 * handlers last, so that modified_ reflects later changes. Each ApplyPage checks its input before
 * storing anything, returns false on a fault, and clears modified_ once the values are stored. The
 * two naming pages start from the same shared naming through PageNaming and hand it back through
 * SetAutoCaptureNaming, while each keeps its own folder and subfolder mode.
 */
#include "preferences/capture_pages.h"

#include <algorithm>
#include <limits>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "autocapture/naming_choice.h"
#include "autocapture/naming_panel.h"
#include "capture/capture_engine.h"
#include "lorvan/lorvan.h"
#include "preferences/pref_texts.h"
#include "preferences/record_pages.h"
#include "settings/auto_naming.h"
#include "settings/naming_rules.h"
#include "ui/browse_edit.h"
#include "ui/message_box.h"

namespace lumavist::preferences {

const char* const kQuickSaveTip =
    "1. The above settings will be applied to \"Quick Save\" menu and the corresponding button in the toolbar. When "
    "calling \"Quick Save\", images will be saved quickly according to the above settings in the specified "
    "directory.\n2. If RGB48 is selected, the image will always be saved as a tif or png file because only tif and "
    "png support RGB48.";

namespace {

// Controls here are created with new and not deleted by hand, because a wxWidgets parent window
// destroys its children.
wxStaticText* PageLabel(wxWindow* parent, const wxString& text) { return new wxStaticText(parent, wxID_ANY, text); }

// Any change a page's controls report marks the page modified; the event goes on.
void MarkModifiedOnChange(wxWindow* page, bool& modified) {
  // The flag is captured by reference, so it must live as long as the page's handlers; callers
  // pass the page's own modified_ member. Command events travel up from child to parent, which
  // lets one binding on the page serve its child controls.
  const auto mark = [&modified](wxCommandEvent& e) {
    modified = true;
    e.Skip();
  };
  for (const auto& type : {wxEVT_CHOICE, wxEVT_CHECKBOX, wxEVT_RADIOBUTTON}) page->Bind(type, mark);
  page->Bind(wxEVT_TEXT, [&modified](wxCommandEvent& e) {
    // Read-only fields (the sample) change with the others and say nothing of their own.
    const auto* text = dynamic_cast<wxTextCtrl*>(e.GetEventObject());
    // An event from something other than a wxTextCtrl gives a null pointer here and still counts
    // as a change.
    if (!text || text->IsEditable()) modified = true;
    e.Skip();
  });
}

// The naming panel handles its own controls' events; its changes are marked on them.
void MarkNamingChanges(autocapture::NamingPanel* naming, bool& modified) {
  const auto mark = [&modified](wxCommandEvent& e) {
    modified = true;
    e.Skip();
  };
  // Skip in the handler lets the panel's own handlers for the same events run as well; without it
  // the panel would miss changes made by the user.
  for (wxChoice* choice : {naming->Subfolder(), naming->NameFormat(), naming->FileType()}) choice->Bind(wxEVT_CHOICE, mark);
  naming->Prefix()->Bind(wxEVT_TEXT, mark);
  naming->FolderEdit()->Edit()->Bind(wxEVT_TEXT, mark);
}

// The naming rows of a page from the program's naming and the section's folder (made
// when missing); `sectionFolder` gets that folder, against which entries are resolved.
autocapture::NamingSetup PageNaming(const NamingPageSetup& setup, const char* section,
                                    std::filesystem::path& sectionFolder) {
  const settings::ShellSettings& s = *setup.settings;
  const settings::SectionFolder folder =
      settings::GetSectionFolder(*setup.profile, section, true, setup.applicationName, setup.documentsFolder);
  sectionFolder = std::filesystem::path(folder.path.utf8_string());
  // The subfolder mode, the extension and the list of formats are left to the caller, since the
  // two pages take them from different settings.
  autocapture::NamingSetup ns;
  ns.formats = setup.formats;
  ns.folder = folder.path;
  ns.prefix = s.naming.prefix;
  ns.nameFormat = s.naming.fileNameFormat;
  ns.target = s.currentTarget;
  return ns;
}

// The naming rows without the counter start: these pages' names take none of their own.
autocapture::NamingPanel* NamingWithoutStart(wxWindow* page, const autocapture::NamingSetup& ns) {
  auto* naming = new autocapture::NamingPanel(page, ns);
  naming->SequenceBox()->Hide();
  naming->StartEdit()->Hide();
  // Sizers leave hidden windows out of their layout, so the size hints are worked out again after
  // hiding; otherwise the panel would keep room for the missing row.
  naming->GetSizer()->SetSizeHints(naming);
  return naming;
}

// An edit with a spin button beside it that writes its value into the edit.
wxBoxSizer* SpinRow(wxWindow* parent, wxTextCtrl*& edit, wxSpinButton*& spin, int editId, int spinId,
                    std::uint32_t value, int minimum, int maximum, int maxLength) {
  // edit and spin are output parameters: the caller's members receive the new controls, which the
  // page later reads or enables.
  edit = new wxTextCtrl(parent, editId, wxString::Format("%u", value));
  edit->SetMaxLength(static_cast<unsigned long>(maxLength));
  spin = new wxSpinButton(parent, spinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
  spin->SetRange(minimum, maximum);
  // Clamping in 64 bits takes any unsigned 32-bit value before the cast to int. With a maximum of
  // 2147483647, a value of 3000000000 sets the button to 2147483647 instead of turning negative.
  spin->SetValue(static_cast<int>(std::clamp<std::int64_t>(value, minimum, maximum)));
  // SetValue sends a text event, so a click on the arrows marks the page modified just as typing
  // does. The lambda copies both pointers and does not depend on the caller's variables.
  spin->Bind(wxEVT_SPIN, [edit, spin](wxSpinEvent&) { edit->SetValue(wxString::Format("%d", spin->GetValue())); });
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(edit, 1, wxALIGN_CENTER_VERTICAL);
  row->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
  return row;
}

// The folder and prefix checks of a naming page failed or passed; a failure has shown its box.
bool ShowFault(wxWindow* page, const char* key, int control) {
  // The box is shown even if the page has no control with this id. The result is always false, so
  // that ApplyPage can return the call directly.
  if (wxWindow* c = page->FindWindow(control)) c->SetFocus();
  ui::ShowMessageBox(page, PrefText(key), wxOK | wxICON_INFORMATION);
  return false;
}

}  // namespace

// ---- Capture ----------------------------------------------------------------------------

CaptureOptions LoadCaptureOptions(const settings::Profile& profile, const capture::MarkerStore* markers) {
  CaptureOptions o;
  // The value doubles as the index into the page's three-item measurement list, so it is held to
  // 0..2: a stored 7 becomes 2 and -1 becomes 0.
  o.withMeasurement = std::clamp(profile.GetInt("Settings", "CaptureWithMeasurement", 1), 0, 2);
  // A negative stored DPI becomes 0, which makes the cast to unsigned harmless.
  o.dpi = static_cast<std::uint32_t>(std::max(profile.GetInt("Settings", "CaptureDPI", 0), 0));
  o.withGrid = profile.GetInt("Settings", "CaptureWithGrid", 0) != 0;
  o.focusNew = profile.GetInt("Settings", "FousNew", 1) != 0;
  o.mono = profile.GetInt("Settings", "CaptureMono", 1) != 0;
  o.rgb48 = profile.GetInt("Settings", "CaptureRGB48", 1) != 0;
  // Unlike the other options this one lives in the marker store, and it reads as off when there is
  // no store.
  o.markerAndWatermark = markers && markers->CaptureAfter();
  return o;
}

std::optional<std::uint32_t> ParseCaptureDpi(const wxString& text) {
  const std::optional<std::uint64_t> v = ParseInteger(text);
  // The profile hands the DPI back as a signed 32-bit number, so 2147483647 is the largest
  // accepted value. 2147483648 is refused here, as it could not be read back as a positive number.
  if (!v || *v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

void StoreCaptureOptions(const CaptureOptions& o, bool astronomy, const settings::Profile& profile,
                         capture::MarkerStore* markers) {
  profile.WriteInt("Settings", "CaptureDPI", o.dpi);
  // A null store leaves the marker switch unwritten; the capture page passes null when its marker
  // box is disabled.
  if (markers) markers->SetCaptureAfter(o.markerAndWatermark);
  // With astronomy on, the page disables these two controls, and their stored values are left
  // untouched.
  if (!astronomy) {
    profile.WriteInt("Settings", "CaptureWithMeasurement", static_cast<std::uint32_t>(o.withMeasurement));
    profile.WriteInt("Settings", "CaptureWithGrid", o.withGrid ? 1 : 0);
  }
  profile.WriteInt("Settings", "FousNew", o.focusNew ? 1 : 0);
  profile.WriteInt("Settings", "CaptureMono", o.mono ? 1 : 0);
  profile.WriteInt("Settings", "CaptureRGB48", o.rgb48 ? 1 : 0);
}

CCapturePage::CCapturePage(wxWindow* parent, const settings::Profile& profile, capture::MarkerStore* markers,
                           bool astronomy)
    : wxPanel(parent, wxID_ANY), profile_(profile), markers_(markers), astronomy_(astronomy) {
  const CaptureOptions o = LoadCaptureOptions(profile, markers);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  marker_ = new wxCheckBox(this, kIdCaptureMarker, "Capture with Marker and Watermark");
  marker_->SetValue(o.markerAndWatermark);
  // Without an open store the switch has nowhere to go.
  marker_->Enable(markers && markers->IsOpen());
  sizer->Add(marker_, 0, wxALL, 6);
  auto* grid = new wxFlexGridSizer(2, wxSize(6, 6));
  measurement_ = new wxChoice(this, kIdCaptureMeasurement);
  // The order of the items is the stored format: 0 is merge, 1 is yes, 2 is no. Reordering them
  // would change the meaning of values already in the profile.
  for (const char* key : {"ids_merge", "ids_yes", "ids_no"}) measurement_->Append(PrefText(key));
  measurement_->SetSelection(o.withMeasurement);
  grid->Add(PageLabel(this, "Capture with Measurement:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(measurement_, 0);
  grid->Add(PageLabel(this, "Set the DPI of the captured image to:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(SpinRow(this, dpi_, dpiSpin_, kIdCaptureDpi, kIdCaptureDpiSpin, o.dpi, 0,
                    std::numeric_limits<std::int32_t>::max(), 10),
            0);
  sizer->Add(grid, 0, wxALL, 6);
  grid_ = new wxCheckBox(this, kIdCaptureGrid, "Capture with grids");
  grid_->SetValue(o.withGrid);
  focusNew_ = new wxCheckBox(this, kIdCaptureFocusNew, PrefText("ids_fnew"));
  focusNew_->SetValue(o.focusNew);
  mono_ = new wxCheckBox(this, kIdCaptureMono,
                         "Save captured images of monochrome cameras as single channel (gray scale image) files");
  mono_->SetValue(o.mono);
  rgb48_ = new wxCheckBox(this, kIdCaptureRgb48,
                          "Automatically set the capture format to RGB48 when the bitdepth is greater than 8");
  rgb48_->SetValue(o.rgb48);
  for (wxCheckBox* box : {grid_, focusNew_, mono_, rgb48_}) sizer->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
  SetSizerAndFit(sizer);
  lorvan_dialog(this, "IDD_CAPTURE");
  // The hidden mono box keeps the value loaded above, and ApplyPage still reads it, so applying in
  // astronomy mode writes the same mono setting back.
  if (astronomy) {
    mono_->Hide();
    measurement_->Disable();
    grid_->Disable();
  }
  MarkModifiedOnChange(this, modified_);
}

bool CCapturePage::ApplyPage() {
  const std::optional<std::uint32_t> dpi = ParseCaptureDpi(dpi_->GetValue());
  // The DPI is the one entry that can be invalid, so it is checked before anything is stored; a
  // fault leaves the profile and the marker store unchanged.
  if (!dpi) return ShowFault(this, "ids_integerinvalid", kIdCaptureDpi);
  CaptureOptions o;
  o.dpi = *dpi;
  // GetSelection gives -1 when nothing is selected, which is stored as 0, the merge item.
  o.withMeasurement = std::max(measurement_->GetSelection(), 0);
  o.withGrid = grid_->GetValue();
  o.focusNew = focusNew_->GetValue();
  o.mono = mono_->GetValue();
  o.rgb48 = rgb48_->GetValue();
  o.markerAndWatermark = marker_->GetValue();
  StoreCaptureOptions(o, astronomy_, profile_, marker_->IsEnabled() ? markers_ : nullptr);
  modified_ = false;
  return true;
}

// ---- Quick Save -------------------------------------------------------------------------

CQuickSavePage::CQuickSavePage(wxWindow* parent, NamingPageSetup setup)
    : wxPanel(parent, wxID_ANY), setup_(std::move(setup)) {
  const settings::Profile& profile = *setup_.profile;
  const settings::ShellSettings& s = *setup_.settings;
  autocapture::NamingSetup ns = PageNaming(setup_, "QuickSave", sectionFolder_);
  ns.subfolderMode = s.naming.subfolderMode;
  ns.extension = s.imageExtension;
  ns.formatItems = settings::CaptureFormatList(*setup_.formats, false, profile.GetInt("Auto", "BMP", 0) != 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  naming_ = NamingWithoutStart(this, ns);
  sizer->Add(naming_, 0, wxEXPAND | wxALL, 6);
  auto* rawRow = new wxBoxSizer(wxHORIZONTAL);
  raw_ = new wxChoice(this, kIdQuickSaveRaw);
  const std::vector<wxString> rawItems = settings::RawFormatList(false);
  for (const wxString& item : rawItems) raw_->Append(item);
  // The list holds display items while the settings hold an extension, so SelectFormatItem finds
  // the index to select; ApplyPage goes the other way with ExtensionFromFormatItem.
  raw_->SetSelection(static_cast<int>(settings::SelectFormatItem(rawItems, s.rawExtension)));
  rawRow->Add(PageLabel(this, "File Type (RAW):"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  rawRow->Add(raw_, 0);
  sizer->Add(rawRow, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
  rename_ = new wxCheckBox(this, kIdQuickSaveRename, "Show the rename dialog");
  rename_->SetValue(s.quickSaveRenameDlg);
  sizer->Add(rename_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
  auto* tip = new wxStaticText(this, kIdQuickSaveTip, kQuickSaveTip);
  sizer->Add(tip, 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(sizer);
  lorvan_dialog(this, "IDD_BATCHSAVE");
  // The template's text for 1059 is the batch save's sequence box; here 1059 is the rename box.
  rename_->SetLabel("Show the rename dialog");
  // Wrap puts line breaks into the label as it stands, so it follows the template call. FromDIP
  // scales the width of 420 to the display's resolution.
  tip->Wrap(FromDIP(420));
  MarkModifiedOnChange(this, modified_);
  // The page-level handlers above do not cover the naming panel's controls, so both calls are
  // needed for modified_ to follow the whole page.
  MarkNamingChanges(naming_, modified_);
}

bool CQuickSavePage::ApplyPage() {
  const std::optional<autocapture::NamingChoice> c = naming_->Accept(sectionFolder_);
  // Nothing has been stored at this point, so a refused naming entry leaves the settings, the
  // profile and modified_ as they were.
  if (!c) return false;
  const settings::Profile& profile = *setup_.profile;
  settings::ShellSettings& s = *setup_.settings;
  // An empty folder means there is no new path to store, and the earlier QuickSave path stays in
  // the profile.
  if (!c->folder.empty()) profile.WriteString("QuickSave", "Path", c->folder);
  profile.WriteInt("Auto", "Subdir", c->subfolderMode);
  // The mode is written to the profile and to the shared settings alike, because the page's
  // constructor reads it from the settings, not from the profile.
  s.naming.subfolderMode = c->subfolderMode;
  s.quickSaveRenameDlg = rename_->GetValue();
  profile.WriteInt("QuickSave", "ShowRenameDlg", s.quickSaveRenameDlg ? 1 : 0);
  autocapture::SetAutoCaptureNaming(s.naming, s.imageExtension, s.rawExtension, c->formatId, c->nameFormat,
                                    settings::ExtensionFromFormatItem(c->formatItem), c->prefix);
  // This comes after the call above, which is handed s.rawExtension too, so the item selected in
  // the list decides the final value. With no selection the extension is left alone.
  if (raw_->GetSelection() >= 0) s.rawExtension = settings::ExtensionFromFormatItem(raw_->GetStringSelection());
  modified_ = false;
  return true;
}

// ---- Auto Capture -----------------------------------------------------------------------

std::optional<AutoCaptureFault> CheckAutoCaptureEntries(const AutoCaptureEntries& e) {
  const auto check = [](const wxString& text, std::uint32_t max, int control) -> std::optional<AutoCaptureFault> {
    const std::optional<std::uint64_t> v = ParseInteger(text);
    if (!v) return AutoCaptureFault{"ids_integerinvalid", control};
    // Zero parses as a number but is out of range, since both entries start at 1.
    if (*v < 1 || *v > max) return AutoCaptureFault{"ids_outofrange", control};
    return std::nullopt;
  };
  if (!e.everyFrame)
    if (auto f = check(e.intervalText, kAutoIntervalMax, kIdAutoInterval)) return f;
  if (e.countOn)
    if (auto f = check(e.countText, kAutoCountMax, kIdAutoCount)) return f;
  return std::nullopt;
}

// Expects entries that CheckAutoCaptureEntries has passed; that bounds the numbers, so the casts
// to 32 bits lose nothing and the fallback of 1 does not come into play. It updates the profile
// and the settings in memory together.
void StoreAutoCaptureEntries(const AutoCaptureEntries& e, const settings::Profile& profile,
                             settings::AutoastroSettings& a) {
  profile.WriteInt("Autoastro", "AutoastroAll", e.everyFrame ? 1 : 0);
  profile.WriteInt("Autoastro", "bAutoastroTimes", e.countOn ? 1 : 0);
  a.all = e.everyFrame;
  a.timesOn = e.countOn;
  // With the count off, its earlier number stays in both places and is there again when the count
  // is switched back on. The interval below is treated the same way.
  if (e.countOn) {
    a.times = static_cast<std::uint32_t>(ParseInteger(e.countText).value_or(1));
    profile.WriteInt("Autoastro", "AutoastroTimes", a.times);
  }
  if (!e.everyFrame) {
    a.interval = static_cast<std::uint32_t>(ParseInteger(e.intervalText).value_or(1));
    profile.WriteInt("Autoastro", "AutoastroInteval", a.interval);
  }
}

CAutoastroPage::CAutoastroPage(wxWindow* parent, NamingPageSetup setup)
    : wxPanel(parent, wxID_ANY), setup_(std::move(setup)) {
  const settings::Profile& profile = *setup_.profile;
  const settings::ShellSettings& s = *setup_.settings;
  autocapture::NamingSetup ns = PageNaming(setup_, "Autoastro", sectionFolder_);
  ns.astronomy = true;
  ns.astronomySubfolders = true;
  ns.subfolderMode = s.autoastro.subdir;
  // RAW and RGB48 captures are kept as FITS files.
  ns.extension = setup_.captureFormat == 0 ? s.imageExtension : wxString("fit");
  ns.formatItems = setup_.captureFormat == 1
                       ? std::vector<wxString>{"fit (FITS)"}
                       : settings::CaptureFormatList(*setup_.formats, true, profile.GetInt("Auto", "BMP", 0) != 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  naming_ = NamingWithoutStart(this, ns);
  sizer->Add(naming_, 0, wxEXPAND | wxALL, 6);

  auto* grid = new wxFlexGridSizer(2, wxSize(6, 6));
  everyFrame_ = new wxRadioButton(this, kIdAutoEveryFrame, "Capture every frame", wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP);
  // Without wxRB_GROUP this button joins the group opened by the one before it, so selecting one
  // clears the other. EnableEntries and ApplyPage therefore need to read just everyFrame_.
  timeSlot_ = new wxRadioButton(this, kIdAutoTimeSlot, "Time slot(second)");
  (s.autoastro.all ? everyFrame_ : timeSlot_)->SetValue(true);
  grid->Add(everyFrame_, 0, wxALIGN_CENTER_VERTICAL);
  // The empty cell fills the second column, so that the time slot button starts the next row
  // beside its own edit.
  grid->AddSpacer(0);
  grid->Add(timeSlot_, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(SpinRow(this, interval_, intervalSpin_, kIdAutoInterval, kIdAutoIntervalSpin, s.autoastro.interval, 1,
                    static_cast<int>(kAutoIntervalMax), 5),
            0);
  countOn_ = new wxCheckBox(this, kIdAutoCountOn, "Total Images");
  countOn_->SetValue(s.autoastro.timesOn);
  grid->Add(countOn_, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(SpinRow(this, count_, countSpin_, kIdAutoCount, kIdAutoCountSpin, s.autoastro.times, 1,
                    static_cast<int>(kAutoCountMax), 5),
            0);
  sizer->Add(grid, 0, wxALL, 6);
  SetSizerAndFit(sizer);
  lorvan_dialog(this, "IDD_AUTO");
  // Setting the radio buttons and the check box from code sends no events, so the initial enabled
  // state has to be worked out by hand.
  EnableEntries();
  for (wxWindow* w : std::initializer_list<wxWindow*>{everyFrame_, timeSlot_, countOn_})
    w->Bind(w == countOn_ ? wxEVT_CHECKBOX : wxEVT_RADIOBUTTON, [this](wxCommandEvent& e) {
      EnableEntries();
      // Skipping passes the event on to the page, where the handler bound by MarkModifiedOnChange
      // sets modified_. Without it, switching the mode or the count would not mark the page.
      e.Skip();
    });
  MarkModifiedOnChange(this, modified_);
  MarkNamingChanges(naming_, modified_);
}

void CAutoastroPage::EnableEntries() {
  // The interval depends on the radio buttons and the count on its check box, so a total can be
  // set in either mode.
  const bool slot = !everyFrame_->GetValue();
  interval_->Enable(slot);
  intervalSpin_->Enable(slot);
  count_->Enable(countOn_->GetValue());
  countSpin_->Enable(countOn_->GetValue());
}

bool CAutoastroPage::ApplyPage() {
  AutoCaptureEntries e;
  e.everyFrame = everyFrame_->GetValue();
  e.intervalText = interval_->GetValue();
  e.countOn = countOn_->GetValue();
  e.countText = count_->GetValue();
  // Both the entries and the naming must pass before the first write below, so a fault in either
  // one stores nothing. The entries come first, and their fault is shown before the naming is
  // looked at.
  if (const std::optional<AutoCaptureFault> fault = CheckAutoCaptureEntries(e))
    return ShowFault(this, fault->key, fault->control);
  const std::optional<autocapture::NamingChoice> c = naming_->Accept(sectionFolder_);
  if (!c) return false;
  const settings::Profile& profile = *setup_.profile;
  settings::ShellSettings& s = *setup_.settings;
  if (!c->folder.empty()) profile.WriteString("Autoastro", "Path", c->folder);
  profile.WriteInt("Autoastro", "Subdir", c->subfolderMode);
  StoreAutoCaptureEntries(e, profile, s.autoastro);
  autocapture::SetAutoCaptureNaming(s.naming, s.imageExtension, s.rawExtension, c->formatId, c->nameFormat,
                                    settings::ExtensionFromFormatItem(c->formatItem), c->prefix);
  // This page's subfolder mode goes to s.autoastro, apart from the s.naming.subfolderMode that the
  // quick save page uses, so applying one page does not change the other's mode.
  s.autoastro.subdir = c->subfolderMode;
  modified_ = false;
  return true;
}

}  // namespace lumavist::preferences
