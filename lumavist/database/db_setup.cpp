/*
 * Lets the user define, connect, configure and drop the image database. The dialogs and the wizard
 * gather columns, connection settings and options; DbCommands runs them, saves the settings and
 * keeps the connected database in the slot it shares through env_. New and Connect both end in
 * Adopt, which closes the old window, fills the slot and shows a new one. In the column lists rows
 * 0 to 2 are the built-in columns, so a user column's place in user_ is its row minus 3. Callbacks
 * given to the window hold a weak pointer to DbCommands, as the window may outlive it.
 */
#include "database/db_setup.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <array>

#include "database/db_window.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::database {
namespace {

struct TypeEntry {
  DbColumnKind kind;
  const char* text;
};
// The type choice is filled in this order and its selection is used as an index into this array,
// so a new kind needs nothing more than its entry here to be offered.
constexpr std::array<TypeEntry, 10> kTypes = {{{DbColumnKind::Text, "Text"},
                                               {DbColumnKind::SmallInt, "Small integer (16 bits)"},
                                               {DbColumnKind::Int32, "Integer (32 bits)"},
                                               {DbColumnKind::BigInt, "Big integer (64 bits)"},
                                               {DbColumnKind::Float, "Floating point number"},
                                               {DbColumnKind::Decimal, "Fixed point number"},
                                               {DbColumnKind::File, "File"},
                                               {DbColumnKind::Timestamp, "Date and time"},
                                               {DbColumnKind::Date, "Date"},
                                               {DbColumnKind::Bool, "Yes/No"}}};

// A kind without an entry in kTypes reads as "Text".
const char* TypeText(DbColumnKind kind) {
  for (const TypeEntry& t : kTypes)
    if (t.kind == kind) return t.text;
  return "Text";
}

// Stands in the default value box for the stored "~"; TakeColumn turns it back, even when the user
// has typed it by hand.
const char* kLastInput = "[Last input]";
const char* kIdHint = "Letters (A-Z, a-z) or digits (0-9); cannot begin with a digit.";

void Complain(wxWindow* parent, const std::string& text) {
  ui::ShowMessageBox(parent, wxString::FromUTF8(text), wxOK | wxICON_EXCLAMATION, "Database");
}

wxString ToWx(const std::string& s) { return wxString::FromUTF8(s); }

}  // namespace

// `index` is the column's row in `columns`, or -1 for one being added; rows below 3 are built in
// and leave little more than the display name to edit. `isNew` keeps the ID and type open, which
// the wizard also asks for when editing, because its columns are not in a database yet.
DbColumnDialog::DbColumnDialog(wxWindow* parent, const DbColumn& column, const std::vector<DbColumn>& columns,
                               int index, bool isNew)
    : wxDialog(parent, wxID_ANY, "Column"), column_(column), columns_(columns), index_(index), isNew_(isNew) {
  auto* grid = new wxFlexGridSizer(2, 4, 8);
  grid->AddGrowableCol(1);
  const auto row = [&](const char* label, wxWindow* control) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
  };
  id_ = new wxTextCtrl(this, wxID_ANY, ToWx(column.name));
  row("ID:", id_);
  // Fills the label cell of the two-column grid so that the hint stands under the ID field.
  grid->AddSpacer(0);
  grid->Add(new wxStaticText(this, wxID_ANY, kIdHint));
  // A label equal to the ID is shown as blank, so that it isn't taken for a name of its own when
  // the ID is changed.
  name_ = new wxTextCtrl(this, wxID_ANY, column.label != column.name ? ToWx(column.label) : wxString());
  row("Display name:", name_);
  type_ = new wxChoice(this, wxID_ANY);
  for (const TypeEntry& t : kTypes) type_->Append(t.text);
  type_->SetSelection(0);
  // A column with neither index nor name is a fresh one and stays at "Text", the first entry,
  // whatever kind it was constructed with.
  for (std::size_t i = 0; i < kTypes.size(); ++i)
    if (kTypes[i].kind == column.kind && (index >= 0 || !column.name.empty())) type_->SetSelection(static_cast<int>(i));
  row("Data type:", type_);
  scale_ = new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 20,
                          index < 0 && column.name.empty() ? 2 : column.scale);
  row("Decimal places:", scale_);
  default_ = new wxComboBox(this, wxID_ANY);
  default_->Append(kLastInput);
  if (column.defaultValue == "~")
    default_->SetSelection(0);
  else
    default_->SetValue(ToWx(column.defaultValue));
  row("Default value:", default_);
  // Define works on this copy, so Cancel leaves column_ with its old value list.
  lists_ = column;
  auto* listRow = new wxBoxSizer(wxHORIZONTAL);
  values_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(-1, 80),
                           wxTE_MULTILINE | wxTE_READONLY);
  define_ = new wxButton(this, wxID_ANY, "Define...");
  listRow->Add(values_, 1, wxEXPAND | wxRIGHT, 4);
  listRow->Add(define_, 0, wxALIGN_TOP);
  grid->Add(new wxStaticText(this, wxID_ANY, "Values:"), 0, wxALIGN_TOP);
  grid->Add(listRow, 1, wxEXPAND);
  ShowValues();
  indexed_ = new wxCheckBox(this, wxID_ANY, "Create index to speed up searches and sort");
  indexed_->SetValue(column.indexed);
  visible_ = new wxCheckBox(this, wxID_ANY, "Shown in the database window");
  visible_->SetValue(column.visible);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 1, wxEXPAND | wxALL, 10);
  for (wxCheckBox* box : {indexed_, visible_}) sizer->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(sizer);
  const bool builtIn = index >= 0 && index < 3;
  // Disabled here once; UpdateControls does not touch the ID and type again, and it leaves the
  // other controls of a built-in column alone.
  if (builtIn || !isNew_) {
    id_->Disable();
    type_->Disable();
  }
  if (builtIn) {
    for (wxWindow* w : std::initializer_list<wxWindow*>{default_, values_, define_, indexed_, scale_}) w->Disable();
  }
  define_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DefineValues(); });
  id_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateControls(); });
  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); });
  // The event goes on to the default handling, which closes the dialog, once TakeColumn has
  // accepted the input. Otherwise it ends here and the dialog stays open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    if (TakeColumn()) e.Skip();
  }, wxID_OK);
  // Run once by hand, after the OK button exists, so that the controls fit the starting type and
  // ID before the first event.
  UpdateControls();
}

// Enables what the chosen type can use, and OK while the ID is acceptable. max covers a choice
// without selection, which gives -1.
void DbColumnDialog::UpdateControls() {
  const DbColumnKind kind = kTypes[static_cast<std::size_t>(std::max(0, type_->GetSelection()))].kind;
  const bool builtIn = index_ >= 0 && index_ < 3;
  if (!builtIn) {
    default_->Enable(TakesValueList(kind));
    values_->Enable(TakesValueList(kind));
    define_->Enable(TakesValueList(kind));
    indexed_->Enable(kind != DbColumnKind::File);
    scale_->Enable(kind == DbColumnKind::Decimal);
  }
  const std::string id = id_->GetValue().Strip(wxString::both).utf8_string();
  // An ID with an underscore keeps OK disabled even if IsValidDbIdentifier accepts it. Built-in
  // columns skip the test, since their ID cannot be edited.
  if (wxWindow* ok = FindWindow(wxID_OK))
    ok->Enable(builtIn || (IsValidDbIdentifier(id) && id.find('_') == std::string::npos));
}

void DbColumnDialog::ShowValues() {
  wxString lines;
  for (const std::string& v : SplitValueList(lists_.valueList)) lines += ToWx(v) + "\n";
  if (lists_.enumerated) lines += "(only these values)";
  // ChangeValue sets the text without sending a text event, as SetValue would.
  values_->ChangeValue(lines);
}

// The kind comes from the type choice as it stands now, not from column_, so the values are asked
// for the type the user is about to save. False means that the shown list is unchanged.
bool DbColumnDialog::DefineValues(const std::function<int(DbValueDialog&)>& run) {
  const DbColumnKind kind = kTypes[static_cast<std::size_t>(std::max(0, type_->GetSelection()))].kind;
  if (!define_->IsEnabled() || !DefineColumnValues(this, kind, lists_, run)) return false;
  ShowValues();
  return true;
}

// Builds the result in a copy and stores it in column_ after CheckColumnDefinition has found no
// problem, so a refused OK changes nothing. For a built-in column the display name is the one
// thing taken over.
bool DbColumnDialog::TakeColumn() {
  DbColumn c = column_;
  const bool builtIn = index_ >= 0 && index_ < 3;
  c.label = name_->GetValue().Strip(wxString::both).utf8_string();
  if (!builtIn) {
    c.name = id_->GetValue().Strip(wxString::both).utf8_string();
    if (c.name.empty()) return false;
    c.kind = kTypes[static_cast<std::size_t>(std::max(0, type_->GetSelection()))].kind;
    c.scale = c.kind == DbColumnKind::Decimal ? scale_->GetValue() : 0;
    // lists_ may still hold values defined before the type was changed; they are dropped here if
    // the new type takes no list.
    c.valueList = TakesValueList(c.kind) ? lists_.valueList : std::string();
    c.enumerated = TakesValueList(c.kind) && lists_.enumerated;
    // A type without a value list gets "~" whatever the box holds. The text is compared as well as
    // the selection because the user may type the entry instead of picking it.
    if (!TakesValueList(c.kind) || default_->GetSelection() == 0 || default_->GetValue() == kLastInput)
      c.defaultValue = "~";
    else
      c.defaultValue = default_->GetValue().Strip(wxString::both).utf8_string();
    // The check box can still be ticked after being disabled for a file column, so its kind is
    // tested again.
    c.indexed = c.kind != DbColumnKind::File && indexed_->GetValue();
    c.visible = visible_->GetValue();
  }
  // A built-in column keeps its former label when the field is blank; a user column is left
  // without one, and the wizard's list then shows its ID.
  if (c.label.empty()) c.label = builtIn ? column_.label : std::string();
  const std::string problem = CheckColumnDefinition(c, columns_, index_);
  if (!problem.empty()) {
    Complain(this, problem);
    return false;
  }
  column_ = c;
  return true;
}

DbSourcePanel::DbSourcePanel(wxWindow* parent, const std::vector<std::string>& drivers,
                             const DbConnectionSettings& start, bool autoConnect)
    : wxPanel(parent) {
  auto* grid = new wxFlexGridSizer(2, 4, 8);
  grid->AddGrowableCol(1);
  const auto row = [&](const char* label, wxWindow* control) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
  };
  driver_ = new wxChoice(this, wxID_ANY);
  for (const std::string& d : drivers) driver_->Append(ToWx(d));
  // The item's position in the choice equals its position in `drivers`, which lets the loop below
  // use `i` as a selection.
  int found = driver_->FindString(ToWx(start.driver), true);
  // Without a stored choice the embedded SQLite database is the one that needs no server.
  for (std::size_t i = 0; found == wxNOT_FOUND && i < drivers.size(); ++i)
    if (DbKindFromDriver(drivers[i]) == DbKind::Sqlite) found = static_cast<int>(i);
  // If neither the stored driver nor a SQLite one is installed, the first is taken. An empty list
  // leaves nothing selected, and Complete then answers false.
  driver_->SetSelection(found != wxNOT_FOUND ? found : drivers.empty() ? wxNOT_FOUND : 0);
  row("Driver:", driver_);
  server_ = new wxTextCtrl(this, wxID_ANY, start.host.empty() ? wxString("localhost") : ToWx(start.host));
  row("Server:", server_);
  user_ = new wxTextCtrl(this, wxID_ANY, ToWx(start.user));
  row("User:", user_);
  password_ = new wxTextCtrl(this, wxID_ANY, ToWx(start.password), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
  row("Password:", password_);
  database_ = new wxTextCtrl(this, wxID_ANY, start.database.empty() ? wxString("DIMAGE") : ToWx(start.database));
  row("Database:", database_);
  grid->AddSpacer(0);
  grid->Add(new wxStaticText(this, wxID_ANY, kIdHint));
  autoConnect_ = new wxCheckBox(this, wxID_ANY, "Connect automatically when the application starts");
  autoConnect_->SetValue(autoConnect);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 0, wxEXPAND | wxALL, 10);
  sizer->Add(autoConnect_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(sizer);
  // `changed` is looked up when the event arrives, because the owner sets it after this
  // constructor has returned.
  const auto notify = [this](wxCommandEvent&) {
    if (changed) changed();
  };
  driver_->Bind(wxEVT_CHOICE, notify);
  for (wxTextCtrl* t : {server_, user_, password_, database_}) t->Bind(wxEVT_TEXT, notify);
}

// Tells whether the input is enough to try a connection; the owners enable OK or Next by it.
// SQLite needs no server, other drivers do.
bool DbSourcePanel::Complete() const {
  if (driver_->GetSelection() == wxNOT_FOUND) return false;
  const DbConnectionSettings s = Settings();
  if (DbKindFromDriver(s.driver) != DbKind::Sqlite && s.host.empty()) return false;
  return IsValidDatabaseName(s.database);
}

// The fields are trimmed except for the password, where a leading or trailing blank may belong to
// it.
DbConnectionSettings DbSourcePanel::Settings() const {
  DbConnectionSettings s;
  if (driver_->GetSelection() != wxNOT_FOUND) s.driver = driver_->GetStringSelection().utf8_string();
  s.host = server_->GetValue().Strip(wxString::both).utf8_string();
  s.user = user_->GetValue().Strip(wxString::both).utf8_string();
  s.password = password_->GetValue().utf8_string();
  s.database = database_->GetValue().Strip(wxString::both).utf8_string();
  return s;
}

bool DbSourcePanel::AutoConnect() const { return autoConnect_->GetValue(); }

DbConnectDialog::DbConnectDialog(wxWindow* parent, const std::vector<std::string>& drivers,
                                 const DbConnectionSettings& start, bool autoConnect)
    : wxDialog(parent, wxID_ANY, "Connect to Database") {
  source_ = new DbSourcePanel(this, drivers, start, autoConnect);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(source_, 1, wxEXPAND);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(sizer);
  source_->changed = [this] {
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(source_->Complete());
  };
  // No event has been sent for the starting values, so OK gets its first state from this call,
  // after the buttons were made.
  source_->changed();
}

DbWizard::DbWizard(wxWindow* parent, const std::vector<std::string>& drivers, const DbConnectionSettings& start,
                   bool autoConnect, std::vector<DbColumn> columns)
    : wxWizard(parent, wxID_ANY, "New Database"), user_(std::move(columns)) {
  first_ = new wxWizardPageSimple(this);
  source_ = new DbSourcePanel(first_, drivers, start, autoConnect);
  auto* firstSizer = new wxBoxSizer(wxVERTICAL);
  firstSizer->Add(new wxStaticText(first_, wxID_ANY, "Step 1: the data source"), 0, wxALL, 4);
  firstSizer->Add(source_, 1, wxEXPAND);
  first_->SetSizer(firstSizer);

  second_ = new wxWizardPageSimple(this);
  list_ = new wxListCtrl(second_, wxID_ANY, wxDefaultPosition, wxSize(420, 220),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  list_->AppendColumn("ID", wxLIST_FORMAT_LEFT, 130);
  list_->AppendColumn("Name", wxLIST_FORMAT_LEFT, 130);
  list_->AppendColumn("Type", wxLIST_FORMAT_LEFT, 150);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  // The handler keeps its own copy of `action`, as the parameter is gone when the button is
  // pressed.
  const auto button = [&](const char* text, std::function<void()> action) {
    auto* b = new wxButton(second_, wxID_ANY, text);
    b->Bind(wxEVT_BUTTON, [action](wxCommandEvent&) { action(); });
    buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
  };
  const auto selected = [this] { return static_cast<int>(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)); };
  // Built anew at each call, so the column dialog sees the current columns at the same positions
  // as the list's rows.
  const auto all = [this] {
    std::vector<DbColumn> columns = BuiltInColumns();
    columns.insert(columns.end(), user_.begin(), user_.end());
    return columns;
  };
  button("Add...", [this, all] {
    DbColumn fresh;
    DbColumnDialog dialog(this, fresh, all(), -1, true);
    if (dialog.ShowModal() == wxID_OK) AddColumn(dialog.Column());
  });
  button("Edit...", [this, selected, all] {
    const int row = selected();
    // Covers the built-in rows and also -1, which GetNextItem gives when nothing is selected.
    if (row < 3) return;
    DbColumnDialog dialog(this, user_[static_cast<std::size_t>(row - 3)], all(), row, true);
    if (dialog.ShowModal() == wxID_OK) ReplaceColumn(row, dialog.Column());
  });
  button("Delete", [this, selected] { DeleteColumn(selected()); });
  button("Up", [this, selected] { MoveColumn(selected(), -1); });
  button("Down", [this, selected] { MoveColumn(selected(), 1); });
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(list_, 1, wxEXPAND | wxRIGHT, 6);
  row->Add(buttons, 0);
  auto* secondSizer = new wxBoxSizer(wxVERTICAL);
  secondSizer->Add(new wxStaticText(second_, wxID_ANY, "Step 2: the columns of each record"), 0, wxALL, 4);
  secondSizer->Add(row, 1, wxEXPAND);
  second_->SetSizer(secondSizer);
  wxWizardPageSimple::Chain(first_, second_);
  GetPageAreaSizer()->Add(first_);
  GetPageAreaSizer()->Add(second_);
  // Refill ends in UpdateButtons, which asks source_ and looks at second_, so both have to exist
  // by now.
  Refill();
  source_->changed = [this] { UpdateButtons(); };
  // The current page has changed when this event arrives, so the forward button is set for the
  // page now shown.
  Bind(wxEVT_WIZARD_PAGE_SHOWN, [this](wxWizardEvent& e) {
    UpdateButtons();
    e.Skip();
  });
  // Going back is not held up. Going forward needs a complete source on the first page and at
  // least one user column on the second, whatever state the button is in.
  Bind(wxEVT_WIZARD_PAGE_CHANGING, [this](wxWizardEvent& e) {
    if (e.GetDirection() && e.GetPage() == first_ && !source_->Complete()) e.Veto();
    if (e.GetDirection() && e.GetPage() == second_ && user_.empty()) e.Veto();
  });
}

bool DbWizard::Run() { return RunWizard(first_); }

// Before the wizard runs there is no current page, so the first page's rule applies. The forward
// button is the same window on both pages, hence one place that decides.
void DbWizard::UpdateButtons() {
  wxWindow* forward = FindWindow(wxID_FORWARD);
  if (!forward) return;
  forward->Enable(GetCurrentPage() == second_ ? !user_.empty() : source_->Complete());
}

// Rebuilds the whole list from user_, which loses the selection; MoveColumn sets it again.
void DbWizard::Refill() {
  list_->DeleteAllItems();
  std::vector<DbColumn> columns = BuiltInColumns();
  columns.insert(columns.end(), user_.begin(), user_.end());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const long item = list_->InsertItem(static_cast<long>(i), ToWx(columns[i].name));
    list_->SetItem(item, 1, ToWx(columns[i].label.empty() ? columns[i].name : columns[i].label));
    list_->SetItem(item, 2, TypeText(columns[i].kind));
  }
  UpdateButtons();
}

void DbWizard::AddColumn(const DbColumn& column) {
  user_.push_back(column);
  Refill();
}

void DbWizard::ReplaceColumn(int row, const DbColumn& column) {
  // With two user columns rows 3 and 4 pass; a built-in row, row 5 and the -1 of no selection are
  // ignored.
  if (row < 3 || row - 3 >= static_cast<int>(user_.size())) return;
  user_[static_cast<std::size_t>(row - 3)] = column;
  Refill();
}

void DbWizard::DeleteColumn(int row) {
  if (row < 3 || row - 3 >= static_cast<int>(user_.size())) return;
  user_.erase(user_.begin() + (row - 3));
  Refill();
}

// Swaps a user column with its neighbour; `by` is -1 or 1. Row 3 moved up gives from 0 and to -1
// and is refused, so a user column cannot climb among the built-in ones.
void DbWizard::MoveColumn(int row, int by) {
  const int from = row - 3, to = from + by;
  if (from < 0 || to < 0 || from >= static_cast<int>(user_.size()) || to >= static_cast<int>(user_.size())) return;
  std::swap(user_[static_cast<std::size_t>(from)], user_[static_cast<std::size_t>(to)]);
  Refill();
  // The moved column is selected at its new row, so pressing the button again moves the same
  // column on.
  list_->SetItemState(to + 3, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// self_ goes first: the callbacks that the closing window may still run then find no DbCommands to
// work on.
DbCommands::~DbCommands() {
  self_.reset();
  CloseWindow();
}

// Both members are cleared before anything is called on the window, so a nested call returns at
// the first test and the destroy handler finds nothing left to clear.
void DbCommands::CloseWindow() {
  if (!host_) return;
  wxWindow* host = host_;
  DbWindow* window = window_;
  window_ = nullptr;
  host_ = nullptr;
  // Done while the database is still in the slot, so a value being typed can be written.
  if (window) window->FinishEdit();
  // A frame being deleted takes its documents along.
  if (wxWindow* top = wxGetTopLevelParent(host); top && top != host && top->IsBeingDeleted()) return;
  // The window first: it keeps its date range and find history at once for the next one.
  if (window) window->Destroy();
  host->Destroy();
}

// The settings as the user entered them, not yet resolved against the data folder. Without a
// profile they are empty, which ConnectFromSettings answers with its "No database" message.
DbConnectionSettings DbCommands::StoredSettings() const {
  DbConnectionSettings s;
  if (!env_.profile) return s;
  s.driver = env_.profile->GetString("Db", "Source", "").utf8_string();
  s.host = env_.profile->GetString("Db", "Host", "localhost").utf8_string();
  s.user = env_.profile->GetString("Db", "User", "").utf8_string();
  s.database = env_.profile->GetString("Db", "Db", "").utf8_string();
  s.password = LoadDbPassword(DbPasswordFile(env_.dataFolder));
  return s;
}

void DbCommands::SaveSettings(const DbConnectionSettings& s, bool autoConnect) const {
  if (!env_.profile) return;
  env_.profile->WriteString("Db", "Source", ToWx(s.driver));
  env_.profile->WriteString("Db", "Host", ToWx(s.host));
  env_.profile->WriteString("Db", "User", ToWx(s.user));
  env_.profile->WriteString("Db", "Db", ToWx(s.database));
  // The password stays out of the profile: a file only the user can read.
  env_.profile->WriteString("Db", "Password", wxString());
  env_.profile->WriteInt("Db", "AutoConnect", autoConnect ? 1 : 0);
  std::string error;
  // A password that could not be stored is reported, but the caller carries on with the other
  // settings saved.
  if (!StoreDbPassword(DbPasswordFile(env_.dataFolder), s.password, error)) Complain(env_.frame, error);
}

// Opens the stored database without touching the slot; the callers decide what becomes of it. Null
// comes with the reason in `error`.
std::shared_ptr<ImageDatabase> DbCommands::ConnectFromSettings(std::string& error) const {
  const DbConnectionSettings s = StoredSettings();
  if (s.driver.empty() || s.database.empty()) {
    error = "No database is set up yet: use View > Database > New or Connect.";
    return nullptr;
  }
  const DbConnectionSettings resolved =
      DbSettingsFromProfile(s.driver, s.host, s.user, s.password, s.database, env_.dataFolder);
  std::shared_ptr<ImageDatabase> db = ImageDatabase::Open(resolved, true, error);
  // A database that opens but fails the schema check is let go again, so callers get a usable one
  // or null.
  if (db && !db->CheckSchema(error)) db.reset();
  return db;
}

bool DbCommands::Adopt(std::shared_ptr<ImageDatabase> db) {
  if (!env_.slot) return false;
  // The old window is closed before the slot changes, so its last edit goes to the database it was
  // showing.
  CloseWindow();
  *env_.slot = std::move(db);
  ShowWindow();
  return true;
}

// Brings an open window forward, or else has one made: by openDocument if that is set, and
// otherwise in a frame of its own.
void DbCommands::ShowWindow() {
  if (!Connected()) return;
  if (window_) {
    if (env_.activateDocument)
      env_.activateDocument(host_);
    else
      host_->Raise();
    return;
  }
  if (env_.openDocument) {
    env_.openDocument();
    return;
  }
  auto* frame = new wxFrame(env_.frame, wxID_ANY, ui::UiText("ids_db"), wxDefaultPosition, wxSize(1000, 640));
  frame->CreateStatusBar(2);
  wxWindow* view = MakeWindow(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view, 1, wxEXPAND);
  frame->SetSizer(sizer);
  frame->Layout();
  frame->Show();
}

// Returns a child of `host` in any case: an empty panel if there is no database or a window
// already exists, since window_ and host_ can follow just one.
wxWindow* DbCommands::MakeWindow(wxWindow* host) {
  if (!Connected() || window_) return new wxPanel(host);
  const bool like = env_.profile && LoadDbOptions(*env_.profile).likePattern;
  // Locked anew in each callback: once the destructor has reset self_, the lock gives null and the
  // callback does nothing.
  const std::weak_ptr<DbCommands*> self = self_;
  window_ = new DbWindow(host, *env_.slot, env_.openImage,
                         [self]() -> std::shared_ptr<ImageDatabase> {
                           const auto commands = self.lock();
                           if (!commands) return nullptr;
                           std::string error;
                           std::shared_ptr<ImageDatabase> db = (*commands)->ConnectFromSettings(error);
                           // The reconnected database also replaces the one in the slot, so that
                           // the window and the commands go on with the same connection.
                           if (db && (*commands)->env_.slot) *(*commands)->env_.slot = db;
                           return db;
                         },
                         50, like, env_.profile, env_.thumbnailDecode);
  window_->SetDesktop(env_.desktop);
  window_->SetReportHost(env_.reportHost);
  window_->SetOptionsCommand([self] {
    if (const auto commands = self.lock()) (*commands)->Options();
  });
  // Restores the range kept from the previous window; the keeper set next records the new one for
  // its successor.
  if (savedRange_) window_->SetDateRange(savedRange_->first, savedRange_->second);
  window_->SetRangeKeeper([self](const std::pair<wxDateTime, wxDateTime>& range) {
    if (const auto commands = self.lock()) (*commands)->savedRange_ = range;
  });
  window_->Bind(wxEVT_DESTROY, [self](wxWindowDestroyEvent& e) {
    // Destroy events of child windows travel up to this handler too, so the sender is compared
    // before the members are cleared.
    if (const auto commands = self.lock(); commands && e.GetEventObject() == (*commands)->window_) {
      (*commands)->window_ = nullptr;
      (*commands)->host_ = nullptr;
    }
    e.Skip();
  });
  // Closed by the user or with the program: a value still being typed is written first.
  DbWindow* view = window_;
  host->Bind(wxEVT_CLOSE_WINDOW, [view, self](wxCloseEvent& e) {
    // `view` is used only while it is still the current window; the host may close after the view
    // has gone.
    if (const auto commands = self.lock(); commands && (*commands)->window_ == view) view->FinishEdit();
    e.Skip();
  });
  if (env_.showStatus) {
    window_->SetStatusSink(env_.showStatus);
    // An activated document gets its kind's panes anew: the texts follow once they stand.
    host->Bind(wxEVT_ACTIVATE, [view](wxActivateEvent& e) {
      e.Skip();
      if (e.GetActive()) view->CallAfter([view] { view->RepeatStatus(); });
    });
  }
  host_ = host;
  return window_;
}

// The wizard starts with the columns of an attempt that failed, if there was one. Cancelling saves
// nothing, as the settings are written in NewFrom.
bool DbCommands::New() {
  const DbConnectionSettings start = StoredSettings();
  const bool autoConnect = env_.profile && env_.profile->GetInt("Db", "AutoConnect", 0) != 0;
  DbWizard wizard(env_.frame, ListOdbcDrivers(), start, autoConnect, draftColumns_);
  if (!(env_.runWizard ? env_.runWizard(wizard) : wizard.Run())) return false;
  return NewFrom(wizard.Source()->Settings(), wizard.Source()->AutoConnect(), wizard.UserColumns());
}

bool DbCommands::NewFrom(const DbConnectionSettings& s, bool autoConnect, const std::vector<DbColumn>& columns) {
  // Saved before anything is created, so a failed attempt finds its connection settings filled in
  // when New is chosen again.
  SaveSettings(s, autoConnect);
  const DbConnectionSettings resolved =
      DbSettingsFromProfile(s.driver, s.host, s.user, s.password, s.database, env_.dataFolder);
  std::string error;
  // The columns the user defined are not lost with a database that could not be made.
  const auto fail = [&] {
    draftColumns_ = columns;
    if (!columns.empty()) error += "\n\nThe columns you defined are kept: choose New again to try once more.";
    Complain(env_.frame, error);
    return false;
  };
  // An SQLite database is a file and needs just its folder. For the others except Oracle, the
  // server is opened first with `false` and told to create the database, which the Open below then
  // connects to.
  if (DbKindFromDriver(s.driver) == DbKind::Sqlite) {
    std::error_code ec;
    // Passing `ec` keeps a failure from throwing.
    std::filesystem::create_directories(std::filesystem::path(resolved.database).parent_path(), ec);
  } else if (DbKindFromDriver(s.driver) != DbKind::Oracle) {
    std::unique_ptr<ImageDatabase> server = ImageDatabase::Open(resolved, false, error);
    if (!server || !server->CreateDatabase(s.database, error)) return fail();
  }
  std::shared_ptr<ImageDatabase> db = ImageDatabase::Open(resolved, true, error);
  if (!db || !db->CreateSchema(columns, error)) return fail();
  // The draft is dropped once the schema stands; up to here each failure keeps it.
  draftColumns_.clear();
  return Adopt(std::move(db));
}

// An existing connection is shown as it is; to choose another database the user has to disconnect
// first.
bool DbCommands::Connect() {
  if (Connected()) {
    ShowWindow();
    return true;
  }
  const bool autoConnect = env_.profile && env_.profile->GetInt("Db", "AutoConnect", 0) != 0;
  DbConnectDialog dialog(env_.frame, ListOdbcDrivers(), StoredSettings(), autoConnect);
  if (dialog.ShowModal() != wxID_OK) return false;
  return ConnectWith(dialog.Source()->Settings(), dialog.Source()->AutoConnect());
}

// Connects from the settings just saved rather than from the argument, so what is tried here is
// what a later connection from the profile will use.
bool DbCommands::ConnectWith(const DbConnectionSettings& settings, bool autoConnect) {
  SaveSettings(settings, autoConnect);
  std::string error;
  std::shared_ptr<ImageDatabase> db = ConnectFromSettings(error);
  if (!db) {
    Complain(env_.frame, error);
    return false;
  }
  return Adopt(std::move(db));
}

void DbCommands::Disconnect() {
  // The window goes first, while its database is still in the slot.
  CloseWindow();
  if (env_.slot) env_.slot->reset();
}

bool DbCommands::Drop() {
  if (!Connected()) return false;
  if (ui::ShowMessageBox(env_.frame,
                         "Delete every record, image and column of the connected database? This cannot be undone.",
                         wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, "Database") != wxYES)
    return false;
  // This copy keeps the connection alive when Disconnect empties the slot, so the window is closed
  // before its tables disappear.
  std::shared_ptr<ImageDatabase> db = *env_.slot;
  Disconnect();
  std::string error;
  if (!db->DropSchema(error)) Complain(env_.frame, error);
  // True says that the user agreed and the connection was given up; a failure of DropSchema has
  // been shown but does not change the result.
  return true;
}

// Missing entries read as normal search, date format 0 and two decimals; ClampedDisplayFormat
// brings odd numbers into range.
DbOptions LoadDbOptions(const settings::Profile& profile) {
  DbOptions o;
  o.likePattern = profile.GetInt("Db", "Search", 0) != 0;
  o.format = ClampedDisplayFormat(profile.GetInt("Db", "DateFormat", 0),
                                  profile.GetInt("Db", "Decimal", kDbDefaultDecimals));
  return o;
}

void StoreDbOptions(const settings::Profile& profile, const DbOptions& options) {
  profile.WriteInt("Db", "Search", options.likePattern ? 1 : 0);
  profile.WriteInt("Db", "Decimal", static_cast<std::uint32_t>(std::clamp(options.format.decimals, 0, kDbMaxDecimals)));
  // The upper bound is 8 and not 7, so that a profile holding the older value keeps it.
  profile.WriteInt("Db", "DateFormat", static_cast<std::uint32_t>(std::clamp(options.format.dateFormat, 0, 8)));
}

DbOptionsDialog::DbOptionsDialog(wxWindow* parent, const DbOptions& start)
    : wxDialog(parent, wxID_ANY, "Database Options"), storedDateFormat_(start.format.dateFormat) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* search = new wxStaticBoxSizer(wxVERTICAL, this, "Text Search Mode");
  // wxRB_GROUP starts the group that like_ joins by being created next; the order makes the two
  // exclude each other.
  normal_ = new wxRadioButton(search->GetStaticBox(), wxID_ANY, "Normal mode, use * as the wildcard",
                              wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  like_ = new wxRadioButton(search->GetStaticBox(), wxID_ANY, "SQL mode, use the SQL LIKE syntax");
  (start.likePattern ? like_ : normal_)->SetValue(true);
  search->Add(normal_, 0, wxALL, 4);
  search->Add(like_, 0, wxALL, 4);
  search->Add(new wxStaticText(search->GetStaticBox(), wxID_ANY,
                               "In SQL mode % stands for any text and _ for one character."),
              0, wxALL, 4);
  auto* number = new wxStaticBoxSizer(wxHORIZONTAL, this, "Floating point number");
  number->Add(new wxStaticText(number->GetStaticBox(), wxID_ANY, "Decimal places:"), 0,
              wxALIGN_CENTER_VERTICAL | wxALL, 4);
  decimals_ = new wxChoice(number->GetStaticBox(), wxID_ANY);
  // The item's position is the number of decimals, which Options relies on when it reads the
  // selection back.
  for (int i = 0; i <= kDbMaxDecimals; ++i) decimals_->Append(wxString::Format("%d", i));
  decimals_->SetSelection(std::clamp(start.format.decimals, 0, kDbMaxDecimals));
  number->Add(decimals_, 0, wxALL, 4);
  auto* date = new wxStaticBoxSizer(wxHORIZONTAL, this, "Date");
  date->Add(new wxStaticText(date->GetStaticBox(), wxID_ANY, "Format:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  dateFormat_ = new wxChoice(date->GetStaticBox(), wxID_ANY);
  for (const char* name : kDbDateFormatNames) dateFormat_->Append(name);
  // A stored 8 would lie past the last of the eight entries and is shown as entry 7.
  dateFormat_->SetSelection(std::clamp(start.format.dateFormat, 0, 7));
  date->Add(dateFormat_, 0, wxALL, 4);
  for (wxSizer* group : std::initializer_list<wxSizer*>{search, number, date}) sizer->Add(group, 0, wxEXPAND | wxALL, 6);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(sizer);
}

DbOptions DbOptionsDialog::Options() const {
  DbOptions o;
  o.likePattern = like_->GetValue();
  // max turns a choice without selection (-1) into 0.
  o.format.decimals = std::max(0, decimals_->GetSelection());
  const int chosen = std::max(0, dateFormat_->GetSelection());
  // 8 is shown as 7 (the same format) and stays 8 unless the user picks another.
  o.format.dateFormat = storedDateFormat_ == 8 && chosen == 7 ? 8 : chosen;
  return o;
}

bool DbCommands::Options() {
  if (!env_.profile) return false;
  const DbOptions before = LoadDbOptions(*env_.profile);
  // The dialog belongs to the database window while that is open, and otherwise to the program's
  // frame.
  DbOptionsDialog dialog(window_ ? static_cast<wxWindow*>(window_) : env_.frame, before);
  if ((env_.runOptions ? env_.runOptions(dialog) : dialog.ShowModal()) != wxID_OK) return false;
  return ApplyOptions(dialog.Options());
}

// Stores the options and passes them to an open window at once. With none open, MakeWindow reads
// the search mode from the profile for the next one.
bool DbCommands::ApplyOptions(const DbOptions& options) {
  if (!env_.profile) return false;
  StoreDbOptions(*env_.profile, options);
  if (window_) {
    window_->SetLikePattern(options.likePattern);
    window_->SetDisplayFormat(options.format);
  }
  return true;
}

}  // namespace lumavist::database
