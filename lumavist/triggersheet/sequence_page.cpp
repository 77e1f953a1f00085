/*
 * Edits a trigger sequence as rows of exposure time, gain and delay, and hands it to the live
 * sequence, the camera and the profile. Times and delays are kept in exposures_ and delays_, one
 * entry per row, while a gain exists only as the text of its cell. CollectSteps turns rows and
 * vectors back into checked steps, both for Apply and for saving a preset. The presets are a copy
 * of the stored library, read in the constructor and again after the manager closes with OK.
 */
#include "triggersheet/sequence_page.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "camerapane/exposure_logic.h"
#include "camerapane/exposure_value_dialogs.h"
#include "lorvan/lorvan.h"
#include "platform/utf16.h"
#include "settings/profile.h"
#include "triggersheet/io_line_rules.h"
#include "triggersheet/sequence_library_dialogs.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::triggersheet {

namespace {

// A larger number typed by the user is refused, while SetRowCount cuts a larger one to this.
constexpr std::uint32_t kMaxSteps = 255;

// Seconds (with a fraction) and milliseconds; an empty field counts 0.
class CDelayDlg final : public wxDialog {
 public:
  static constexpr int kIdSeconds = 1434, kIdSecondsSpin = 1431, kIdMilliseconds = 1480, kIdMillisecondsSpin = 1436;
  explicit CDelayDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, lorvan_string("ids_delay")) {
    auto* grid = new wxFlexGridSizer(3, wxSize(8, 6));
    seconds_ = new wxTextCtrl(this, kIdSeconds);
    seconds_->SetMaxLength(6);
    ms_ = new wxTextCtrl(this, kIdMilliseconds);
    ms_->SetMaxLength(6);
    grid->Add(new wxStaticText(this, wxID_ANY, "s"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(seconds_, 1, wxEXPAND);
    grid->Add(Spin(kIdSecondsSpin, seconds_), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, "ms"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(ms_, 1, wxEXPAND);
    grid->Add(Spin(kIdMillisecondsSpin, ms_), 0, wxALIGN_CENTER_VERTICAL);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 1, wxEXPAND | wxALL, 10);
    outer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(outer);
    lorvan_dialog(this, "IDD_DELAY");
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  }
  std::uint32_t Result() const { return result_; }

 private:
  // Adds both fields up in milliseconds: "1.5" and "250" give 1.5 * 1000 + 250 = 1750. ToCDouble
  // takes a point as the decimal mark in every locale. The sum is clamped before the cast, because
  // converting a double outside the 32-bit range is undefined: "-5" seconds alone gives 0, and
  // "1e9" gives 4294967295.
  void OnOk() {
    double seconds = 0, ms = 0;
    const wxString s = seconds_->GetValue().Strip(wxString::both), m = ms_->GetValue().Strip(wxString::both);
    if (!s.empty() && !s.ToCDouble(&seconds)) return Refuse(seconds_);
    if (!m.empty() && ParseDialogUInt(m, 999999).status != FieldStatus::Ok) return Refuse(ms_);
    if (!m.empty()) ms = ParseDialogUInt(m, 999999).value;
    result_ = static_cast<std::uint32_t>(std::clamp(seconds * 1000.0 + ms, 0.0, 4294967295.0));
    EndModal(wxID_OK);
  }
  // A spin beside a field writes its position there (the field starts empty).
  wxSpinButton* Spin(int id, wxTextCtrl* field) {
    auto* spin = new wxSpinButton(this, id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    spin->SetRange(0, 999999);
    spin->Bind(wxEVT_SPIN, [field](wxSpinEvent& e) { field->ChangeValue(wxString::Format("%d", e.GetPosition())); });
    return spin;
  }
  void Refuse(wxTextCtrl* field) {
    field->SetFocus();
    ui::ShowMessageBox(this, lorvan_string("ids_inputv"), wxOK | wxICON_EXCLAMATION);
  }
  wxTextCtrl* seconds_;
  wxTextCtrl* ms_;
  std::uint32_t result_ = 0;
};

// Takes over `dialog`: it is deleted here if Build fails, otherwise destroyed after it was shown.
// The result has to be read before Destroy. A failed Build and a cancel both return nullopt, which
// the callers treat as no change.
std::optional<std::uint32_t> RunValueDialog(wxWindow* parent, camerapane::CValueDlg* dialog, std::uint32_t minimum,
                                            std::uint32_t maximum, std::uint32_t current) {
  camerapane::LoadExposureValueDialogTemplates();
  dialog->SetLimits(minimum, maximum, current);
  if (!dialog->Build(parent)) {
    delete dialog;
    return std::nullopt;
  }
  const bool ok = dialog->ShowModal() == wxID_OK;
  const std::uint32_t result = dialog->Result();
  dialog->Destroy();
  return ok ? std::optional<std::uint32_t>(result) : std::nullopt;
}

}  // namespace

// For example 250 gives "250ms", 3000 gives "3s" and 1250 gives "1s250ms"; 0 gives an empty cell.
wxString DelayText(std::uint32_t ms) {
  if (ms == 0) return {};
  if (ms < 1000) return wxString::Format("%ums", ms);
  if (ms % 1000 == 0) return wxString::Format("%us", ms / 1000);
  return wxString::Format("%us%ums", ms / 1000, ms % 1000);
}

CSequencePage::CSequencePage(wxWindow* parent, SequencePageSetup setup)
    : wxPanel(parent, wxID_ANY), setup_(std::move(setup)) {
  vondra::ICam* cam = setup_.camera;
  // Settled once, before the columns are made: with gain the delay is the fourth column, without
  // it the third. Without a camera there is no gain column.
  gain_ = cam && cam->query_Value("issupportgain") > 0;
  // An editor the caller supplied is kept; only missing ones get a dialog. Each returns nullopt
  // when nothing was chosen.
  if (!setup_.editors.exposure)
    setup_.editors.exposure = [this](std::uint32_t lo, std::uint32_t hi, std::uint32_t current) {
      camerapane::CValueDlg* d = hi < 10000000u ? static_cast<camerapane::CValueDlg*>(new camerapane::CExposureTimeDlg())
                                                : new camerapane::CExposureTimeSecDlg();
      return RunValueDialog(this, d, lo, hi, current);
    };
  if (!setup_.editors.gain)
    setup_.editors.gain = [this](std::uint32_t lo, std::uint32_t hi, std::uint32_t current) {
      return RunValueDialog(this, new camerapane::CGainDlg(), lo, hi, current);
    };
  if (!setup_.editors.delay)
    setup_.editors.delay = [this]() -> std::optional<std::uint32_t> {
      CDelayDlg d(this);
      if (d.ShowModal() != wxID_OK) return std::nullopt;
      return d.Result();
    };
  // Step 0 takes the camera's values when a run starts.
  capture::TriggerSequence& current = setup_.sequence->current;
  // This clears the values in the live sequence itself, as `current` is a reference. CollectSteps
  // also gives 0 for both in step 0, so Apply's comparison finds an untouched sequence equal.
  if (!current.steps.empty()) current.steps[0].exposure = current.steps[0].gain = 0;
  ReadLibrary();

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  type_ = new wxChoice(this, kIdType);
  type_->Append(lorvan_string("ids_dis"));
  type_->Append(lorvan_string("ids_plan"));
  if (setup_.sequencerSupported) type_->Append(lorvan_string("ids_hw"));
  // The mode is used as the index of the entry. A stored 2 on a camera without the third entry is
  // shown as 1.
  type_->SetSelection(std::clamp(setup_.sequence->mode, 0, static_cast<int>(type_->GetCount()) - 1));
  number_ = new wxTextCtrl(this, kIdNumber, "0", wxDefaultPosition, wxSize(70, -1), wxTE_PROCESS_ENTER);
  number_->SetMaxLength(3);
  spin_ = new wxSpinButton(this, kIdNumberSpin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
  spin_->SetRange(0, static_cast<int>(kMaxSteps));
  top->Add(new wxStaticText(this, wxID_ANY, "Type:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  top->Add(type_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
  top->Add(new wxStaticText(this, wxID_ANY, "Number:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  top->Add(number_, 0, wxALIGN_CENTER_VERTICAL);
  top->Add(spin_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
  top->Add(new wxButton(this, kIdPreset, "Preset"), 0, wxALIGN_CENTER_VERTICAL);
  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, wxSize(420, 260), wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  // Room for a vertical scroll bar is left out of the width. The shares add up to 100 and each is
  // rounded down, so the columns stay within it: 403 gives 60 + 161 + 80 + 100 = 401.
  const int width = list_->GetClientSize().x - FromDIP(8) - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  if (gain_) {
    list_->AppendColumn(lorvan_string("ids_index"), wxLIST_FORMAT_LEFT, width * 15 / 100);
    list_->AppendColumn(lorvan_string("ids_expti"), wxLIST_FORMAT_RIGHT, width * 40 / 100);
    list_->AppendColumn(lorvan_string("ids_gain"), wxLIST_FORMAT_RIGHT, width * 20 / 100);
    list_->AppendColumn(lorvan_string("ids_delay"), wxLIST_FORMAT_RIGHT, width * 25 / 100);
  } else {
    list_->AppendColumn(lorvan_string("ids_index"), wxLIST_FORMAT_LEFT, width * 20 / 100);
    list_->AppendColumn(lorvan_string("ids_expti"), wxLIST_FORMAT_RIGHT, width * 50 / 100);
    list_->AppendColumn(lorvan_string("ids_delay"), wxLIST_FORMAT_RIGHT, width * 30 / 100);
  }
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(top, 0, wxEXPAND | wxALL, 10);
  sizer->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(sizer);
  lorvan_dialog(this, "IDD_SEQUENCEPAGE");
  if (!current.steps.empty()) ShowSequence(current);

  number_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnNumberEntered(true); });
  // Leaving the field takes a valid number but passes over a faulty one without a message; Enter
  // reports it. The event must be skipped, as the control needs it for its own focus handling.
  number_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    OnNumberEntered(false);
  });
  spin_->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) {
    number_->ChangeValue(wxString::Format("%d", e.GetPosition()));
    SetRowCount(static_cast<std::size_t>(e.GetPosition()));
    modified_ = true;
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxWindow* button = FindWindow(kIdPreset);
    // The popup call returns the chosen id instead of sending a menu event, so the command is
    // passed on by hand. The menu lives until this handler ends.
    const std::unique_ptr<wxMenu> menu = BuildPresetMenu();
    const int id = button->GetPopupMenuSelectionFromUser(*menu, 0, button->GetSize().y);
    if (id != wxID_NONE) OnPresetCommand(id);
  }, kIdPreset);
  // Only marks the change; the live mode and the camera follow in Apply.
  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    modified_ = true;
    list_->Refresh();
  });
  list_->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
    int flags = 0;
    long column = -1;
    const long row = list_->HitTest(e.GetPosition(), flags, &column);
    if (row >= 0) EditCell(row, static_cast<int>(column));
  });
}

std::size_t CSequencePage::Rows() const { return static_cast<std::size_t>(list_->GetItemCount()); }

wxString CSequencePage::CellText(long row, int column) const { return list_->GetItemText(row, column); }

// Writes a row's texts from exposures_ and delays_, which must already have an entry for it. For
// rows after the first the gain cell is left alone, since its text is the only record of the gain.
// An exposure of 0 shows as an empty cell.
void CSequencePage::SetRowTexts(long row) {
  const auto r = static_cast<std::size_t>(row);
  list_->SetItem(row, kColumnIndex, wxString::Format("%ld", row + 1));
  if (row == 0) {
    list_->SetItem(row, kColumnExposure, lorvan_string("ids_current"));
    if (gain_) list_->SetItem(row, 2, lorvan_string("ids_current"));
    // Row 0 shows the camera's own values: grey.
    list_->SetItemTextColour(row, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  } else {
    list_->SetItem(row, kColumnExposure, exposures_[r] ? camerapane::FormatExposureTime(exposures_[r]) : wxString());
  }
  list_->SetItem(row, DelayColumn(), DelayText(delays_[r]));
}

// Cuts or extends the list at its end, so the remaining rows keep their values. Going from 5 rows
// to 3 and back to 5 leaves the last two blank.
void CSequencePage::SetRowCount(std::size_t n) {
  n = std::min<std::size_t>(n, kMaxSteps);
  while (Rows() > n) list_->DeleteItem(static_cast<long>(Rows() - 1));
  // Without rows there is no row 0 for the SetRowTexts call at the end, so this case returns
  // early.
  if (n == 0) {
    exposures_.clear();
    delays_.clear();
    return;
  }
  // The vectors grow before the rows are inserted, because SetRowTexts reads them.
  exposures_.resize(n, 0);
  delays_.resize(n, 0);
  while (Rows() < n) {
    const long row = list_->InsertItem(static_cast<long>(Rows()), wxString::Format("%d", static_cast<int>(Rows()) + 1));
    SetRowTexts(row);
  }
  SetRowTexts(0);
}

// Only a number from 0 to kMaxSteps changes the rows. An empty field is not Ok either, so it
// leaves them as they are.
void CSequencePage::OnNumberEntered(bool messages) {
  const FieldValue v = ParseDialogUInt(number_->GetValue(), kMaxSteps);
  if (v.status == FieldStatus::Ok) {
    SetRowCount(v.value);
    spin_->SetValue(static_cast<int>(v.value));
    modified_ = true;
    return;
  }
  if (!messages) return;
  number_->SetFocus();
  ui::ShowMessageBox(this, lorvan_string(v.status == FieldStatus::OutOfRange ? "ids_outofrange" : "ids_integerinvalid"),
                     wxOK | wxICON_INFORMATION);
}

void CSequencePage::EditCell(long row, int column) {
  if (row < 0 || static_cast<std::size_t>(row) >= Rows()) return;
  const auto r = static_cast<std::size_t>(row);
  vondra::ICam* cam = setup_.camera;
  if (column == kColumnExposure && row > 0) {
    // The editor starts from the camera's present exposure, not from the time in the row. Without
    // a camera the value and both limits are 0.
    std::uint32_t now = 0, lo = 0, hi = 0, def = 0;
    if (cam) {
      cam->get_RealExpoTime(&now);
      cam->get_ExpTimeRange(&lo, &hi, &def);
    }
    const std::optional<std::uint32_t> t = setup_.editors.exposure(lo, hi, now);
    if (!t) return;
    exposures_[r] = *t;
    if (*t != 0) {
      SetRowTexts(row);
      modified_ = true;
    }
  } else if (gain_ && column == 2 && row > 0) {
    std::uint16_t now = 0, lo = 0, hi = 0, def = 0;
    if (cam) {
      cam->get_ExpoAGain(&now);
      cam->get_ExpoAGainRange(&lo, &hi, &def);
    }
    const std::optional<std::uint32_t> g = setup_.editors.gain(lo, hi, now);
    if (!g) return;
    // The cell is the only place the gain is kept; CollectSteps parses it from there.
    list_->SetItem(row, 2, wxString::Format("%hu", static_cast<unsigned short>(*g)));
    modified_ = true;
  } else if (column == DelayColumn()) {
    // The delay can be edited in the first row too, unlike exposure and gain, which the camera
    // supplies there.
    const std::optional<std::uint32_t> d = setup_.editors.delay();
    if (!d) return;
    delays_[r] = *d;
    SetRowTexts(row);
    modified_ = true;
  }
}

// Returns false each time, so that a caller returning bool can show the message and leave in one
// statement.
bool CSequencePage::Refuse(int focusId, const char* key) {
  if (wxWindow* w = FindWindow(focusId)) w->SetFocus();
  ui::ShowMessageBox(this, lorvan_string(key), wxOK | wxICON_EXCLAMATION);
  return false;
}

// Reads the page into steps, or stops at the first fault with nullopt. Apply allows an empty
// sequence, so a Number field without a usable number counts as 0 and gives no steps; saving a
// preset does not, and the same field is refused.
std::optional<std::vector<capture::SequenceStep>> CSequencePage::CollectSteps(bool allowEmpty) {
  // Parsed with the full 32-bit range, so that 300 arrives as a number and is refused by the count
  // test below.
  const FieldValue n = ParseDialogUInt(number_->GetValue(), 0xFFFFFFFFu);
  const std::uint32_t count = n.status == FieldStatus::Ok ? n.value : 0;
  if (allowEmpty && count == 0) return std::vector<capture::SequenceStep>{};
  if (n.status != FieldStatus::Ok) {
    Refuse(kIdNumber, "ids_integerinvalid");
    return std::nullopt;
  }
  if (count < 1 || count > kMaxSteps) {
    Refuse(kIdNumber, "ids_outofrange");
    return std::nullopt;
  }
  // The vectors have one entry per row, so a larger count would read past their end. A smaller one
  // takes just the first rows.
  if (Rows() < count) return std::nullopt;
  std::uint32_t lo = 0, hi = 0, def = 0;
  std::uint16_t glo = 0, ghi = 0, gdef = 0;
  if (setup_.camera) {
    setup_.camera->get_ExpTimeRange(&lo, &hi, &def);
    if (gain_) setup_.camera->get_ExpoAGainRange(&glo, &ghi, &gdef);
  }
  std::vector<capture::SequenceStep> steps;
  for (std::uint32_t i = 0; i < count; ++i) {
    capture::SequenceStep step{0, 0, delays_[i]};
    // Step 0 keeps exposure and gain at 0 and takes only its delay from the page.
    if (i > 0) {
      step.exposure = exposures_[i];
      if (step.exposure != 0 && (step.exposure < lo || step.exposure > hi)) {
        camerapane::ReportExposureOutOfRange(this, lo, hi, wxICON_EXCLAMATION);
        return std::nullopt;
      }
      // The second row must have a time, while later rows may be empty and keep 0. Within the
      // camera's range, the times 5000, empty and 8000 after the first row give 0, 5000, 0, 8000.
      if (step.exposure == 0 && i == 1) {
        Refuse(kIdList, "ids_exptimeempty");
        return std::nullopt;
      }
      if (gain_) {
        const wxString text = CellText(static_cast<long>(i), 2).Strip(wxString::both);
        const FieldValue g = ParseDialogUInt(text, 0xFFFFFFFFu);
        // The second row needs a gain above 0. In later rows an empty cell counts as 0, but text
        // that is not a number is refused in any row after the first.
        if (g.status == FieldStatus::NotNumber || (g.status != FieldStatus::Ok && i == 1) ||
            (g.status == FieldStatus::Ok && g.value == 0 && i == 1)) {
          Refuse(kIdList, "ids_inputv");
          return std::nullopt;
        }
        step.gain = g.status == FieldStatus::Ok ? g.value : 0;
        // A gain of 0 stands for an empty cell here and is not held against the limits.
        if (step.gain != 0 && (step.gain < glo || step.gain > ghi)) {
          Refuse(kIdList, "ids_outofrange");
          return std::nullopt;
        }
      }
    }
    steps.push_back(step);
  }
  return steps;
}

// Replaces all rows and both vectors by the given sequence. It leaves modified_ alone, so the
// constructor can use it to show the stored state, and OnPresetCommand sets the flag itself.
void CSequencePage::ShowSequence(const capture::TriggerSequence& sequence) {
  number_->ChangeValue(wxString::Format("%zu", sequence.steps.size()));
  spin_->SetValue(static_cast<int>(std::min<std::size_t>(sequence.steps.size(), kMaxSteps)));
  list_->DeleteAllItems();
  exposures_.assign(sequence.steps.size(), 0);
  delays_.assign(sequence.steps.size(), 0);
  for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
    exposures_[i] = sequence.steps[i].exposure;
    delays_[i] = sequence.steps[i].delay;
    const long row = list_->InsertItem(static_cast<long>(i), wxString::Format("%zu", i + 1));
    SetRowTexts(row);
    // Written after SetRowTexts, which does not fill this cell, and not for row 0, which shows the
    // camera's own gain.
    if (gain_ && i > 0 && sequence.steps[i].gain != 0)
      list_->SetItem(row, 2, wxString::Format("%u", sequence.steps[i].gain));
  }
}

bool CSequencePage::Apply() {
  // Collected before anything is stored, so a refusal here or by the test for missing steps leaves
  // the live sequence, the camera and the profile as they were.
  std::optional<std::vector<capture::SequenceStep>> steps = CollectSteps(true);
  if (!steps) return false;
  capture::LiveTriggerSequence& seq = *setup_.sequence;
  const std::int32_t mode = std::max(type_->GetSelection(), 0);
  // Compared before seq.mode is overwritten below.
  const bool modeChanged = mode != seq.mode;
  if (mode != capture::kSequenceNone && steps->empty()) return Refuse(kIdNumber, "ids_inputv");
  seq.mode = mode;
  // The camera and the model's own profile entry are written only when the mode or a step has
  // changed.
  if (modeChanged || *steps != seq.current.steps) {
    if (setup_.sequencerSupported && setup_.camera) {
      // Any mode but the hardware one switches the sequencer off, so leaving the hardware mode
      // also stops it in the camera. The program is sent after switching on, in the order
      // SequencerProgram gives.
      setup_.camera->putAccessoryOption(VONDRA_OPTION_SEQUENCER_ONOFF, mode == capture::kSequenceHardware ? 1 : 0);
      if (mode == capture::kSequenceHardware)
        for (const capture::SequencerOption& o : capture::SequencerProgram(*steps, gain_))
          setup_.camera->putAccessoryOption(o.option, o.value);
    }
    // The live sequence carries no name. In the profile it is kept under the model's name in the
    // library's format with a single entry, or as an empty value when it has no steps.
    seq.current = {u"", *steps};
    if (setup_.profile && !setup_.modelName.empty())
      setup_.profile->WriteBinary("Sequencer", setup_.modelName,
                                  seq.current.steps.empty() ? std::vector<std::uint8_t>{}
                                                            : capture::WriteSequenceBlob({seq.current}));
  }
  // An unreadable library appears empty on the page, and storing that would overwrite the value in
  // the profile. It is therefore left alone until SaveSequenceAs sets stored_ to Read.
  if (setup_.profile && stored_ != StoredLibrary::Unreadable) StoreSavedSequences(*setup_.profile, library_);
  if (setup_.showSequenceCount) setup_.showSequenceCount(static_cast<std::uint32_t>(seq.current.steps.size()));
  modified_ = false;
  return true;
}

}  // namespace lumavist::triggersheet

namespace lumavist::triggersheet {

void CSequencePage::ReadLibrary() {
  // Cleared first, because LoadSavedSequences leaves the vector as it is when the profile has no
  // usable value.
  library_.clear();
  stored_ = setup_.profile ? LoadSavedSequences(*setup_.profile, library_) : StoredLibrary::None;
}

std::unique_ptr<wxMenu> CSequencePage::BuildPresetMenu() const {
  auto menu = std::make_unique<wxMenu>();
  menu->Append(kCmdSequenceSave, "&Save...");
  menu->Append(kCmdSequenceManage, "&Management...");
  menu->AppendSeparator();
  // Called before the presets are added, so the users' names are not passed through it.
  lorvan_menu(menu.get());
  // A full library takes no more.
  menu->Enable(kCmdSequenceSave, library_.size() < kSequenceLibraryCapacity);
  // The capacity bound keeps the ids from kCmdSequenceFirst to kCmdSequenceLast, 30400 to 30431,
  // the range OnPresetCommand accepts.
  for (std::size_t i = 0; i < library_.size() && i < kSequenceLibraryCapacity; ++i)
    menu->Append(kCmdSequenceFirst + static_cast<int>(i), SequenceMenuText(library_[i].name));
  return menu;
}

void CSequencePage::OnPresetCommand(int id) {
  if (id == kCmdSequenceSave) return SaveSequenceAs();
  if (id == kCmdSequenceManage) return ManageSequences();
  if (id < kCmdSequenceFirst || id > kCmdSequenceLast) return;
  // Id 30402 gives index 2, the third preset. The test against the size covers ids in the range
  // that have no entry at present.
  const auto index = static_cast<std::size_t>(id - kCmdSequenceFirst);
  if (index >= library_.size()) return;
  modified_ = true;
  // Only the page is filled; the live sequence takes the preset when Apply runs.
  ShowSequence(library_[index]);
}

void CSequencePage::SaveSequenceAs() {
  if (library_.size() >= kSequenceLibraryCapacity) return;
  // The steps are checked before the name is asked for, so a fault in the rows shows up first.
  // They come from the page as it stands, applied or not.
  const std::optional<std::vector<capture::SequenceStep>> steps = CollectSteps(false);
  if (!steps) return;
  CSequenceNameDlg dialog(this, wxString(), library_);
  if (dialog.ShowModal() != wxID_OK) return;
  library_.push_back({SequenceNameUnits(dialog.name), *steps});
  // Stored at once, without waiting for Apply. Setting stored_ to Read afterwards lets Apply write
  // the library again, even if the earlier value was unreadable.
  if (setup_.profile) StoreSavedSequences(*setup_.profile, library_);
  stored_ = StoredLibrary::Read;
}

void CSequencePage::ManageSequences() {
  std::vector<capture::TriggerSequence> stored;
  // The manager works on a fresh copy from the profile and stores it itself on OK. The page then
  // has to read the library again, or its menu and the next Apply would bring back the old
  // entries.
  if (setup_.profile) LoadSavedSequences(*setup_.profile, stored);
  CSequenceManDlg dialog(this, setup_.profile, std::move(stored));
  if (dialog.ShowModal() != wxID_OK) return;
  ReadLibrary();
}

}  // namespace lumavist::triggersheet
