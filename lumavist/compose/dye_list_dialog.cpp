/*
 * Runs the dye editor on top of a list model. Edits go to the model's shown entry, a working copy,
 * and set its modified flag; StoreShown moves the copy into the rows, and SaveDyes writes the rows
 * to the per-user table. Commands that depend on the wavelength fields call TakeValues first and
 * give up when it refuses, and ShowEntry then brings the controls in line with the model. While
 * initialised_ is false the field handlers treat changes as the program's own and not as edits.
 */
#include "compose/dye_list_dialog.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "compose/colour_controls.h"
#include "compose/select_colour_dialog.h"
#include "ui/message_box.h"
#include "lorvan/lorvan.h"
#include "ui/ui_text.h"
#include "ui/colorref.h"

namespace lumavist::compose {
namespace {

// "New Dye %d": one counter for the run, grown with every attempt.
int NextNewDyeNumber() {
  static int counter = 0;
  return ++counter;
}

// A field's text read as a decimal number, 0 when it does not start with one.
long ReadNumber(const wxString& text) {
  // Trailing characters are ignored, so "560nm" gives 560. Empty text gives 0, which lies below
  // the allowed range and is therefore refused like any other bad number.
  const std::string digits = wxString(text).Trim(false).utf8_string();
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, 10);
  return end == digits.c_str() ? 0 : value;
}

// True when `now` is what the spin control made of an out-of-range `before` as the focus
// left it: the nearer bound. Typing never jumps from one whole number to another at once.
bool IsToolkitClamp(const wxString& before, const wxString& now) {
  const long b = ReadNumber(before), n = ReadNumber(now);
  return (b < kMinWavelength || b > kMaxWavelength) && n == std::clamp<long>(b, kMinWavelength, kMaxWavelength) &&
         now == wxString::Format("%ld", n);
}

}  // namespace

CDialogDyeList::CDialogDyeList(wxWindow* parent, std::filesystem::path perUser, std::filesystem::path installed)
    : wxDialog(parent, wxID_ANY, "Edit Dye List"), perUser_(std::move(perUser)), installed_(std::move(installed)) {
  SetName("IDD_DIALOG_DYE_LIST");
  askName = [this](const wxString& proposed) -> std::optional<wxString> {
    wxTextEntryDialog dialog(this, ui::UiText("ids_name"), "New Dye", proposed);
    dialog.SetName("IDD_DIALOG_NEW_DYE");
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetValue();
  };
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, FromDIP(6), FromDIP(8));
  grid->Add(new wxStaticText(this, wxID_ANY, ui::UiText("ids_dye") + ":"), 0, wxALIGN_CENTER_VERTICAL);
  list_ = new wxChoice(this, kListId, wxDefaultPosition, FromDIP(wxSize(220, -1)));
  grid->Add(list_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Extraction Wavelength:"), 0, wxALIGN_CENTER_VERTICAL);
  excitation_ = new wxSpinCtrl(this, kExcitationId, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                               kMinWavelength, kMaxWavelength, 546);
  grid->Add(excitation_);
  grid->Add(new wxStaticText(this, wxID_ANY, "Emission Wavelength:"), 0, wxALIGN_CENTER_VERTICAL);
  emission_ = new wxSpinCtrl(this, kEmissionId, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                             kMinWavelength, kMaxWavelength, 647);
  grid->Add(emission_);
  grid->AddGrowableCol(1);
  top->Add(grid, 0, wxEXPAND | wxALL, FromDIP(8));
  const wxSize rampSize = FromDIP(wxSize(360, 16));
  ramp_ = new CGradient(this, kRampId, rampSize);
  top->Add(ramp_, 0, wxLEFT | wxRIGHT, FromDIP(8));
  // One slider step per ramp entry: SetHue uses the position as an index. The width is the ramp's,
  // already scaled, so the two line up.
  hue_ = new wxSlider(this, kHueId, 0, 0, 359, wxDefaultPosition, wxSize(rampSize.x, -1));
  top->Add(hue_, 0, wxLEFT | wxRIGHT, FromDIP(8));
  auto* colourRow = new wxBoxSizer(wxHORIZONTAL);
  swatch_ = new CExtraColorButton(this, kSwatchId, FromDIP(wxSize(40, 24)), 0x0000FF);
  colourRow->Add(swatch_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
  colourText_ = new wxTextCtrl(this, kColourTextId, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(260, -1)),
                               wxTE_READONLY);
  colourRow->Add(colourText_, 1, wxALIGN_CENTER_VERTICAL);
  top->Add(colourRow, 0, wxEXPAND | wxALL, FromDIP(8));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  const std::pair<int, const char*> commands[] = {{kNewId, "New..."},  {kDeleteId, "Delete"},
                                                  {kSaveId, "Save"},   {kResetId, "Reset"},
                                                  {kReloadId, "Reload All"}};
  for (auto [id, label] : commands) {
    auto* b = new wxButton(this, id, label);
    buttons->Add(b, 0, wxRIGHT, FromDIP(4));
    if (id == kSaveId) save_ = b;
    if (id == kResetId) reset_ = b;
  }
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "Close"));
  top->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(8));
  SetSizerAndFit(top);
  SetEscapeId(wxID_CANCEL);

  list_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { SelectEntry(e.GetSelection()); });
  // Events raised while the program fills the fields arrive with initialised_ false and are
  // dropped here, or else showing an entry would mark it as modified.
  const auto spun = [this](wxCommandEvent&) {
    if (!initialised_ || !TakeValues()) return;
    model_.modified = true;
    ShowEntry();
  };
  // Typing is checked when the field is left; until then it only offers Save and Reset.
  const auto typed = [this](wxCommandEvent&) {
    if (!initialised_) return;
    save_->Enable();
    reset_->Enable();
  };
  // Matches the starting values of the spin controls, because the handler that keeps these texts
  // current is bound only below.
  typedText_[0] = "546";
  typedText_[1] = "647";
  for (wxSpinCtrl* field : {excitation_, emission_}) {
    field->Bind(wxEVT_SPINCTRL, spun);
    // The toolkit clamps the text as the focus leaves, before the field hears of it: keep
    // what was typed, so that leaving can refuse it.
    field->Bind(wxEVT_TEXT, [this, field, typed](wxCommandEvent& e) {
      wxString& kept = TypedText(field);
      const wxString now = field->GetTextValue();
      // With "900" typed, the control rewrites the text to "800" as the focus leaves. The kept
      // text stays "900", so OnLeaveWavelength still sees the number that was out of range.
      if (!IsToolkitClamp(kept, now)) kept = now;
      typed(e);
    });
    field->Bind(wxEVT_KILL_FOCUS, [this, field](wxFocusEvent& e) {
      // The control needs the focus event for its own handling, so it is passed on.
      e.Skip();
      OnLeaveWavelength(field);
    });
  }
  hue_->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) { SetHue(e.GetInt()); });
  swatch_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxColourData data;
    data.SetChooseFull(true);
    const std::uint32_t c = model_.Shown().colour;
    data.SetColour(ui::ToWxColour(c));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxColour chosen = dialog.GetColourData().GetColour();
    // Red goes into the low byte: red 255, green 128, blue 0 becomes 0x0080FF.
    SetColour(static_cast<std::uint32_t>(chosen.Red() | chosen.Green() << 8 | chosen.Blue() << 16));
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNewDye(); }, kNewId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, kDeleteId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, kSaveId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); }, kResetId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReloadAll(); }, kReloadId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_OK);

  lorvan_dialog(this, "IDD_DIALOG_DYE_LIST");
  LoadDyes(false);
  // Set before ShowEntry, which touches Save and Reset only when this is true; otherwise both
  // would start out enabled with nothing to save.
  initialised_ = true;
  ShowEntry();
  CentreOnParent();
}

int CDialogDyeList::Ask(const char* key, long style) { return ui::ShowMessageBox(this, ui::UiText(key), style); }

// When the per-user table cannot be read, the installed one is used instead. On failure the model
// and the list stay as they were; on success unsaved edits are gone, since Assign replaces
// everything.
bool CDialogDyeList::LoadDyes(bool installedTable) {
  const std::filesystem::path& path = installedTable ? installed_ : perUser_;
  if (path.empty()) return false;
  std::optional<DyeTable> table = ReadDyeTable(path);
  if (!table && !installedTable) table = ReadDyeTable(installed_);
  if (!table) {
    Ask("ids_extraopenfail", wxOK | wxICON_ERROR);
    return false;
  }
  model_.Assign(std::move(*table));
  FillList();
  return true;
}

// Writes the stored rows, not the shown entry, so an edit has to go through StoreShown first to
// reach the file.
bool CDialogDyeList::SaveDyes() {
  if (perUser_.empty()) return false;
  // Keeps create_directories from throwing; the write below decides whether saving worked.
  std::error_code ec;
  std::filesystem::create_directories(perUser_.parent_path(), ec);
  if (!WriteDyeTable(perUser_, model_.Header(), model_.RowsInListOrder())) {
    Ask("ids_extraopenfail", wxOK | wxICON_ERROR);
    return false;
  }
  return true;
}

// Rows of the control and items of the model share their index. Clearing also loses the selection,
// which the ShowEntry that follows sets again.
void CDialogDyeList::FillList() {
  list_->Clear();
  for (const DyeListModel::Item& item : model_.Items()) list_->Append(item.name);
}

// Works on the kept texts because the controls' own values may already be clamped. Both fields are
// checked before either is stored, so a bad emission value leaves the excitation untouched too.
bool CDialogDyeList::TakeValues() {
  if (refusing_) return false;
  for (wxSpinCtrl* field : {excitation_, emission_}) {
    const long typed = ReadNumber(TypedText(field));
    if (typed < kMinWavelength || typed > kMaxWavelength) {
      RefuseWavelength(field);
      return false;
    }
  }
  model_.Shown().excitation = static_cast<std::int32_t>(ReadNumber(TypedText(excitation_)));
  model_.Shown().emission = static_cast<std::int32_t>(ReadNumber(TypedText(emission_)));
  return true;
}

void CDialogDyeList::RestoreWavelength(wxSpinCtrl* field) {
  const DyeEntry& shown = model_.Shown();
  ShowWavelength(field, field == excitation_ ? shown.excitation : shown.emission);
}

void CDialogDyeList::ShowWavelength(wxSpinCtrl* field, int value) {
  const bool was = initialised_;
  initialised_ = false;
  // The text is compared as well as the value, since text such as "0546" can stand for the right
  // number and still need rewriting.
  if (field->GetValue() != value || field->GetTextValue() != wxString::Format("%d", value)) field->SetValue(value);
  // Set directly, as the text handler may have skipped the change: going from a kept "900" to 800
  // looks to it like the toolkit's clamp.
  TypedText(field) = wxString::Format("%d", value);
  initialised_ = was;
}

void CDialogDyeList::RefuseWavelength(wxSpinCtrl* field) {
  // The last accepted value first, so the focus moving to the box finds nothing to refuse.
  RestoreWavelength(field);
  field->SetFocus();
  ui::ShowMessageBox(this, wxString::Format(ui::UiText("ids_intminmax"), kMinWavelength, kMaxWavelength),
                     wxOK | wxICON_EXCLAMATION);
}

// Runs inside the focus change, so only the value is put back here; the box and the model update
// wait in CallAfter until the change is over. Meanwhile refusing_ makes TakeValues fail, so a
// command clicked to leave the field does nothing with the bad number.
void CDialogDyeList::OnLeaveWavelength(wxSpinCtrl* field) {
  if (!initialised_) return;
  // Put the last accepted value back at once, so a click that left the field takes nothing
  // out of range.
  const long typed = ReadNumber(TypedText(field));
  if (typed < kMinWavelength || typed > kMaxWavelength) {
    if (refusing_) return;
    refusing_ = true;
    RestoreWavelength(field);
    CallAfter([this, field] {
      RefuseWavelength(field);
      refusing_ = false;
    });
    return;
  }
  // Read now, because TakeValues overwrites the shown value before the comparison. With 546 shown
  // and 560 typed the entry becomes modified; with 546 typed again it does not, and ShowEntry sets
  // Save and Reset back to match the flag.
  const std::int32_t before = field == excitation_ ? model_.Shown().excitation : model_.Shown().emission;
  CallAfter([this, field, before, typed] {
    ShowWavelength(field, static_cast<int>(typed));
    if (!TakeValues()) return;
    if (typed != before) model_.modified = true;
    ShowEntry();
  });
}

void CDialogDyeList::ShowEntry() {
  const DyeEntry& shown = model_.Shown();
  // A colour from the colour dialog need not lie on the ramp, so the slider takes the closest
  // position while the entry keeps its exact colour.
  hue_->SetValue(NearestHue(ramp_->Ramp(), shown.colour));
  swatch_->SetColour(shown.colour);
  colourText_->ChangeValue(ColourComponentsText(shown.colour));
  if (initialised_) {
    save_->Enable(model_.modified);
    reset_->Enable(model_.modified);
  }
  // Setting the selection from code raises no choice event, so this does not run SelectEntry
  // again.
  list_->SetSelection(model_.Current() >= 0 ? model_.Current() : wxNOT_FOUND);
  // Loading the controls must not count as an edit.
  ShowWavelength(excitation_, shown.excitation);
  ShowWavelength(emission_, shown.emission);
}

void CDialogDyeList::SelectEntry(int index) {
  // The control has already moved to the new row, so on refusal ShowEntry puts the selection back
  // on the current entry.
  if (!TakeValues()) {
    ShowEntry();
    return;
  }
  const int previous = model_.Current();
  if (index != previous && model_.modified) {
    model_.modified = false;
    switch (Ask("ids_extrasaveit", wxYES_NO | wxCANCEL | wxICON_QUESTION)) {
      case wxCANCEL:
        model_.modified = true;
        ShowEntry();
        return;
      case wxYES:
        // StoreShown writes to the current entry, so it has to run before Select moves on.
        // Answering No needs no step of its own: Select overwrites the shown copy.
        model_.StoreShown();
        SaveDyes();
        break;
      default: break;
    }
  }
  model_.Select(index);
  ShowEntry();
}

// On refusal ShowEntry moves the slider back to the entry's colour.
void CDialogDyeList::SetHue(int position) {
  if (!TakeValues()) {
    ShowEntry();
    return;
  }
  model_.Shown().colour = ramp_->Ramp()[static_cast<std::size_t>(std::clamp(position, 0, 359))];
  model_.modified = true;
  ShowEntry();
}

void CDialogDyeList::SetColour(std::uint32_t colour) {
  if (!TakeValues()) return;
  // Keeps the three colour bytes and drops the top one: 0xFF0080FF becomes 0x0080FF.
  model_.Shown().colour = colour & 0xFFFFFF;
  model_.modified = true;
  ShowEntry();
}

// Goes through the fields so that TakeValues finds the new numbers in the kept texts. Values
// outside the range are clamped without a box: 250 and 900 become 300 and 800.
void CDialogDyeList::SetWavelengths(std::int32_t excitation, std::int32_t emission) {
  ShowWavelength(excitation_, std::clamp(excitation, kMinWavelength, kMaxWavelength));
  ShowWavelength(emission_, std::clamp(emission, kMinWavelength, kMaxWavelength));
  if (!TakeValues()) return;
  model_.modified = true;
  ShowEntry();
}

// Pending edits are settled first, because adding an entry selects it and overwrites the shown
// copy.
void CDialogDyeList::OnNewDye() {
  if (model_.modified) {
    if (!TakeValues() || model_.Current() < 0) return;
    if (Ask("ids_extrasaveit", wxYES_NO | wxICON_QUESTION) == wxYES) {
      model_.StoreShown();
      SaveDyes();
    } else {
      model_.RestoreShown();
    }
    model_.modified = false;
    ShowEntry();
  }
  for (;;) {
    const std::optional<wxString> name = askName(wxString::Format("New Dye %d", NextNewDyeNumber()));
    if (!name) return;
    // Here continue asks again, with the next number in the proposed name, while break only leaves
    // the switch and goes on to Add.
    switch (model_.CheckNewName(*name)) {
      case DyeListModel::NameCheck::TooLong:
        ui::ShowMessageBox(this, ui::NameTooLongText(static_cast<int>(kMaxDyeTableName)), wxOK | wxICON_EXCLAMATION);
        continue;
      case DyeListModel::NameCheck::Exists: Ask("ids_extradyeexist", wxOK | wxICON_EXCLAMATION); continue;
      case DyeListModel::NameCheck::Accepted: break;
    }
    model_.Add(*name);
    FillList();
    SaveDyes();
    model_.modified = false;
    ShowEntry();
    return;
  }
}

// Deletion is written to the per-user table at once. The list is refilled before ShowEntry because
// the indices behind the removed entry have moved up.
void CDialogDyeList::OnDelete() {
  if (!TakeValues()) return;
  if (model_.Current() < 0) return;
  if (Ask("ids_extradeleteitem", wxYES_NO | wxICON_QUESTION) != wxYES) return;
  model_.RemoveCurrent();
  FillList();
  SaveDyes();
  model_.modified = false;
  ShowEntry();
}

void CDialogDyeList::OnSave() {
  if (!TakeValues()) return;
  if (model_.Current() < 0 || !model_.modified) return;
  if (Ask("ids_extrasavedata", wxYES_NO) != wxYES) return;
  model_.StoreShown();
  SaveDyes();
  model_.modified = false;
  ShowEntry();
}

// Goes back to the row as last stored in the model; the file is not read again.
void CDialogDyeList::OnReset() {
  if (!TakeValues()) return;
  if (model_.Current() < 0 || !model_.modified) return;
  model_.RestoreShown();
  model_.modified = false;
  ShowEntry();
}

void CDialogDyeList::OnReloadAll() {
  if (Ask("ids_extrareloaddata", wxYES_NO | wxICON_QUESTION) != wxYES) return;
  // Saving makes the installed table the per-user one as well. If loading fails, the per-user file
  // is left alone.
  if (LoadDyes(true)) SaveDyes();
  ShowEntry();
}

// A refused wavelength keeps the dialog open so it can be corrected. Answering No drops the edit.
void CDialogDyeList::OnClose() {
  if (model_.modified) {
    if (!TakeValues()) return;
    if (Ask("ids_extrasaveit", wxYES_NO | wxICON_QUESTION) == wxYES && model_.Current() >= 0) {
      model_.StoreShown();
      SaveDyes();
    }
  }
  // EndModal is valid only for a dialog run by ShowModal; a modeless one has to be destroyed
  // instead.
  if (IsModal())
    EndModal(wxID_OK);
  else
    Destroy();
}

}  // namespace lumavist::compose
