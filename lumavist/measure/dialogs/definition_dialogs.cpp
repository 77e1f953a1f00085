/*
 * Runs the dialogs that edit object types, plain name lists and Lua measurements. Each keeps its
 * data in vectors beside a list control or choice, and a row's position is also the index into the
 * vectors, so both sides have to change together and in the same order. Button handlers open a
 * prompt or a child dialog and hand the outcome to methods such as Append or RenameSelected, which
 * update the data and the control. A child's Result or Draft is read after its Accept has let it
 * close with OK.
 */
#include "measure/dialogs/definition_dialogs.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "lorvan/lorvan.h"
#include "platform/utf16.h"
#include "measure/definition_files.h"
#include "measure/lua/lua_evaluation.h"
#include "measure/lua/lua_measures.h"
#include "measure/measurement.h"
#include "measure/measurement_set.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::measure {

namespace {

// Indexed by a measure's valueType, both for the type choice of LuaMeasureDialog and for the rows
// of LuaManagerDialog. Reordering the keys changes what a stored value shows, and adding one means
// raising the limit of 6 in the LuaMeasureDialog constructor and in AddRow.
constexpr const char* kValueTypeKeys[] = {"ids_real", "ids_sheet5", "ids_angle", "ids_sheet4",
                                          "ids_perct", "ids_bool",   "ids_str"};

// The length is passed so that text holding a zero byte is not cut there.
wxString Utf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

void Refuse(wxWindow* parent, const wxString& text) { ui::ShowMessageBox(parent, text, wxOK | wxICON_INFORMATION); }

wxButton* AddButton(wxWindow* parent, wxSizer* sizer, int id, const char* text) {
  auto* b = new wxButton(parent, id, text);
  sizer->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
  return b;
}

// A list on the left, a column of buttons on the right, OK and Cancel below.
wxBoxSizer* ListLayout(wxDialog* dialog, wxWindow* list, wxSizer* buttons) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The list alone has a non-zero proportion in this row, so it takes the extra width when the
  // dialog grows and the buttons keep theirs.
  row->Add(list, 1, wxEXPAND | wxALL, 8);
  row->Add(buttons, 0, wxTOP | wxRIGHT, 8);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(row, 1, wxEXPAND);
  top->Add(dialog->CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  return top;
}

// The text of a name prompt, or nothing after Cancel.
std::optional<std::string> AskName(wxWindow* parent, const wxString& initial) {
  wxTextEntryDialog ask(parent, ui::UiText("ids_name"), ui::UiText("ids_name"), initial);
  ask.SetMaxLength(static_cast<unsigned long>(kDefinitionNameLimit));
  if (ask.ShowModal() != wxID_OK) return std::nullopt;
  // Returned as typed: it may be empty or have blanks around it, so the callers trim and check it.
  return ask.GetValue().utf8_string();
}

// Choices are added in the order of LuaMeasureKinds(), so the picked position indexes kinds
// directly. The preselected position 3 relies on that order too. Cancel gives nothing.
std::optional<std::int32_t> AskKind(wxWindow* parent, KindNames& names) {
  wxArrayString choices;
  const auto kinds = LuaMeasureKinds();
  for (std::int32_t k : kinds) choices.Add(KindText(names, k));
  wxSingleChoiceDialog pick(parent, ui::UiText("ids_type"), ui::UiText("ids_object"), choices);
  pick.SetSelection(3);  // the line
  if (pick.ShowModal() != wxID_OK || pick.GetSelection() < 0) return std::nullopt;
  return kinds[static_cast<std::size_t>(pick.GetSelection())];
}

wxString KindsText(KindNames& names, const std::vector<std::int32_t>& kinds) {
  wxString text;
  for (std::int32_t k : kinds) {
    if (!text.empty()) text += "; ";
    text += KindText(names, k);
  }
  return text;
}

// Collects the names a new object type may not reuse: the built-in kinds, by the name shown to the
// user, and the types in the given definitions. Empty definitions give the built-in names alone,
// which RenameSelected makes use of.
std::vector<std::string> TakenObjectNames(KindNames& names, const MeasureDefinitions& applied) {
  std::vector<std::string> taken;
  for (std::int32_t k : LuaMeasureKinds()) taken.push_back(KindText(names, k).utf8_string());
  if (applied.objectTypes)
    for (const ObjectType& t : *applied.objectTypes) taken.push_back(t.name);
  return taken;
}

// The topmost selected row, or -1 when none is. GetNextItem searches after the given index, so -1
// makes it begin at row 0.
long FirstSelected(const wxListCtrl* list) { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

}  // namespace

wxString KindText(KindNames& names, std::int32_t kind) {
  return Utf8(platform::Utf16ToUtf8(names.KindDisplayName(kind)));
}

// Position in the result equals the column number, from 0 to kBuiltinColumnCount - 1.
std::vector<std::string> BuiltinColumnTitles() {
  std::vector<std::string> titles;
  for (std::int32_t c = 0; c < kBuiltinColumnCount; ++c) titles.push_back(ui::UiText(BuiltinColumnTitleKey(c)).utf8_string());
  return titles;
}

// ---- One new object type

AddObjectTypeDialog::AddObjectTypeDialog(wxWindow* parent, const MeasureDefinitions& applied, KindNames& names)
    : wxDialog(parent, wxID_ANY, "Object", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               "IDD_ADDMEATYPE"),
      applied_(applied),
      names_(names) {
  name_ = new wxTextCtrl(this, 1039);
  name_->SetMaxLength(static_cast<unsigned long>(kDefinitionNameLimit));
  list_ = new wxListBox(this, 1136, wxDefaultPosition, wxSize(FromDIP(220), FromDIP(160)));
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  AddButton(this, buttons, 1092, "Add...");
  delete_ = AddButton(this, buttons, 1101, "Delete");
  auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
  nameRow->Add(new wxStaticText(this, wxID_ANY, "Name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  nameRow->Add(name_, 1);
  auto* top = ListLayout(this, list_, buttons);
  // ListLayout returns the outer sizer so that the name row can still be put above the list before
  // the dialog is fitted.
  top->Insert(0, nameRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_ADDMEATYPE");
  // ListLayout creates the OK button, so this lookup has to come after it. The first Update()
  // follows, to set the buttons for an empty name and list.
  ok_ = static_cast<wxButton*>(FindWindow(wxID_OK));
  Update();
  name_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Update(); });
  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { Update(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (auto kind = AskKind(this, names_)) AddKind(*kind);
  }, 1092);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelectedKind(); }, 1101);
  // Handling wxID_OK without Skip() keeps wxDialog's own handler from closing the dialog, so a
  // refused name leaves it open with the input intact.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
  }, wxID_OK);
}

// OK needs a name that is not blank after trimming and at least two kinds. A clash with another
// name is tested only in Accept, since that test reports through a message box and this method
// runs on every keystroke.
void AddObjectTypeDialog::Update() {
  delete_->Enable(list_->GetSelection() != wxNOT_FOUND);
  if (ok_) ok_->Enable(!TrimDefinitionName(name_->GetValue().utf8_string()).empty() && kinds_.size() >= 2);
}

// Repeats are kept, so the same kind added twice counts as the two entries OK asks for.
void AddObjectTypeDialog::AddKind(std::int32_t kind) {
  kinds_.push_back(kind);
  list_->Append(KindText(names_, kind));
  Update();
}

// The box and kinds_ must lose the same position, or later deletions would hit the wrong kind.
// Update then turns Delete off if no row is left selected.
void AddObjectTypeDialog::DeleteSelectedKind() {
  const int at = list_->GetSelection();
  if (at == wxNOT_FOUND) return;
  list_->Delete(static_cast<unsigned>(at));
  kinds_.erase(kinds_.begin() + at);
  Update();
}

// Repeats the conditions of Update, so a call that does not come from the enabled button is held
// to them as well, then tests the name for a clash. Only the clash shows a message.
bool AddObjectTypeDialog::Accept() {
  const std::string name = TrimDefinitionName(name_->GetValue().utf8_string());
  if (name.empty() || kinds_.size() < 2) return false;
  if (!NameIsFree(name, TakenObjectNames(names_, applied_))) {
    name_->SetFocus();
    Refuse(this, ui::UiText("ids_errsamename"));
    return false;
  }
  return true;
}

// Each call draws a new guid, so two calls describe two different types; call it once per accepted
// dialog.
ObjectType AddObjectTypeDialog::Result() const {
  return ObjectType{NewDefinitionGuid(), {}, TrimDefinitionName(name_->GetValue().utf8_string()), kinds_, true};
}

// ---- Object types

ObjectTypesDialog::ObjectTypesDialog(wxWindow* parent, const MeasureDefinitions& applied, KindNames& names)
    : wxDialog(parent, wxID_ANY, "Object", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               "IDD_MEATYPE"),
      applied_(applied),
      names_(names),
      working_(applied.objectTypes.value_or(std::vector<ObjectType>{})) {
  // working_ is a copy of the applied types, or empty when there are none, so edits here do not
  // touch applied_. The list is not limited to a single selection; with several rows selected,
  // rename and delete act on the topmost one.
  list_ = new wxListCtrl(this, 1136, wxDefaultPosition, wxSize(FromDIP(380), FromDIP(200)),
                         wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  list_->AppendColumn(ui::UiText("ids_name"), wxLIST_FORMAT_LEFT, FromDIP(110));
  list_->AppendColumn(ui::UiText("ids_type"), wxLIST_FORMAT_LEFT, FromDIP(260));
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  AddButton(this, buttons, 1092, "Add...");
  wxButton* rename = AddButton(this, buttons, wxID_EDIT, "Rename...");
  wxButton* remove = AddButton(this, buttons, 1101, "Delete");
  SetSizerAndFit(ListLayout(this, list_, buttons));
  lorvan_dialog(this, "IDD_MEATYPE");
  Fill();
  // Captures the button pointers by value because the handlers outlive this constructor. The
  // buttons are children of the dialog and live as long as it does.
  const auto update = [this, rename, remove] {
    rename->Enable(FirstSelected(list_) >= 0);
    remove->Enable(FirstSelected(list_) >= 0);
  };
  update();
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [update](wxListEvent&) { update(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [update](wxListEvent&) { update(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    AddObjectTypeDialog add(this, applied_, names_);
    if (add.ShowModal() == wxID_OK) Append(add.Result());
  }, 1092);
  Bind(wxEVT_BUTTON, [this, update](wxCommandEvent&) {
    const long at = FirstSelected(list_);
    if (at < 0) return;
    // Asks again until a name is accepted or the prompt is cancelled. After a refusal the prompt
    // starts from the stored name, not from the refused text.
    while (auto name = AskName(this, Utf8(working_[static_cast<std::size_t>(at)].name)))
      if (RenameSelected(*name)) break;
    update();
  }, wxID_EDIT);
  Bind(wxEVT_BUTTON, [this, update](wxCommandEvent&) {
    DeleteSelected();
    update();
  }, 1101);
}

// Rebuilds all rows in the order of working_, which keeps row number and index equal. The
// selection is lost with the old rows, so callers read it first.
void ObjectTypesDialog::Fill() {
  list_->DeleteAllItems();
  for (const ObjectType& t : working_) {
    const long row = list_->InsertItem(list_->GetItemCount(), Utf8(t.name));
    list_->SetItem(row, 1, KindsText(names_, t.kinds));
  }
}

void ObjectTypesDialog::Append(ObjectType type) {
  working_.push_back(std::move(type));
  Fill();
}

// Takes the index before Fill discards the selection. With no row selected nothing changes.
void ObjectTypesDialog::DeleteSelected() {
  const long at = FirstSelected(list_);
  if (at < 0) return;
  working_.erase(working_.begin() + at);
  Fill();
}

// Returns false after a refusal, which makes the rename handler prompt again, and true once both
// working_ and the row hold the trimmed name.
bool ObjectTypesDialog::RenameSelected(const std::string& text) {
  const long at = FirstSelected(list_);
  if (at < 0) return false;
  const std::string name = TrimDefinitionName(text);
  ObjectType& t = working_[static_cast<std::size_t>(at)];
  if (name.empty()) {
    Refuse(this, ui::UiText("ids_errnullname"));
    return false;
  }
  // Built-in names come from the helper and the others from working_, so types added, renamed or
  // deleted in this session count as they now stand. The renamed type is left out by address,
  // since another entry could hold an equal name.
  std::vector<std::string> taken = TakenObjectNames(names_, MeasureDefinitions{});
  for (const ObjectType& other : working_)
    if (&other != &t) taken.push_back(other.name);
  // An unchanged name passes without the clash test, so confirming the prompt as it opened always
  // succeeds.
  if (name != t.name && !NameIsFree(name, taken)) {
    Refuse(this, ui::UiText("ids_errsamename"));
    return false;
  }
  t.name = name;
  // Changes one cell instead of calling Fill, so the row stays selected.
  list_->SetItem(at, 0, Utf8(name));
  return true;
}

// ---- Columns and rows

NameListDialog::NameListDialog(wxWindow* parent, const wxString& title, std::vector<std::string> names)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      names_(std::move(names)) {
  // origins_ records where each name came from: its index in the list passed in, or -1 for one
  // added here. This lets renames be told apart from a deletion followed by an addition.
  for (std::size_t i = 0; i < names_.size(); ++i) origins_.push_back(static_cast<int>(i));
  list_ = new wxListBox(this, 1136, wxDefaultPosition, wxSize(FromDIP(220), FromDIP(200)));
  for (const std::string& n : names_) list_->Append(Utf8(n));
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  AddButton(this, buttons, 1092, "Add...");
  wxButton* rename = AddButton(this, buttons, wxID_EDIT, "Rename...");
  wxButton* remove = AddButton(this, buttons, 1101, "Delete");
  SetSizerAndFit(ListLayout(this, list_, buttons));
  const auto update = [this, rename, remove] {
    rename->Enable(list_->GetSelection() != wxNOT_FOUND);
    remove->Enable(list_->GetSelection() != wxNOT_FOUND);
  };
  update();
  list_->Bind(wxEVT_LISTBOX, [update](wxCommandEvent&) { update(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // An accepted name or Cancel ends the loop; after a refusal the prompt opens empty again.
    while (auto name = AskName(this, wxString()))
      if (Add(*name)) break;
  }, 1092);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const int at = list_->GetSelection();
    if (at == wxNOT_FOUND) return;
    while (auto name = AskName(this, Utf8(names_[static_cast<std::size_t>(at)])))
      if (RenameSelected(*name)) break;
  }, wxID_EDIT);
  Bind(wxEVT_BUTTON, [this, update](wxCommandEvent&) {
    DeleteSelected();
    update();
  }, 1101);
}

// Trims name in place, so the caller stores the trimmed form, then refuses an empty or taken one
// with a message. Built-in column titles count as taken. The entry at index except is not
// compared, so a name does not clash with itself while being renamed.
bool NameListDialog::Check(std::string& name, int except) {
  name = TrimDefinitionName(name);
  if (name.empty()) {
    Refuse(this, ui::UiText("ids_errnullname"));
    return false;
  }
  std::vector<std::string> taken = BuiltinColumnTitles();
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (static_cast<int>(i) != except) taken.push_back(names_[i]);
  if (!NameIsFree(name, taken)) {
    Refuse(this, ui::UiText("ids_errsamename"));
    return false;
  }
  return true;
}

bool NameListDialog::Add(const std::string& text) {
  std::string name = text;
  // No index equals -1, so a new name is compared with every entry.
  if (!Check(name, -1)) return false;
  names_.push_back(name);
  // Pushed together with the name, as both vectors share one index.
  origins_.push_back(-1);
  list_->Append(Utf8(name));
  return true;
}

bool NameListDialog::RenameSelected(const std::string& text) {
  const int at = list_->GetSelection();
  if (at == wxNOT_FOUND) return false;
  std::string name = text;
  if (!Check(name, at)) return false;
  // The entry in origins_ stays as it is: a renamed item keeps its link to the original position.
  names_[static_cast<std::size_t>(at)] = name;
  list_->SetString(static_cast<unsigned>(at), Utf8(name));
  return true;
}

// Removes the position from all three parallel lists. Starting with A, B, C, deleting B and adding
// D leaves the names A, C, D with origins 0, 2, -1.
void NameListDialog::DeleteSelected() {
  const int at = list_->GetSelection();
  if (at == wxNOT_FOUND) return;
  names_.erase(names_.begin() + at);
  origins_.erase(origins_.begin() + at);
  list_->Delete(static_cast<unsigned>(at));
}

// ---- One Lua measurement

LuaMeasureDialog::LuaMeasureDialog(wxWindow* parent, const MeasureDefinitions& defs,
                                   const std::vector<UserMeasure>& working, KindNames& names,
                                   const UserMeasure* editing)
    : wxDialog(parent, wxID_ANY, "Custom", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               "IDD_LUA"),
      working_(working),
      editing_(editing ? editing->guid : std::string()) {
  // columns_ runs parallel to the entries of this choice. A built-in column is stored as its
  // number with an empty identity, a user column as number 0 with its identity.
  column_ = new wxChoice(this, 1152);
  for (std::int32_t c : LuaOverridableColumns()) {
    columns_.emplace_back(c, std::string());
    column_->Append(ui::UiText(BuiltinColumnTitleKey(c)));
  }
  if (defs.columns)
    for (const UserColumn& c : *defs.columns) {
      columns_.emplace_back(0, c.identity);
      column_->Append(Utf8(c.displayName));
    }
  // objects_ runs parallel to this choice and holds three forms: a built-in kind, kObjectTypeKind
  // with an object type's guid, or kind 0 with the guid of a row type. Collect copies the chosen
  // form into the draft.
  object_ = new wxChoice(this, 1147);
  for (std::int32_t k : LuaMeasureKinds()) {
    objects_.push_back({k, {}, {}});
    object_->Append(KindText(names, k));
  }
  if (defs.objectTypes)
    for (const ObjectType& t : *defs.objectTypes) {
      objects_.push_back({kObjectTypeKind, t.guid, {}});
      object_->Append(Utf8(t.name));
    }
  for (const StatisticRow& r : UserRowTypes(defs)) {
    objects_.push_back({0, {}, r.guid});
    object_->Append(Utf8(r.name));
  }
  // The built-in kinds come first in the list, so this is the same starting kind as in AskKind.
  // Editing a measure replaces it below.
  object_->SetSelection(3);
  type_ = new wxChoice(this, 1143);
  for (const char* key : kValueTypeKeys) type_->Append(ui::UiText(key));
  type_->SetSelection(0);
  code_ = new wxTextCtrl(this, 1041, wxString(), wxDefaultPosition, wxSize(FromDIP(420), FromDIP(200)),
                         wxTE_MULTILINE | wxTE_DONTWRAP);
  code_->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));

  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  grid->AddGrowableRow(3);
  const auto label = [&](const char* text) { grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL); };
  label("Column:");
  grid->Add(column_, 1, wxEXPAND);
  label("Object:");
  grid->Add(object_, 1, wxEXPAND);
  label("Type:");
  grid->Add(type_, 1, wxEXPAND);
  auto* codeLabel = new wxBoxSizer(wxVERTICAL);
  codeLabel->Add(new wxStaticText(this, wxID_ANY, "Code:"));
  codeLabel->Add(new wxButton(this, wxID_OPEN, "Load..."), 0, wxTOP, 4);
  grid->Add(codeLabel);
  grid->Add(code_, 1, wxEXPAND);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxEXPAND | wxALL, 8);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_LUA");
  ok_ = static_cast<wxButton*>(FindWindow(wxID_OK));

  if (editing) {
    // Number and identity are both compared, because user columns share the number 0. If nothing
    // matches, the column stays unselected and OK stays disabled until one is chosen.
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (columns_[i].first == editing->column && columns_[i].second == editing->columnType)
        column_->SetSelection(static_cast<int>(i));
    // All three fields have to agree, since object types share one kind and row types share kind
    // 0. Without a match the default object set above remains.
    for (std::size_t i = 0; i < objects_.size(); ++i)
      if (objects_[i].kind == editing->drawKind && objects_[i].objectType == editing->objectType &&
          objects_[i].rowType == editing->rowType)
        object_->SetSelection(static_cast<int>(i));
    // A stored value outside 0 to 6 is brought to the nearest entry, for example 9 to 6. It is set
    // after the column directly, not through SelectColumn, so the measure's own type is kept
    // rather than the column's default.
    type_->SetSelection(std::clamp(editing->valueType, 0, 6));
    // ChangeValue sends no text event; the update() call below sets the OK button for the
    // filled-in state.
    code_->ChangeValue(Utf8(editing->code));
  }
  const auto update = [this] { ok_->Enable(column_->GetSelection() != wxNOT_FOUND && !code_->IsEmpty()); };
  update();
  // Choosing a column also resets the value type to that column's default, replacing an earlier
  // choice, so the type is picked after the column.
  column_->Bind(wxEVT_CHOICE, [this, update](wxCommandEvent&) {
    SelectColumn(column_->GetSelection());
    update();
  });
  code_->Bind(wxEVT_TEXT, [update](wxCommandEvent&) { update(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxFileDialog open(this, wxString(), wxString(), wxString(),
                      wxString::Format("%s|%s|*.*", "Lua Files|*.lua", ui::UiText("ids_allfiles")),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (open.ShowModal() != wxID_OK) return;
    std::string text;
    // A non-zero result is an error number for the message; the code already in the box is then
    // left as it was.
    if (const int error = ReadMeasureCodeFile(std::string(open.GetPath().fn_str()), text); error != 0) {
      Refuse(this, ui::CannotOpenFileText(error));
      return;
    }
    SetCode(wxString::FromUTF8(text.data(), text.size()));
  }, wxID_OPEN);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
  }, wxID_OK);
}

// SetSelection sends no wxEVT_CHOICE, so calling this from the choice handler does not loop. An
// out-of-range position leaves the value type alone. User columns hand on 0 as their column
// number.
void LuaMeasureDialog::SelectColumn(int position) {
  column_->SetSelection(position);
  if (position < 0 || static_cast<std::size_t>(position) >= columns_.size()) return;
  type_->SetSelection(DefaultValueTypeForColumn(columns_[static_cast<std::size_t>(position)].first));
}

void LuaMeasureDialog::SelectObject(int position) { object_->SetSelection(position); }

// SetValue, unlike ChangeValue, sends a text event, so loading a file also refreshes the OK
// button.
void LuaMeasureDialog::SetCode(const wxString& code) { code_->SetValue(code); }

// Starts from a fresh draft so that nothing from an earlier refused attempt remains. A choice
// without a selection leaves its draft fields at their defaults.
void LuaMeasureDialog::Collect() {
  draft_ = LuaMeasureDraft{};
  const int c = column_->GetSelection();
  if (c != wxNOT_FOUND) {
    draft_.column = columns_[static_cast<std::size_t>(c)].first;
    draft_.columnType = columns_[static_cast<std::size_t>(c)].second;
  }
  const int o = object_->GetSelection();
  if (o != wxNOT_FOUND) {
    const ObjectChoice& choice = objects_[static_cast<std::size_t>(o)];
    draft_.drawKind = choice.kind;
    draft_.objectType = choice.objectType;
    draft_.rowType = choice.rowType;
  }
  // GetSelection gives -1 when nothing is selected, which becomes 0, the first value type.
  draft_.valueType = std::max(type_->GetSelection(), 0);
  draft_.code = code_->GetValue().utf8_string();
}

bool LuaMeasureDialog::Accept() {
  Collect();
  // The guid in editing_ is empty for a new measure; for an edited one it tells the check which
  // entry of working_ is being replaced. The script check is handed in as a callback.
  const LuaDraftCheck r = CheckLuaMeasureDraft(draft_, working_, editing_,
                                               [](std::string_view script) { return CheckLuaScript(script); });
  // Each problem shows one message and falls through to the final false, which keeps the dialog
  // open. Where a single control is to blame, the focus moves there first.
  switch (r.problem) {
    case LuaDraftProblem::None: return true;
    case LuaDraftProblem::NoColumn:
      column_->SetFocus();
      Refuse(this, ui::UiText("ids_errnullname"));
      break;
    case LuaDraftProblem::NoCode:
      code_->SetFocus();
      Refuse(this, ui::UiText("ids_errfileformat"));
      break;
    case LuaDraftProblem::Script:
      code_->SetFocus();
      ui::ShowMessageBox(this, Utf8(r.message), wxOK | wxICON_EXCLAMATION);
      break;
    case LuaDraftProblem::Duplicate: Refuse(this, ui::UiText("ids_sameluaerr")); break;
  }
  return false;
}

// ---- The Lua manager

LuaManagerDialog::LuaManagerDialog(wxWindow* parent, MeasureState& state, KindNames& names)
    : wxDialog(parent, wxID_ANY, "Custom", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               "IDD_LUAMAN"),
      state_(state),
      names_(names),
      working_(state.definitions.measures) {
  // Single selection, so Selection() names one row at most and that row's index is valid for
  // working_.
  list_ = new wxListCtrl(this, 1136, wxDefaultPosition, wxSize(FromDIP(420), FromDIP(220)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  list_->AppendColumn(ui::UiText("ids_column"), wxLIST_FORMAT_LEFT, FromDIP(140));
  list_->AppendColumn(ui::UiText("ids_object"), wxLIST_FORMAT_CENTRE, FromDIP(140));
  list_->AppendColumn(ui::UiText("ids_type"), wxLIST_FORMAT_CENTRE, FromDIP(130));
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  // Here 1101 adds and 1092 deletes, the reverse of the other list dialogs in this code; the
  // handlers below are bound to match.
  AddButton(this, buttons, 1101, "Add...");
  wxButton* edit = AddButton(this, buttons, wxID_EDIT, "Edit...");
  wxButton* remove = AddButton(this, buttons, 1092, "Delete");
  wxButton* test = AddButton(this, buttons, wxID_APPLY, "Test");
  SetSizerAndFit(ListLayout(this, list_, buttons));
  lorvan_dialog(this, "IDD_LUAMAN");
  for (const UserMeasure& m : working_) AddRow(m, list_->GetItemCount());
  const auto update = [this, edit, remove, test] {
    for (wxButton* b : {edit, remove, test}) b->Enable(Selection() >= 0);
  };
  update();
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [update](wxListEvent&) { update(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [update](wxListEvent&) { update(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    LuaMeasureDialog add(this, state_.definitions, working_, names_, nullptr);
    // A new measure gets its own guid at this point, while an edited one keeps the guid it had, so
    // it remains the same measure.
    if (add.ShowModal() == wxID_OK) Append(MeasureFromDraft(add.Draft(), NewDefinitionGuid()));
  }, 1101);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const long at = Selection();
    if (at < 0) return;
    // Copied so that the guid and the values being edited do not depend on the element that
    // ReplaceSelected overwrites.
    const UserMeasure current = working_[static_cast<std::size_t>(at)];
    LuaMeasureDialog edit(this, state_.definitions, working_, names_, &current);
    if (edit.ShowModal() == wxID_OK) ReplaceSelected(MeasureFromDraft(edit.Draft(), current.guid));
  }, wxID_EDIT);
  Bind(wxEVT_BUTTON, [this, update](wxCommandEvent&) {
    DeleteSelected();
    update();
  }, 1092);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ui::ShowMessageBox(this, TestSelected(), wxOK | wxICON_INFORMATION); },
       wxID_APPLY);
}

long LuaManagerDialog::Selection() const { return FirstSelected(list_); }

// Builds the three cells of a row. Column and object start from the built-in text and are replaced
// when the measure refers to a user column, object type or row type that is found in the
// definitions; if its guid is not found, the built-in text stays.
void LuaManagerDialog::AddRow(const UserMeasure& m, long at) {
  wxString column = ui::UiText(BuiltinColumnTitleKey(m.column));
  if (m.column == 0 && state_.definitions.columns)
    for (const UserColumn& c : *state_.definitions.columns)
      if (c.identity == m.columnType) column = Utf8(c.displayName);
  wxString object = KindText(names_, m.drawKind);
  if (m.drawKind == kObjectTypeKind && state_.definitions.objectTypes)
    for (const ObjectType& t : *state_.definitions.objectTypes)
      if (t.guid == m.objectType) object = Utf8(t.name);
  if (m.drawKind == 0 && state_.definitions.rowTypes)
    for (const StatisticRow& r : *state_.definitions.rowTypes)
      if (r.guid == m.rowType) object = Utf8(r.name);
  // A value type outside 1 to 6 is shown as entry 0, so a stored 9 appears as the first type and
  // does not index past the table.
  const bool known = m.valueType >= 1 && m.valueType <= 6;
  const long row = list_->InsertItem(at, column);
  list_->SetItem(row, 1, object);
  list_->SetItem(row, 2, ui::UiText(kValueTypeKeys[known ? m.valueType : 0]));
}

// The row is written first because the move leaves m without its contents.
void LuaManagerDialog::Append(UserMeasure m) {
  AddRow(m, list_->GetItemCount());
  working_.push_back(std::move(m));
}

// The new row goes in at the old position, so the rows still line up with working_. The position
// is read before the old row, and the selection with it, is removed, and the selection is restored
// at the end.
void LuaManagerDialog::ReplaceSelected(UserMeasure m) {
  const long at = Selection();
  if (at < 0) return;
  list_->DeleteItem(at);
  AddRow(m, at);
  working_[static_cast<std::size_t>(at)] = std::move(m);
  list_->SetItemState(at, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Asks before deleting and returns false when nothing is selected or the answer is not Yes. The
// vector and the list then lose the same index.
bool LuaManagerDialog::DeleteSelected() {
  const long at = Selection();
  if (at < 0) return false;
  if (ui::ShowMessageBox(this, ui::UiText("ids_deleteitem"), wxYES_NO | wxICON_QUESTION) != wxYES) return false;
  working_.erase(working_.begin() + at);
  list_->DeleteItem(at);
  return true;
}

// Returns the text to show and displays nothing itself. The script is checked first, so a faulty
// one is reported even with no image or objects at hand, and it is the code held in working_ that
// runs.
wxString LuaManagerDialog::TestSelected() {
  const long at = Selection();
  if (at < 0) return wxString();
  const UserMeasure& m = working_[static_cast<std::size_t>(at)];
  const std::string checked = CheckLuaScript(m.code);
  // An empty string from CheckLuaScript means no complaint; otherwise the text is the message to
  // show.
  if (!checked.empty()) return Utf8(checked);
  MeasurementSet* set = state_.session.CurrentSet();
  if (!set || set->Selection().Selected().empty())
    return "Select the objects to test the script on in an image, then press Test again.";
  // Runs on the objects selected in the current set with the current Lua unit. The result is a
  // variant tried type by type below: 12.5 gives "main returned 12.5", a string is shown as it
  // stands, and what is left counts as no value.
  const LuaResult result = EvaluateLuaMeasurement(set->Selection().Selected(), m.code, CurrentLuaUnit(state_));
  if (const double* d = std::get_if<double>(&result)) return wxString::Format("main returned %.10g", *d);
  if (const bool* b = std::get_if<bool>(&result)) return *b ? "main returned true" : "main returned false";
  if (const std::string* s = std::get_if<std::string>(&result)) return Utf8(*s);
  return "The script gave no value: main returned nil, a table or a function, or the objects could not be passed.";
}

}  // namespace lumavist::measure
