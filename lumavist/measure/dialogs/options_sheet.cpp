/*
 * Builds the measurement options dialog as a listbook of five pages and carries the user's choices
 * into the shared MeasureState. Pages take their starting values from that state when constructed,
 * and the sheet records which ones have been opened; on OK, ApplyShownPages checks the general
 * page first and then applies the opened pages in order. The list page keeps column order and
 * ticks in a private layout copy until it is applied. Custom definitions and imported bundles skip
 * that delay: they change the state as soon as their own dialog is accepted, and an event then
 * tells every window of the sheet.
 */
#include "measure/dialogs/options_sheet.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <memory>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dcscreen.h>
#include <wx/filedlg.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "lorvan/lorvan.h"
#include "measure/definition_files.h"
#include "measure/dialogs/definition_dialogs.h"
#include "measure/measure_table_bundle.h"
#include "platform/atomic_file.h"
#include "platform/utf16.h"
#include "measure/dialogs/appearance_page.h"
#include "measure/dialogs/unit_pages.h"
#include "settings/mul_div.h"
#include "ui/color_picker.h"
#include "ui/colorref.h"
#include "ui/message_box.h"
#include "ui/num_edit_model.h"
#include "ui/ui_text.h"

namespace lumavist::measure {

namespace {

// Packs red into the low byte, then green, then blue, so red 255, green 128, blue 0 becomes
// 0x0080FF. Alpha is dropped.
std::uint32_t FromColour(const wxColour& c) {
  return static_cast<std::uint32_t>(c.Red()) | static_cast<std::uint32_t>(c.Green()) << 8 |
         static_cast<std::uint32_t>(c.Blue()) << 16;
}

wxStaticText* Label(wxWindow* parent, const char* text) { return new wxStaticText(parent, wxID_ANY, text); }

// An edit with an up-down beside it, kept in step both ways.
wxSizer* EditWithSpin(wxWindow* parent, wxTextCtrl*& edit, int editId, int spinId, int lo, int hi, unsigned value,
                      unsigned long maxChars) {
  edit = new wxTextCtrl(parent, editId, wxString::Format("%u", value));
  edit->SetMaxLength(maxChars);
  auto* spin = new wxSpinButton(parent, spinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
  spin->SetRange(lo, hi);
  // Only the arrows are clamped. With a range of 1 to 10 and a value of 12, the edit shows 12
  // while the arrows start from 10.
  spin->SetValue(std::clamp(static_cast<int>(value), lo, hi));
  // The handler outlives this call, so it holds its own copy of the control's pointer instead of
  // depending on the caller's variable.
  wxTextCtrl* e = edit;
  // ChangeValue sends no text event, so a click on the arrows is not mistaken for typing.
  spin->Bind(wxEVT_SPIN, [e](wxSpinEvent& ev) { e->ChangeValue(wxString::Format("%d", ev.GetPosition())); });
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(spin, 0, wxEXPAND);
  return row;
}

// The leading field check of an edit: shows the range box and answers false when out of range.
bool CheckField(wxWindow* parent, wxTextCtrl* edit, std::uint32_t lo, std::uint32_t hi, std::uint32_t& out) {
  // The text is checked as typed, whatever the arrows allow, because the user can enter a number
  // they would never reach.
  const ui::FieldCheck c = ui::CheckUnsignedField(edit->GetValue().utf8_string(), lo, hi, ui::RangeMessage::MinMax);
  if (!c.ok) {
    ui::ShowMessageBox(parent, c.message, wxOK | wxICON_EXCLAMATION);
    // The faulty field gets the focus with its whole text selected, so the next keystroke replaces
    // it.
    edit->SetFocus();
    edit->SelectAll();
    return false;
  }
  // Written only on success; after a refusal the caller's previous value is still in place.
  out = c.value;
  return true;
}

}  // namespace

// Collects the page's values from three places: the state itself, its styles and its session.
// ApplyGeneralSettings writes the same fields back, so a setting added here needs its counterpart
// there.
GeneralSettings CurrentGeneralSettings(const MeasureState& state) {
  GeneralSettings g;
  g.decimals = state.lengthDecimals;
  g.labelFontSize = static_cast<std::uint32_t>(state.styles.labelFontSize);
  // The spacing lives in the poly style group, which is also the only group ApplyGeneralSettings
  // updates with it.
  g.spacing = static_cast<std::uint32_t>(state.styles.groups[kStylePoly].randomConnection);
  g.units = state.styles.drawSizeUnit;
  g.space = state.styles.drawSizeSpace;
  g.autoName = state.styles.autoName;
  g.hideMoving = state.styles.hideMoving;
  g.labelColour = state.session.labelColor;
  return g;
}

void ApplyGeneralSettings(MeasureState& state, GeneralSettings& page) {
  MeasureSession& session = state.session;
  if (page.decimals != state.lengthDecimals) {
    state.lengthDecimals = std::clamp(page.decimals, 0, 6);
    // While the session is loading, or in the astronomy edition, the new count is stored but the
    // list, the property grid and the hook are not told.
    if (!session.Loading() && !session.astronomyEdition) {
      if (session.measureList) session.measureList->RedrawAllRows();
      if (session.propertyGrid && session.propertyGrid->IsVisible()) session.propertyGrid->UpdateMeasurements();
      if (session.hook) session.hook(kEventDecimals, nullptr, {});
    }
  }
  // Clamping comes before the comparison, so a request beyond the limit that ends up at the
  // current size does not rebuild the fonts.
  page.labelFontSize = std::clamp<std::uint32_t>(page.labelFontSize, kMinLabelFontSize, kMaxLabelFontSize);
  if (static_cast<std::int32_t>(page.labelFontSize) != state.styles.labelFontSize) {
    state.styles.labelFontSize = static_cast<std::int32_t>(page.labelFontSize);
    RebuildLabelFonts(state);
  }
  page.spacing = std::clamp<std::uint32_t>(page.spacing, kMinRandomConnection, kMaxRandomConnection);
  state.styles.groups[kStylePoly].randomConnection = static_cast<std::int32_t>(page.spacing);
  if (page.labelColour != session.labelColor) session.labelColor = page.labelColour;
  state.styles.autoName = page.autoName;
  state.styles.drawSizeUnit = page.units;
  state.styles.drawSizeSpace = page.space;
  state.styles.hideMoving = page.hideMoving;
  // This is the only general setting written to the key in this function, as 1 or 0; without a key
  // it changes in memory only.
  if (state.settingsKey) state.settingsKey->Write("HideMoving", platform::RegValue::Dword(page.hideMoving ? 1 : 0));
  // Runs after the style fields above have been assigned, so the session is synchronised from the
  // new values and the repaint follows with both in agreement.
  SyncSessionSettings(state);
  InvalidateAllMeasurementViews(state);
}

// Takes the widest caption, at least 64 and at most 256 scaled by the dpi, then adds a margin of 8
// scaled and 20 unscaled. At 96 dpi, captions of 80 and 120 give 120 + 8 + 20 = 148, one of 300 is
// cut to 256 and gives 284, and an empty list gives 92.
int NavigationWidth(const std::vector<int>& captionWidths, int dpiY) {
  int width = 64;
  for (int w : captionWidths) width = std::max(width, w);
  width = std::min(width, settings::MulDiv(256, dpiY, 96));
  return width + settings::MulDiv(8, dpiY, 96) + 20;
}

// Compares character counts, not pixels, and both comparisons must be strict. With unit captions
// of 11 and 10 characters, a cobject of 12 is replaced by object, while one of 11 is kept.
wxString ObjectPageCaption(const wxString& cobject, const wxString& object, const wxString& lengthUnit,
                           const wxString& angleUnit) {
  return cobject.length() > lengthUnit.length() && cobject.length() > angleUnit.length() ? object : cobject;
}

GeneralPage::GeneralPage(wxWindow* parent, MeasureState& state)
    : wxPanel(parent, wxID_ANY), state_(state), values_(CurrentGeneralSettings(state)) {
  decimals_ = new wxChoice(this, kGeneralDecimals);
  // Entries run from 0 to 6 in order, so the selected index is itself the number of decimals and
  // needs no lookup when it is read back.
  for (int d = 0; d <= 6; ++d) decimals_->Append(ui::UiText(wxString::Format("ids_decimal%d", d).utf8_string()));
  decimals_->SetSelection(std::clamp(values_.decimals, 0, 6));
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->Add(Label(this, "The calculation results keep:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(decimals_);
  grid->Add(Label(this, "Label font size:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(EditWithSpin(this, fontSize_, kGeneralFontSize, kGeneralFontSpin, kMinLabelFontSize, kMaxLabelFontSize,
                         values_.labelFontSize, 3));
  grid->Add(Label(this, "Label color:"), 0, wxALIGN_CENTER_VERTICAL);
  colour_ = new ui::CColorButton(this, kGeneralColour, ui::ToWxColour(kDefaultLabelColor));
  // The button starts out automatic with the default colour. SetColor is called only for a
  // different colour, so a stored default still appears as automatic.
  if (values_.labelColour != kDefaultLabelColor) colour_->SetColor(ui::ToWxColour(values_.labelColour));
  grid->Add(colour_);
  grid->Add(Label(this, "Random connection minimum length:"), 0, wxALIGN_CENTER_VERTICAL);
  auto* spacingRow = new wxBoxSizer(wxHORIZONTAL);
  spacingRow->Add(EditWithSpin(this, spacing_, kGeneralSpacing, kGeneralSpacingSpin, kMinRandomConnection,
                               kMaxRandomConnection, values_.spacing, 2));
  spacingRow->Add(new wxStaticText(this, kGeneralHint,
                                   wxString::Format("(%s: %u %s)", ui::UiText("ids_default"), 4u, ui::UiText("ids_px"))),
                  0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
  grid->Add(spacingRow);
  hideMoving_ = new wxCheckBox(this, kGeneralHideMoving, "Hide the label when moving the measurement object");
  units_ = new wxCheckBox(this, kGeneralUnits, "Dimensions with unit");
  space_ = new wxCheckBox(this, kGeneralSpace,
                          "Insert a space between numerical value and unit symbol (\"12.34 mm\" or \"12.34mm\")");
  autoName_ = new wxCheckBox(this, kGeneralAutoName, "Name the measurement object automatically");
  hideMoving_->SetValue(values_.hideMoving);
  units_->SetValue(values_.units);
  space_->SetValue(values_.space);
  autoName_->SetValue(values_.autoName);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxALL, 8);
  for (wxCheckBox* c : {hideMoving_, units_, space_, autoName_}) top->Add(c, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_GENERAL");
}

// Copies the controls into values_ without touching the shared state, which lets the sheet
// validate this page before anything is applied. It stops at the first bad field, so the user sees
// one message at a time; fields read before that point have already been updated in values_.
bool GeneralPage::SaveAndCheck() {
  values_.decimals = decimals_->GetSelection();
  if (!CheckField(this, fontSize_, kMinLabelFontSize, kMaxLabelFontSize, values_.labelFontSize)) return false;
  if (!CheckField(this, spacing_, kMinRandomConnection, kMaxRandomConnection, values_.spacing)) return false;
  values_.units = units_->GetValue();
  values_.space = space_->GetValue();
  values_.autoName = autoName_->GetValue();
  values_.hideMoving = hideMoving_->GetValue();
  // An automatic choice is stored as the actual colour it stands for, so the saved value carries
  // no separate automatic flag.
  values_.labelColour = colour_->IsAutomatic() ? FromColour(colour_->GetAutomaticColor()) : FromColour(colour_->GetColor());
  return true;
}

bool GeneralPage::Apply() {
  if (!SaveAndCheck()) return false;
  ApplyGeneralSettings(state_, values_);
  // ApplyGeneralSettings may have clamped these two numbers, so the edits are rewritten from
  // values_ to show what was really stored.
  fontSize_->ChangeValue(wxString::Format("%u", values_.labelFontSize));
  spacing_->ChangeValue(wxString::Format("%u", values_.spacing));
  return true;
}

MeasureListPage::MeasureListPage(wxWindow* parent, MeasureState& state)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "IDD_MEASURELIST"),
      state_(state),
      copy_(state.styles.columns) {
  // Statistic switches in the order of their stored values.
  static const struct {
    // The position in this table is the link between a checkbox, its entry in styles.statistics
    // and its name in kStatisticValueNames. Reordering the rows here alone would make each switch
    // control another statistic.
    int id;
    const char* text;
  } kStatistics[6] = {{kListCount, "Count"},     {kListMean, "Mean"},       {kListPopulation, "Standard Deviation"},
                      {kListMax, "Maximum"},     {kListMin, "Minimum"},     {kListSample, "Sample Standard Deviation"}};
  // The controls of the two framed groups are the page's own children, not the frames': the
  // toolkit places a frame's inner window below its caption only when it first lays the
  // frame out, after the page is shown, and everything inside would then move down by the
  // caption's height under a pointer already aimed at it. On the page they stand where the
  // sizer put them before the page shows.
  auto* statsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Statistics (Add the following rows to the measurement sheet)");
  auto* stats = new wxGridSizer(2, wxSize(12, 4));
  for (std::size_t i = 0; i < 6; ++i) {
    // Count, Mean and Minimum have the same numeric ids as the space, units and hide-moving
    // checkboxes of GeneralPage. A search by id therefore has to start from the page, not from the
    // whole sheet.
    statistics_[i] = new wxCheckBox(this, kStatistics[i].id, kStatistics[i].text);
    statistics_[i]->SetValue(state.styles.statistics[i]);
    stats->Add(statistics_[i]);
  }
  statsBox->Add(stats, 0, wxALL, 6);

  auto* columnsBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Define the columns of the measurement sheet");
  columns_ = new wxCheckListBox(this, kListColumns, wxDefaultPosition, wxSize(FromDIP(220), FromDIP(220)));
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  const auto button = [&](int id, const char* text) {
    auto* b = new wxButton(this, id, text);
    buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
    return b;
  };
  // Only these two buttons are kept in members, because UpdateButtons enables and disables them as
  // the selection moves.
  up_ = button(kListUp, "Up");
  down_ = button(kListDown, "Down");
  button(kListDefault, "Default");
  buttons->AddSpacer(8);
  for (const auto& [id, text] : {std::pair{kListExport, "Export..."}, std::pair{kListImport, "Import..."},
                                 std::pair{kListCustomObject, "Custom Object..."},
                                 std::pair{kListCustomColumn, "Custom Column..."},
                                 std::pair{kListCustomRow, "Custom Row..."},
                                 std::pair{kListCustomCalculation, "Custom Caculation..."}})
    button(id, text);
  columnsBox->Add(columns_, 1, wxEXPAND | wxALL, 6);
  columnsBox->Add(buttons, 0, wxALL, 6);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(statsBox, 0, wxEXPAND | wxALL, 8);
  top->Add(columnsBox, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_MEASURELIST");

  // Must come after the list and the Up and Down buttons exist, since filling ends in
  // UpdateButtons, which uses all three.
  FillColumnList(nullptr, true);
  columns_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveUp(); }, kListUp);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveDown(); }, kListDown);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Defaults(); }, kListDefault);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCustomObject(); }, kListCustomObject);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCustomColumn(); }, kListCustomColumn);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCustomRow(); }, kListCustomRow);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCustomCalculation(); }, kListCustomCalculation);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxFileDialog save(this, wxString(), wxString(), wxString("measure.jmt"),
                      wxString::Format("%s|%s|*.*", "Measure Table File|*.jmt", ui::UiText("ids_allfiles")),
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // The file dialog has already asked about overwriting, so ExportBundle replaces an existing
    // file without a further question.
    if (save.ShowModal() == wxID_OK) ExportBundle(save.GetPath());
  }, kListExport);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxFileDialog open(this, wxString(), wxString(), wxString(),
                      wxString::Format("%s|%s|*.*", "Measure Table Files|*.jmt", ui::UiText("ids_allfiles")),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (open.ShowModal() == wxID_OK) ImportBundle(open.GetPath());
  }, kListImport);
}

namespace {

// Gives the interface text as UTF-8 in a std::string, the form in which the definition functions
// take their text callback.
std::string Text(std::string_view key) { return ui::UiText(key).utf8_string(); }

KindNames DialogKindNames() {
  return KindNames([](std::string_view key) { return platform::Utf8ToUtf16(ui::UiText(key).utf8_string()); });
}

// Each window under `root` (itself included) handles `event` once; a handler may replace
// the windows below its own.
void SendToDescendants(wxWindow* root, wxEvent& event) {
  if (!root) return;
  // Each window gets a fresh clone, so whatever one handler does to the event, such as skipping
  // it, does not carry over to the next window.
  const std::unique_ptr<wxEvent> copy(event.Clone());
  root->GetEventHandler()->ProcessEvent(*copy);
  // The children are collected after the window's own handler has run, so newly created ones are
  // reached. Weak references turn null when a later handler destroys a sibling, and the loop
  // passes over those.
  std::vector<wxWeakRef<wxWindow>> children;
  for (wxWindow* child : root->GetChildren()) children.emplace_back(child);
  for (wxWindow* child : children)
    if (child) SendToDescendants(child, event);
}

// Runs the name list over `records`; after OK the edited list: kept records (GUIDs kept)
// with their names, added ones from `make`.
template <class T, class Make>
std::optional<std::vector<T>> EditNames(wxWindow* parent, const wxString& title, const std::vector<T>& records,
                                        std::string T::*name, Make make) {
  std::vector<std::string> names;
  for (const T& r : records) names.push_back(r.*name);
  NameListDialog dialog(parent, title, names);
  // Cancel gives nullopt, which differs from an empty vector: the latter means OK was pressed with
  // every name removed.
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  std::vector<T> working;
  for (std::size_t i = 0; i < dialog.Names().size(); ++i) {
    // Origins runs parallel to Names and holds the index of the source record, or a negative
    // number for an added name. If B is deleted from A, B, C and D is added, the origins are 0, 2
    // and a negative one: A and C are copied with their GUIDs, D comes from make, and B is
    // dropped.
    const int origin = dialog.Origins()[i];
    T r = origin >= 0 ? records[static_cast<std::size_t>(origin)] : make();
    r.*name = dialog.Names()[i];
    working.push_back(std::move(r));
  }
  return working;
}

}  // namespace

// Relies on list row i showing layout slot i, which FillColumnList guarantees. Call it before
// anything that reads copy_.visible or refills the list from the copy, otherwise ticks made since
// the last fill are lost.
void MeasureListPage::ChecksIntoCopy() {
  for (unsigned i = 0; i < columns_->GetCount() && i < kColumnSlots; ++i) copy_.visible[i] = columns_->IsChecked(i) ? 1 : 0;
}

// Common last step of every definition edit: save the files, synchronise the session, rebuild the
// measurement list, then notify the sheet's windows. An empty list means nothing changed, and all
// of it is skipped.
void MeasureListPage::DefinitionsChanged(const std::vector<DefinitionFile>& files) {
  if (files.empty()) return;
  if (state_.saveDefinitionFile)
    for (DefinitionFile f : files) state_.saveDefinitionFile(f);
  SyncSessionDefinitions(state_, [](std::string_view key) { return ui::UiText(key); });
  if (state_.session.measureList) state_.session.measureList->Rebuild();
  // The other pages show the definitions too (the appearance grid has a section per type).
  wxCommandEvent changed(EVT_MEASURE_DEFINITIONS_CHANGED);
  // SendToDescendants already visits every window. If the event also travelled upwards, a parent
  // would receive it again for each of its descendants.
  changed.StopPropagation();
  SendToDescendants(wxGetTopLevelParent(this), changed);
}

void MeasureListPage::OnCustomObject() {
  KindNames names = DialogKindNames();
  ObjectTypesDialog dialog(this, state_.definitions, names);
  if (dialog.ShowModal() != wxID_OK) return;
  // This has to be a copy taken before ApplyObjectTypes changes the definitions, because
  // UpdateGroupTypes needs both the old and the new types.
  const auto before = state_.definitions.objectTypes;
  const std::vector<DefinitionFile> files = ApplyObjectTypes(state_.definitions, dialog.Working());
  if (files.empty()) return;
  UpdateGroupTypes(state_.session, before, state_.definitions);
  DefinitionsChanged(files);
  InvalidateAllMeasurementViews(state_);
}

void MeasureListPage::OnCustomColumn() {
  const std::vector<UserColumn> columns = state_.definitions.columns.value_or(std::vector<UserColumn>{});
  auto working = EditNames(this, "Column", columns, &UserColumn::displayName,
                           [] { return UserColumn{NewDefinitionGuid(), {}, false}; });
  if (!working) return;
  // The refill at the end takes its ticks from the copy, so the ones the user has set but not yet
  // applied are saved into it first.
  ChecksIntoCopy();
  // Both the layout in use and the page's copy receive the column change. Updating only the first
  // would let a later Apply overwrite it with a copy that does not know the new columns.
  ColumnLayout* layouts[] = {&state_.styles.columns, &copy_};
  const std::vector<DefinitionFile> files =
      ApplyColumnTypes(state_.definitions, std::move(*working), layouts, FromDIP(96));
  if (files.empty()) return;
  DefinitionsChanged(files);
  FillColumnList(nullptr, true);
}

void MeasureListPage::OnCustomRow() {
  auto working = EditNames(this, "Row", UserRowTypes(state_.definitions), &StatisticRow::name,
                           [] { return StatisticRow{NewDefinitionGuid(), {}}; });
  if (!working) return;
  // The statistic switches passed here are the stored ones; checkboxes changed on this page but
  // not yet applied have no influence on the result.
  DefinitionsChanged(ApplyRowTypes(state_.definitions, std::move(*working), state_.styles.statistics, Text));
}

// The column list is neither saved nor refilled here, unlike after a column edit, as this dialog
// hands back calculations only.
void MeasureListPage::OnCustomCalculation() {
  KindNames names = DialogKindNames();
  LuaManagerDialog dialog(this, state_, names);
  if (dialog.ShowModal() != wxID_OK) return;
  const std::vector<DefinitionFile> files = ApplyLuaMeasures(state_.definitions, dialog.Working());
  if (files.empty()) return;
  DefinitionsChanged(files);
  InvalidateAllMeasurementViews(state_);
}

bool MeasureListPage::ExportBundle(const wxString& path) {
  // The export describes the page as it looks now, including order and ticks that have not been
  // applied yet.
  ChecksIntoCopy();
  const std::string bytes = ExportMeasureTable(state_.definitions, copy_);
  const int error = platform::ReplaceFileAtomically(
      path.utf8_string(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (error == 0) return true;
  // The returned error is an errno value, so strerror can give the user the system's reason next
  // to the path.
  ui::ShowMessageBox(this,
                     wxString::Format("The measure table could not be written to %s: %s. Choose another folder.", path,
                                      wxString::FromUTF8(std::strerror(error))),
                     wxOK | wxICON_ERROR);
  return false;
}

// Nothing in the state is touched until the file has been read, parsed and, where it would replace
// definitions, confirmed; each early return leaves everything as it was. After that the import is
// final and does not wait for the sheet's OK.
bool MeasureListPage::ImportBundle(const wxString& path) {
  std::string bytes;
  // EFBIG is not reported as a failure to open; the decision is left to ReadMeasureTable and what
  // it makes of the bytes.
  if (const int error = ReadMeasureTableFile(std::string(path.fn_str()), bytes); error != 0 && error != EFBIG) {
    ui::ShowMessageBox(this, ui::CannotOpenFileText(error), wxOK | wxICON_ERROR);
    return false;
  }
  std::optional<MeasureTableBundle> table = ReadMeasureTable(bytes);
  if (!table) {
    ui::ShowMessageBox(this, ui::UiText("ids_errfileformat") + "\n" + ui::UiText("ids_jmtunchanged"),
                       wxOK | wxICON_EXCLAMATION);
    return false;
  }
  const std::vector<std::string> replaced = DefinitionsReplacedBy(state_.definitions, *table);
  if (!replaced.empty()) {
    wxString text = ui::UiText("ids_jmtreplace");
    // At most 20 names are listed, and the number on the closing line is the total, not the
    // remainder: 23 replaced definitions show 20 names and then (23).
    for (std::size_t i = 0; i < replaced.size() && i < 20; ++i) text += "\n  " + wxString::FromUTF8(replaced[i]);
    if (replaced.size() > 20) text += wxString::Format("\n  ... (%zu)", replaced.size());
    if (ui::ShowMessageBox(this, text, wxYES_NO | wxICON_QUESTION) != wxYES) return false;
  }
  const auto before = state_.definitions.objectTypes;
  ApplyMeasureTable(state_.definitions, state_.styles.columns, std::move(*table), FromDIP(96), Text);
  // The page's copy is replaced by the imported layout, so column changes that were not yet
  // applied are discarded. Keeping the old copy would let Apply undo the import.
  copy_ = state_.styles.columns;
  UpdateGroupTypes(state_.session, before, state_.definitions);
  // All six files are named whatever the bundle contained, so each is saved even if its content
  // stayed the same.
  DefinitionsChanged({DefinitionFile::RowTypes, DefinitionFile::ObjectTypes, DefinitionFile::ColumnTypes,
                      DefinitionFile::LuaMeasures, DefinitionFile::ColumnPresets, DefinitionFile::LabelDefaults});
  FillColumnList(nullptr, true);
  InvalidateAllMeasurementViews(state_);
  return true;
}

void MeasureListPage::FillColumnList(const ColumnId* select, bool keepChecks) {
  if (!keepChecks) {
    // Clear would lose the ticks, so they are saved first. With keepChecks the copy is already up
    // to date and the ticks in the list are the stale side.
    for (unsigned i = 0; i < columns_->GetCount() && i < kColumnSlots; ++i) copy_.visible[i] = columns_->IsChecked(i) ? 1 : 0;
  }
  columns_->Clear();
  for (std::size_t k = 0; k < kColumnSlots; ++k) {
    const ColumnId& id = copy_.id[k];
    // A built-in id of 0 is a real column only in slot 0; in a later slot it marks the end of the
    // used ones. Stopping there instead of skipping keeps row numbers equal to slot numbers, which
    // Swap and the tick loops depend on.
    if (k > 0 && !id.IsUser() && id.builtin == 0) break;
    const std::string& title = copy_.title[k];
    const unsigned at = columns_->Append(title.empty() ? ui::UiText(BuiltinColumnTitleKey(id.builtin))
                                                       : wxString::FromUTF8(title));
    columns_->Check(at, copy_.visible[k] != 0);
    // Clear has dropped the selection, so the wanted column is found again by its id, and the
    // first match wins.
    if (select && id == *select && columns_->GetSelection() == wxNOT_FOUND) columns_->SetSelection(static_cast<int>(at));
  }
  // Selecting a row from code sends no list event, so the buttons have to be refreshed explicitly.
  UpdateButtons();
}

void MeasureListPage::UpdateButtons() {
  // Without a selection this is -1 and both buttons go grey. With five rows, row 2 can only go
  // down, since moving up would displace row 1, and row 4 can only go up.
  const int p = columns_->GetSelection();
  up_->Enable(p >= 3);
  down_->Enable(p >= 2 && static_cast<unsigned>(p) + 1 < columns_->GetCount());
}

void MeasureListPage::Swap(int a, int b) {
  const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
  // The checks of the two rows travel with their columns.
  copy_.visible[ua] = columns_->IsChecked(static_cast<unsigned>(b)) ? 1 : 0;
  copy_.visible[ub] = columns_->IsChecked(static_cast<unsigned>(a)) ? 1 : 0;
  // The ticks are exchanged in the list as well as in the copy. FillColumnList then reads them
  // back from the list, and unchanged ones there would undo the exchange made in the copy.
  const bool checkA = columns_->IsChecked(static_cast<unsigned>(a));
  columns_->Check(static_cast<unsigned>(a), columns_->IsChecked(static_cast<unsigned>(b)));
  columns_->Check(static_cast<unsigned>(b), checkA);
  std::swap(copy_.title[ua], copy_.title[ub]);
  std::swap(copy_.width[ua], copy_.width[ub]);
  std::swap(copy_.id[ua], copy_.id[ub]);
}

void MeasureListPage::MoveUp() {
  const int p = columns_->GetSelection();
  // Repeats the condition of the Up button, so a call that does not come from the button cannot
  // disturb the first two rows or index below zero.
  if (p < 3) return;
  Swap(p - 1, p);
  const ColumnId moved = copy_.id[static_cast<std::size_t>(p - 1)];
  // Passing the moved column's id keeps it selected after the refill, so repeated presses carry
  // the same column further.
  FillColumnList(&moved, false);
}

void MeasureListPage::MoveDown() {
  const int p = columns_->GetSelection();
  if (p < 2 || static_cast<unsigned>(p) + 1 >= columns_->GetCount()) return;
  Swap(p, p + 1);
  const ColumnId moved = copy_.id[static_cast<std::size_t>(p + 1)];
  FillColumnList(&moved, false);
}

void MeasureListPage::Defaults() {
  // Every slot is emptied first, so slots beyond the last column end up with the default id at
  // which FillColumnList stops. Widths belong to the slot and are not reset.
  for (std::size_t k = 0; k < kColumnSlots; ++k) {
    copy_.id[k] = ColumnId{};
    copy_.title[k].clear();
    copy_.visible[k] = 0;
  }
  for (std::int32_t c = 0; c < kBuiltinColumnCount; ++c) {
    const auto k = static_cast<std::size_t>(c);
    copy_.id[k].builtin = c;
    copy_.title[k] = ui::UiText(BuiltinColumnTitleKey(c)).utf8_string();
    copy_.visible[k] = c < kVisibleBuiltinColumns ? 1 : 0;
  }
  std::size_t k = kBuiltinColumnCount;
  if (state_.definitions.columns) {
    for (UserColumn& u : *state_.definitions.columns) {
      // User columns follow the built-in ones in definition order; those that no longer fit into
      // the slots are left out.
      if (k >= kColumnSlots) break;
      copy_.id[k].user = u.identity;
      copy_.title[k] = u.displayName;
      copy_.visible[k] = 1;
      u.shown = true;  // stays even when the sheet is cancelled
      ++k;
    }
  }
  // The list still shows the old ticks at this point, so they must not be read back over the
  // defaults just set.
  FillColumnList(nullptr, true);
}

bool MeasureListPage::Apply() {
  bool statsChanged = false;
  std::vector<std::pair<std::string, platform::RegValue>> values;
  for (std::size_t i = 0; i < 6; ++i) {
    const bool on = statistics_[i]->GetValue();
    // Only switches that differ from the stored state are updated and queued for writing, so an
    // unchanged page writes nothing to the key.
    if (on == state_.styles.statistics[i]) continue;
    state_.styles.statistics[i] = on;
    statsChanged = true;
    values.emplace_back(std::string(kStatisticValueNames[i]), platform::RegValue::Dword(on ? 1 : 0));
  }
  // The statistic switches are stored at once.
  if (statsChanged && state_.settingsKey) state_.settingsKey->WriteAll(values);
  if (statsChanged)
    RefreshBuiltinRowTypes(state_.definitions, state_.styles.statistics,
                           [](std::string_view key) { return ui::UiText(key).utf8_string(); });
  // Ticking a box changes only the list control, so without this step the comparison below would
  // miss a change of visibility.
  for (unsigned i = 0; i < columns_->GetCount() && i < kColumnSlots; ++i) copy_.visible[i] = columns_->IsChecked(i) ? 1 : 0;
  const bool columnsChanged = !(copy_ == state_.styles.columns);
  if (columnsChanged) {
    state_.styles.columns = copy_;
    UpdateColumnTitles(state_.styles.columns, state_.definitions.columns,
                       [](std::string_view key) { return ui::UiText(key).utf8_string(); });
  }
  // One rebuild once both are stored: the list takes its columns from the layout as it rebuilds.
  if ((statsChanged || columnsChanged) && state_.session.measureList) state_.session.measureList->Rebuild();
  return true;
}

MeasureOptionsSheet::MeasureOptionsSheet(wxWindow* parent, MeasureState& state, int startPage) : state_(state) {
  // The style decides which kind of book Create builds, so it has to be set before.
  SetSheetStyle(wxPROPSHEET_LISTBOOK);
  Create(parent, wxID_ANY, ui::UiText("ids_measurement"));
  wxBookCtrlBase* book = GetBookCtrl();
  const wxString lengthCaption = ui::UiText("ids_lengthunit");
  const wxString angleCaption = ui::UiText("ids_angleunit");
  // The order must match the pages array below and the OptionsPage values, because one index
  // selects the caption, the page and its shown_ flag.
  const wxString captions[5] = {ui::UiText("ids_general"), lengthCaption, angleCaption, ui::UiText("ids_measurelist"),
                                ObjectPageCaption(ui::UiText("ids_cobject"), ui::UiText("ids_object"), lengthCaption,
                                                  angleCaption)};
  general_ = new GeneralPage(book, state);
  units_ = new UnitPage(book, state);
  angle_ = new AngleUnitPage(book, state);
  list_ = new MeasureListPage(book, state);
  objects_ = new AppearancePage(book, state);
  wxWindow* pages[5] = {general_, units_, angle_, list_, objects_};
  for (int i = 0; i < 5; ++i) book->AddPage(pages[i], captions[i]);

  // The navigation list is as wide as its widest caption, within bounds.
  std::vector<int> widths;
  wxScreenDC dc;
  dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  for (const wxString& c : captions) widths.push_back(dc.GetTextExtent(c).GetWidth());
  navigationWidth_ = NavigationWidth(widths, wxScreenDC().GetPPI().GetHeight());
  if (auto* listbook = wxDynamicCast(book, wxListbook)) listbook->GetListView()->SetMinSize(wxSize(navigationWidth_, -1));

  CreateButtons(wxOK | wxCANCEL);
  LayoutDialog();
  // A start page outside 0 to 4 is moved to the nearest end: 7 opens the last page and -1 the
  // first.
  const int start = std::clamp(startPage, 0, 4);
  book->SetSelection(static_cast<std::size_t>(start));
  // Set by hand because the page handler is bound only afterwards; otherwise the first visible
  // page would be left out when OK is pressed.
  shown_[static_cast<std::size_t>(start)] = true;
  // The book is a listbook: its own event type, not the notebook's, reports a page picked.
  book->Bind(wxEVT_LISTBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    if (e.GetSelection() >= 0 && e.GetSelection() < 5) shown_[static_cast<std::size_t>(e.GetSelection())] = true;
    e.Skip();
  });
  // The event is not skipped, so the dialog's default OK handling does not run and a refusal
  // really keeps the sheet open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (!ApplyShownPages()) return;
    if (IsModal()) EndModal(wxID_OK);
    else SetReturnCode(wxID_OK);
  }, wxID_OK);
}

bool MeasureOptionsSheet::ApplyShownPages() {
  wxBookCtrlBase* book = GetBookCtrl();
  // Checked before any page is applied, so a bad number here leaves the state untouched by all of
  // them. The user is taken to the page with the faulty field.
  if (shown_[kPageGeneral] && !general_->SaveAndCheck()) {
    book->SetSelection(kPageGeneral);
    return false;
  }
  // The same fields have just passed the check, so the result is not examined again.
  if (shown_[kPageGeneral]) general_->Apply();
  if (shown_[kPageLengthUnits]) units_->Apply();
  if (shown_[kPageAngleUnit]) angle_->Apply();
  if (shown_[kPageMeasureList]) list_->Apply();
  // A refused name prefix keeps the sheet open on its page; what came before stays applied.
  if (shown_[kPageObjectDefaults] && !objects_->Apply()) {
    book->SetSelection(kPageObjectDefaults);
    return false;
  }
  return true;
}

bool ShowMeasurementOptions(wxWindow* parent, MeasureState& state, int startPage) {
  MeasureOptionsSheet sheet(parent, state, startPage);
  if (sheet.ShowModal() != wxID_OK) return false;
  // The general page repaints the views only when it was itself applied; this covers sheets in
  // which just the other pages were opened.
  InvalidateAllMeasurementViews(state);
  return true;
}

}  // namespace lumavist::measure
