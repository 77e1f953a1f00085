/*
 * Edits a private copy of the objective list in a modeless dialog and gives it to the apply
 * callback on OK; Cancel and closing drop it. The constructor fills the controls from the copy,
 * binds the events and then runs OnSlotCountChange once to create the rows. From then on the slot
 * text drives the number of objectives, and the spin button works by writing that text. Renaming
 * and calibration change one selected row of the copy directly, while vendor, type and port are
 * read from their controls on OK.
 */
#include "camerapane/nose_list_editor.h"

#include <algorithm>
#include <utility>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "lorvan/lorvan.h"
#include "ui/message_box.h"
#include "ui/name_dialogs.h"

namespace lumavist::camerapane {

namespace {

constexpr int kMinSlots = 2, kMaxSlots = 9, kNewListSlots = 5;
constexpr std::size_t kNameLimit = 127;  // characters kept of a longer name

// Runs the modal dialog until accept returns a name or the user cancels. The OK handler does not
// skip its event, so a refused name leaves the dialog open with the typed text still in it.
std::optional<wxString> RunNameDialog(wxWindow* parent, const wxString& current, const NoseNameAccept& accept) {
  ui::CNameDlg dialog(current, 128, true, parent);
  dialog.SetTitle(lorvan_string("ids_name"));
  std::optional<wxString> stored;
  dialog.Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
    auto* edit = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(ui::kNameEditId));
    if (!edit) return;
    if (std::optional<wxString> name = accept(edit->GetValue())) {
      stored = std::move(name);
      dialog.EndModal(wxID_OK);
    }
  }, wxID_OK);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return stored;
}

// Returns a reference to the one shared runner, so that ScopedNoseNameHook can swap it in place.
// OnRename looks it up at every call.
NoseNameRunner& NameRunner() {
  static NoseNameRunner runner = RunNameDialog;
  return runner;
}

}  // namespace

// Takes the present runner into previous_ before installing the new one. Nested hooks must end in
// reverse order, or an older runner would be put back too early.
ScopedNoseNameHook::ScopedNoseNameHook(NoseNameRunner runner) : previous_(std::move(NameRunner())) {
  NameRunner() = std::move(runner);
}
ScopedNoseNameHook::~ScopedNoseNameHook() { NameRunner() = std::move(previous_); }

// Returns the first match in list order: with ttyS0, ttyS1 and ttyUSB0, the text "ttyu" gives 2.
// An empty text matches the first item, so a caller that means "no port" has to test for that
// beforehand, as the constructor does.
int FindPortPrefix(const std::vector<wxString>& items, const wxString& text) {
  const wxString lower = text.Lower();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].Lower().StartsWith(lower)) return static_cast<int>(i);
  return -1;
}

std::optional<wxString> CheckObjectiveName(const settings::NoseList& list, std::size_t row, const wxString& typed,
                                           const std::function<bool(const wxString&)>& magnificationExists,
                                           wxString* refusal) {
  wxString name = typed;
  name.Trim(true).Trim(false);
  // Cutting comes before the comparison so that the name tested for duplicates is the one that
  // gets stored.
  if (name.length() > kNameLimit) name.Truncate(kNameLimit);
  // An empty name skips the duplicate tests and is returned as accepted; OnSlotCountChange later
  // gives such an entry its "#n" name.
  if (!name.empty()) {
    bool taken = magnificationExists && magnificationExists(name);
    // The row being renamed is skipped, so confirming its present name does not collide with
    // itself. The comparison is case-sensitive.
    for (std::size_t i = 0; i < list.objectives.size() && !taken; ++i) taken = i != row && list.objectives[i].name == name;
    if (taken) {
      if (refusal) *refusal = wxString::Format(lorvan_string("ids_calibratedlgmagnificationexists"), name);
      return std::nullopt;
    }
  }
  return name;
}

CNoseDlg::CNoseDlg(wxWindow* parent, const settings::NoseList& application, NoseEditorServices services)
    : wxDialog(parent, wxID_ANY, "Nosepieces", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      working_(application),
      services_(std::move(services)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(6, 4));
  grid->AddGrowableCol(1);
  const auto label = [&](const char* text) { grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTRE_VERTICAL); };
  label("Vendor:");
  vendor_ = new wxChoice(this, kIdVendor);
  grid->Add(vendor_, 1, wxEXPAND);
  label("Type:");
  type_ = new wxChoice(this, kIdType);
  grid->Add(type_, 1, wxEXPAND);
  label("COM:");
  port_ = new wxComboBox(this, kIdPort, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_DROPDOWN);
  grid->Add(port_, 1, wxEXPAND);
  label("Slot:");
  auto* slotRow = new wxBoxSizer(wxHORIZONTAL);
  slots_ = new wxTextCtrl(this, kIdSlots, wxString(), wxDefaultPosition, wxSize(40, -1), 0,
                          wxTextValidator(wxFILTER_DIGITS));
  spin_ = new wxSpinButton(this, kIdSpin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
  slotRow->Add(slots_, 0);
  slotRow->Add(spin_, 0);
  slotRow->AddStretchSpacer();
  rename_ = new wxButton(this, kIdRename, "Rename...");
  calibrate_ = new wxButton(this, kIdCalibrate, "Calibrate...");
  slotRow->Add(rename_, 0, wxLEFT, 4);
  slotRow->Add(calibrate_, 0, wxLEFT, 4);
  grid->Add(slotRow, 1, wxEXPAND);
  top->Add(grid, 0, wxEXPAND | wxALL, 6);
  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, wxSize(320, 200), wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  top->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTRE | wxALL, 6);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_NOSE");

  // Vendor: "not available (disabled)" first, without a brand; then the brands offered.
  vendor_->Append(wxString::Format("%s (%s)", lorvan_string("ids_na"), lorvan_string("ids_dis")));
  // The first item has no brand, so item i + 1 of the choice stands for brands_[i]; OnOk subtracts
  // the 1 again. Both places must change together if another fixed item is added.
  brands_ = ListNoseBrands(services_.companyName, services_.languageCode);
  int vendorItem = 0;
  const std::string vendorKey = working_.vendor.utf8_string();
  for (std::size_t i = 0; i < brands_.size(); ++i) {
    vendor_->Append(brands_[i].name);
    // A stored key that is not among the offered brands leaves item 0 selected.
    if (vendorItem == 0 && brands_[i].key == vendorKey) vendorItem = static_cast<int>(i + 1);
  }
  vendor_->SetSelection(vendorItem);

  for (const wxString& p : services_.ports) port_->Append(p);
  if (!working_.port.empty()) {
    // The ports were appended in the order of services_.ports, which is why the index found there
    // is also the index in the box.
    const int found = FindPortPrefix(services_.ports, working_.port);
    if (found >= 0) {
      port_->SetSelection(found);
    } else {
      // A stored port the system does not list now is added as an item of its own, so it stays
      // visible and OK keeps it.
      port_->SetSelection(port_->Append(working_.port));
    }
  }

  type_->Append(lorvan_string("ids_elc"));
  type_->Append(lorvan_string("ids_mau"));
  type_->SetSelection(working_.electric ? 0 : 1);

  // One digit is enough because kMaxSlots is 9.
  slots_->SetMaxLength(1);
  slots_->ChangeValue(wxString::Format("%d", working_.objectives.empty() ? kNewListSlots
                                                                           : static_cast<int>(working_.objectives.size())));
  spin_->SetRange(kMinSlots, kMaxSlots);
  long shown = 0;
  spin_->SetValue(slots_->GetValue().ToLong(&shown) ? std::clamp<int>(static_cast<int>(shown), kMinSlots, kMaxSlots)
                                                    : kNewListSlots);

  const int scroll = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  // Half the width left after a vertical scroll bar and a small margin, so that both columns fit
  // beside the bar. With a client width of 320, a margin of 4 and a bar of 16, each column gets
  // 150.
  const int column = std::max(40, (list_->GetClientSize().x - FromDIP(4) - scroll) / 2);
  list_->AppendColumn(lorvan_string("ids_name"), wxLIST_FORMAT_LEFT, column);
  list_->AppendColumn(lorvan_string("ids_res"), wxLIST_FORMAT_CENTRE, column);
  rename_->Enable(false);
  calibrate_->Enable(false);

  slots_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSlotCountChange(); });
  // SetValue raises wxEVT_TEXT, unlike ChangeValue, so a spin click reaches OnSlotCountChange
  // through the text handler.
  spin_->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { slots_->SetValue(wxString::Format("%d", e.GetPosition())); });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnListItemChanged(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { OnListItemChanged(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnRename(); });
  rename_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRename(); });
  calibrate_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCalibrate(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  // The dialog is modeless, so closing means Destroy and not EndModal.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });

  // OnSlotCountChange returns at once until this is set; the call below then creates the first
  // rows.
  initialised_ = true;
  OnSlotCountChange();
}

// Runs closed however the dialog ends, unless DetachServices has emptied the callbacks before.
CNoseDlg::~CNoseDlg() {
  if (services_.closed) services_.closed();
}

// Brings the copy, the rows, the spin button and the two buttons in line with the slot text.
// Empty, non-numeric or out-of-range text shows a message and leaves the copy and the rows as they
// were.
void CNoseDlg::OnSlotCountChange() {
  if (!initialised_) return;
  unsigned long n = 0;
  const wxString text = slots_->GetValue();
  if (text.empty() || !text.ToULong(&n)) {
    slots_->SetFocus();
    ui::ShowMessageBox(this, lorvan_string("ids_integerinvalid"), wxOK | wxICON_INFORMATION);
    return;
  }
  if (n < kMinSlots || n > kMaxSlots) {
    slots_->SetFocus();
    ui::ShowMessageBox(this, wxString::Format(lorvan_string("ids_intminmax"), kMinSlots, kMaxSlots),
                       wxOK | wxICON_INFORMATION);
    return;
  }
  // Shrinking discards the names and calibrations of the cut positions. Going from 5 to 3 and back
  // to 5 gives new entries named "#4" and "#5".
  working_.objectives.resize(n);
  for (std::size_t i = 0; i < working_.objectives.size(); ++i)
    if (working_.objectives[i].name.empty()) working_.objectives[i].name = wxString::Format("#%d", static_cast<int>(i + 1));
  while (list_->GetItemCount() > static_cast<int>(n)) list_->DeleteItem(list_->GetItemCount() - 1);
  // Only missing rows are inserted, so rows that stay keep their selection and text.
  while (list_->GetItemCount() < static_cast<int>(n)) {
    const long row = list_->GetItemCount();
    list_->InsertItem(row, working_.objectives[static_cast<std::size_t>(row)].name);
    FillRow(row);
  }
  if (spin_->GetValue() != static_cast<int>(n)) spin_->SetValue(static_cast<int>(n));
  OnListItemChanged();
}

void CNoseDlg::FillRow(long row) {
  list_->SetItem(row, 1, FormatObjectiveScale(working_, static_cast<std::size_t>(row), services_.decimals));
}

std::optional<std::size_t> CNoseDlg::SelectedRow() const {
  if (list_->GetSelectedItemCount() != 1) return std::nullopt;
  const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  // While the slot count shrinks, the objectives are cut before their rows are deleted, so a
  // selected row can briefly lie past the end of the copy.
  if (row < 0 || static_cast<std::size_t>(row) >= working_.objectives.size()) return std::nullopt;
  return static_cast<std::size_t>(row);
}

void CNoseDlg::OnListItemChanged() {
  const bool one = SelectedRow().has_value();
  rename_->Enable(one);
  // The live frame is asked for here, when the selection or slot count changes, and may be gone by
  // the time of the click; OnCalibrate therefore asks again.
  calibrate_->Enable(one && services_.liveFrame && services_.liveFrame());
}

void CNoseDlg::OnRename() {
  const std::optional<std::size_t> row = SelectedRow();
  if (!row) return;
  // The row is captured by value, and a refusal is shown from here because the runner learns only
  // that no name came back.
  const NoseNameAccept accept = [this, r = *row](const wxString& typed) -> std::optional<wxString> {
    wxString refusal;
    std::optional<wxString> name = CheckObjectiveName(working_, r, typed, services_.magnificationExists, &refusal);
    if (!name) ui::ShowMessageBox(this, refusal, wxOK | wxICON_ERROR);
    return name;
  };
  const std::optional<wxString> name = NameRunner()(this, working_.objectives[*row].name, accept);
  if (!name) return;
  working_.objectives[*row].name = *name;
  list_->SetItem(static_cast<long>(*row), 0, *name);
}

void CNoseDlg::OnCalibrate() {
  const std::optional<std::size_t> row = SelectedRow();
  if (!row || !services_.liveFrame || !services_.liveFrame() || !services_.calibrate) return;
  services_.calibrate(*this, *row);
}

void CNoseDlg::StoreCalibration(std::size_t row, double pixelsPerMetre, const wxString& unit) {
  // A calibration can finish after the slot count was lowered; a result for a row that no longer
  // exists is dropped.
  if (row >= working_.objectives.size()) return;
  working_.objectives[row].resolution = pixelsPerMetre;
  working_.objectives[row].unit = unit;
  FillRow(static_cast<long>(row));
}

void CNoseDlg::OnOk() {
  const int vendor = vendor_->GetSelection();
  working_.vendor = vendor > 0 ? wxString::FromUTF8(brands_[static_cast<std::size_t>(vendor - 1)].key) : wxString();
  const int port = port_->GetSelection();
  // A negative selection means the text was typed and not picked from the list, so the text itself
  // is stored.
  working_.port = port >= 0 ? port_->GetString(static_cast<unsigned>(port)) : port_->GetValue();
  working_.electric = type_->GetSelection() == 0;
  // The list and the callback move into locals before Destroy, and nothing after it touches a
  // member. The callback thus does not depend on the dialog still existing.
  settings::NoseList edited = std::move(working_);
  std::function<void(settings::NoseList)> apply = services_.apply;
  Destroy();
  if (apply) apply(std::move(edited));
}

}  // namespace lumavist::camerapane
