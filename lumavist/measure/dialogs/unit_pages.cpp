/*
 * Lets the user edit the length-unit table and choose the angle unit in a two-page sheet. UnitPage
 * takes a copy of the table from the shared state when it is built, and adding, deleting or
 * marking a unit as current changes that copy and then the list that shows it. A list row and the
 * unit's index in the copy are the same number, so the list has to be refilled after the table
 * grows or shrinks. AddUnitDialog only collects and checks a new unit; the page does the adding.
 * The shared state changes when RunUnitSheet calls Apply on the pages, which happens only after
 * OK.
 */
#include "measure/dialogs/unit_pages.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/propdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "measure/calibration_entry.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::measure {
namespace {

// Must match the order of the AppendColumn calls in the UnitPage constructor: the mark is written
// to this column, and clicks are tested against it.
constexpr int kCurrentColumn = 1;
const wxString kCurrentMark = wxString::FromUTF8("\xE2\x97\x89");  // a set radio button

}  // namespace

AddUnitDialog::AddUnitDialog(wxWindow* parent, const LengthUnitTable& table)
    : wxDialog(parent, wxID_ANY, ui::UiText("ids_addunit")), table_(table) {
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  name_ = new wxTextCtrl(this, kUnitName);
  name_->SetMaxLength(64);
  name_->SetMinSize(wxSize(FromDIP(200), -1));
  ratio_ = new wxTextCtrl(this, kUnitRatio, "1");
  symbol_ = new wxTextCtrl(this, kUnitSymbol);
  symbol_->SetMaxLength(16);
  grid->Add(new wxStaticText(this, wxID_ANY, "Name:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(name_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Units per metre:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(ratio_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Symbol:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(symbol_, 1, wxEXPAND);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxEXPAND | wxALL, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_ADDUNIT");
  // OK starts disabled and the first edit of a field lets OnFieldChanged decide. The ratio already
  // holds "1", so name and symbol are what the user has to fill in.
  FindWindow(wxID_OK)->Disable();
  for (wxTextCtrl* t : {name_, ratio_, symbol_}) t->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFieldChanged(); });
  // The event is not skipped, so wxDialog's own OK handling does not run and a refused entry keeps
  // the dialog open. EndModal is valid only in a modal loop; shown modeless, the dialog just
  // records the return code.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Validate(true)) {
      if (IsModal()) EndModal(wxID_OK);
      else SetReturnCode(wxID_OK);
      return;
    }
    // After a refusal the fields get their trimmed text back. ChangeValue sends no wxEVT_TEXT, so
    // this does not run OnFieldChanged.
    name_->ChangeValue(Name());
    symbol_->ChangeValue(Symbol());
  }, wxID_OK);
  CentreOnParent();
}

// Trims both ends and leaves inner spaces: " my  unit " becomes "my  unit".
wxString AddUnitDialog::Name() const { return wxString(name_->GetValue()).Trim(true).Trim(false); }
wxString AddUnitDialog::Symbol() const { return wxString(symbol_->GetValue()).Trim(true).Trim(false); }
// Text that does not read as a number gives 0.0, so a caller should rely on the value only after
// Validate has accepted the entry.
double AddUnitDialog::Ratio() const { return ReadDecimal(ratio_->GetValue().utf8_string()).value_or(0.0); }

// Runs on each keystroke, so it shows no message and passes no table; Validate repeats the check
// against the table when OK is pressed.
void AddUnitDialog::OnFieldChanged() {
  FindWindow(wxID_OK)->Enable(
      CheckNewUnit(name_->GetValue(), symbol_->GetValue(), ratio_->GetValue().utf8_string(), nullptr).refusal.empty());
}

bool AddUnitDialog::Validate(bool report) {
  const UnitEntryCheck c = CheckNewUnit(name_->GetValue(), symbol_->GetValue(), ratio_->GetValue().utf8_string(), &table_);
  if (c.refusal.empty()) return true;
  if (report) {
    // A fault in neither ratio nor symbol puts the focus on the name.
    wxTextCtrl* field = c.field == UnitEntryCheck::Field::Ratio ? ratio_ : c.field == UnitEntryCheck::Field::Symbol ? symbol_ : name_;
    field->SetFocus();
    // This refusal has its own text because the message needs the length limit put into it.
    const wxString text = c.refusal == "ids_nametolong" ? ui::NameTooLongText(kMaxUnitNameLength) : ui::UiText(c.refusal);
    ui::ShowMessageBox(this, text, wxOK | wxICON_INFORMATION);
  }
  return false;
}

UnitPage::UnitPage(wxWindow* parent, MeasureState& state)
    : wxPanel(parent, wxID_ANY), state_(state), copy_(state.units) {
  list_ = new wxListCtrl(this, kUnitList, wxDefaultPosition, wxSize(FromDIP(420), FromDIP(260)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  list_->AppendColumn(ui::UiText("ids_lunit0"), wxLIST_FORMAT_LEFT, FromDIP(120));
  list_->AppendColumn(ui::UiText("ids_current"), wxLIST_FORMAT_CENTRE, FromDIP(70));
  list_->AppendColumn(ui::UiText("ids_lunit2"), wxLIST_FORMAT_CENTRE, FromDIP(56));
  list_->AppendColumn(ui::UiText("ids_type"), wxLIST_FORMAT_CENTRE, FromDIP(70));
  list_->AppendColumn(ui::UiText("ids_lunit4"), wxLIST_FORMAT_CENTRE, FromDIP(80));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kUnitAdd, "&Add..."), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, kUnitDelete, "&Delete"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(list_, 1, wxEXPAND | wxALL, 8);
  top->Add(buttons, 0, wxLEFT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_UNIT");
  FindWindow(kUnitDelete)->Disable();
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateDelete(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateDelete(); });
  // Bound on the list itself, because mouse events do not travel up to the parent window as
  // command events do.
  list_->Bind(wxEVT_LEFT_DOWN, &UnitPage::OnListClick, this);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, kUnitAdd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); }, kUnitDelete);
  // Comes last: it needs the columns and, through UpdateDelete, the Delete button.
  FillList();
}

// Rebuilds the rows from the copy in table order, which keeps row i equal to unit i. The selection
// is lost with the old rows, hence the UpdateDelete at the end.
void UnitPage::FillList() {
  list_->DeleteAllItems();
  const std::int32_t n = UnitCount(copy_);
  for (std::int32_t i = 0; i < n; ++i) {
    const LengthUnit& u = copy_.units[static_cast<std::size_t>(i)];
    const long row = list_->InsertItem(i, u.name);
    list_->SetItem(row, kCurrentColumn, i == copy_.current ? kCurrentMark : wxString());
    list_->SetItem(row, 2, u.abbreviation);
    list_->SetItem(row, 3, ui::UiText(u.kind == 1 ? "ids_sysunit" : "ids_userunit"));
    // %g keeps six significant digits, so 39.3700787 shows as 39.3701; the table keeps the full
    // value.
    list_->SetItem(row, 4, u.ratio > 0 ? wxString::Format("%g", u.ratio) : ui::UiText("ids_na"));
  }
  UpdateDelete();
}

// Gives -1 when no row is selected; the list is single-selection, so the first hit is the only
// one.
long UnitPage::Selected() const { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

// A row outside the list, such as -1, just clears the selection.
void UnitPage::SelectRow(long row) {
  if (const long old = Selected(); old >= 0) list_->SetItemState(old, 0, wxLIST_STATE_SELECTED);
  if (row >= 0 && row < list_->GetItemCount()) list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  UpdateDelete();
}

void UnitPage::UpdateDelete() {
  const long sel = Selected();
  // Only units of kind 0 can be deleted. The test for sel >= 0 must come first, as it guards the
  // index.
  FindWindow(kUnitDelete)->Enable(sel >= 0 && copy_.units[static_cast<std::size_t>(sel)].kind == 0);
}

void UnitPage::OnListClick(wxMouseEvent& event) {
  // Skipping lets the list still handle the click, so the row is selected as usual.
  event.Skip();
  int flags = 0;
  long column = -1;
  const long row = list_->HitTest(event.GetPosition(), flags, &column);
  if (row >= 0 && column == kCurrentColumn) MakeCurrent(row);
}

// Patches the two affected cells instead of refilling the list, so the selection survives.
// Choosing the unit that is already current returns early and does not mark the page as modified.
void UnitPage::MakeCurrent(long row) {
  if (row < 0 || row >= UnitCount(copy_) || row == copy_.current) return;
  const long old = copy_.current;
  copy_.current = static_cast<std::int32_t>(row);
  if (old >= 0 && old < list_->GetItemCount()) list_->SetItem(old, kCurrentColumn, wxString());
  list_->SetItem(row, kCurrentColumn, kCurrentMark);
  modified_ = true;
}

// When the table takes no more units, the copy, the list and modified_ stay as they were.
void UnitPage::AddUnit(const wxString& name, const wxString& symbol, double ratio) {
  if (!AddUserUnit(copy_, name, symbol, ratio)) {
    ui::ShowMessageBox(this, ui::UiText("ids_toomanyunit"), wxOK | wxICON_INFORMATION);
    return;
  }
  modified_ = true;
  FillList();
}

void UnitPage::OnAdd() {
  // The dialog keeps a reference to the copy, so the unit is added only after the modal loop has
  // ended.
  AddUnitDialog dialog(this, copy_);
  if (dialog.ShowModal() == wxID_OK) AddUnit(dialog.Name(), dialog.Symbol(), dialog.Ratio());
}

void UnitPage::DeleteSelected() {
  const long sel = Selected();
  if (sel < 0 || !DeleteUserUnit(copy_, static_cast<std::int32_t>(sel))) return;
  FindWindow(kUnitDelete)->Disable();
  modified_ = true;
  // Until this refill the rows no longer match the table's indices.
  FillList();
}

// The copy is handed over whether or not modified_ is set; ApplyUnitTable works out if anything
// changed.
bool UnitPage::Apply() { return ApplyUnitTable(state_, copy_); }

AngleUnitPage::AngleUnitPage(wxWindow* parent, MeasureState& state) : wxPanel(parent, wxID_ANY), state_(state) {
  combo_ = new wxChoice(this, kAngleCombo);
  // The position in the choice is the angle unit's number, which SetSelection and Apply rely on.
  // Text ids are built from it: i = 2 reads "ids_angle2" and "ids_anglesym2".
  for (int i = 0; i < kAngleUnitCount; ++i) {
    const wxString name = ui::UiText(wxString::Format("ids_angle%d", i).utf8_string());
    const wxString symbol = ui::UiText(wxString::Format("ids_anglesym%d", i).utf8_string());
    combo_->Append(name == symbol ? name : wxString::Format("%s (%s)", name, symbol));
  }
  combo_->SetSelection(state_.angleUnit);
  showAll_ = new wxCheckBox(this, kAngleShowAll, "Show all the angle units in the measurement sidebar.");
  showAll_->SetValue(state_.styles.showAllAngle);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(combo_, 0, wxEXPAND | wxALL, 8);
  top->Add(showAll_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_AUNIT");
}

bool AngleUnitPage::Apply() {
  // Both calls are separate statements because a direct || would skip the second once the first
  // returned true.
  const bool unit = ApplyAngleUnit(state_, combo_->GetSelection());
  const bool showAll = ApplyShowAllAngle(state_, showAll_->GetValue());
  return unit || showAll;
}

bool RunUnitSheet(wxWindow* parent, MeasureState& state, int page) {
  wxPropertySheetDialog sheet(parent, wxID_ANY, "Options");
  auto* lengthPage = new UnitPage(sheet.GetBookCtrl(), state);
  auto* anglePage = new AngleUnitPage(sheet.GetBookCtrl(), state);
  sheet.GetBookCtrl()->AddPage(lengthPage, ui::UiText("ids_lengthunit"));
  sheet.GetBookCtrl()->AddPage(anglePage, ui::UiText("ids_angleunit"));
  sheet.CreateButtons(wxOK | wxCANCEL);
  sheet.LayoutDialog();
  // A page number other than 1 opens the length page; the positions follow the AddPage order
  // above.
  sheet.GetBookCtrl()->SetSelection(page == 1 ? 1 : 0);
  if (sheet.ShowModal() != wxID_OK) return false;
  // The pages belong to the sheet and go with it, so they are applied before it leaves scope. The
  // result tells that OK was pressed, not that a value changed.
  lengthPage->Apply();
  anglePage->Apply();
  return true;
}

}  // namespace lumavist::measure
