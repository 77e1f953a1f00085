// The wizard, the connection commands and the column dialog on a display (Xvfb); New,
// Connect, Disconnect and Drop, and column management from the window, on SQLite and on
// a PostgreSQL server.
#include "database/db_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "database/db_window.h"
#include "database/tests/db_test_servers.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"

namespace lumavist::database {
namespace {

// These tests drive the wizard and the column dialog as objects, with no DbCommands and no
// database behind them. wx is started once for the whole suite. Message boxes go to hook_, which
// notes the text and answers OK, so a refusal can be checked without a person at the display.
class DbSetupUi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("db_setup_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  std::vector<wxString> boxes_;
  // The callback writes to boxes_, so the hook is declared after it: members are destroyed in
  // reverse order, and the hook goes before the vector.
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return wxOK;
  }};
};

TEST_F(DbSetupUi, TheWizardGoesOnOnlyWithAUsableSourceAndFinishesWithAUserColumn) {
  // unixODBC lists the server's driver first here; with no stored choice SQLite is offered.
  auto* wizard = new DbWizard(nullptr, {"PostgreSQL Unicode", "SQLite3"}, DbConnectionSettings(), false);
  DbSourcePanel* source = wizard->Source();
  EXPECT_EQ(source->Driver()->GetStringSelection(), "SQLite3");
  EXPECT_EQ(source->Database()->GetValue(), "DIMAGE");
  EXPECT_TRUE(source->Complete());
  // One name for each refusal: a leading digit, a hyphen, nothing at all, and a blank inside.
  for (const char* bad : {"2images", "my-db", "", "a b"}) {
    source->Database()->SetValue(bad);
    EXPECT_FALSE(source->Complete()) << bad;
  }
  source->Database()->SetValue("Images2");
  EXPECT_TRUE(source->Complete());
  // Entry 0 is "PostgreSQL Unicode", the first driver in the list given to the constructor. The
  // database name is still the valid "Images2", so the empty server alone makes the page
  // incomplete.
  source->Driver()->SetSelection(0);
  source->Server()->SetValue("");
  EXPECT_FALSE(source->Complete()) << "a server kind needs its server";
  source->Server()->SetValue("db.lab:5432");
  const DbConnectionSettings s = source->Settings();
  EXPECT_EQ(s.driver, "PostgreSQL Unicode");
  EXPECT_EQ(s.host, "db.lab:5432");

  ASSERT_TRUE(wizard->ShowPage(wizard->ColumnsPage()));
  // wxWizard uses the wxID_FORWARD button for both Next and Finish; on the last page it is Finish.
  // The page is shown directly, without going through Next.
  wxWindow* finish = wizard->FindWindow(wxID_FORWARD);
  ASSERT_TRUE(finish);
  EXPECT_FALSE(finish->IsEnabled()) << "no user column yet";
  DbColumn a, b;
  a.name = "Sample";
  b.name = "Count";
  b.kind = DbColumnKind::Int32;
  wizard->AddColumn(a);
  wizard->AddColumn(b);
  EXPECT_TRUE(finish->IsEnabled());
  // Three built-in columns fill rows 0 to 2, so the two user columns make five rows and start at
  // row 3. MoveColumn and DeleteColumn take these list rows, not positions among the user columns.
  EXPECT_EQ(wizard->List()->GetItemCount(), 5);
  EXPECT_EQ(wizard->List()->GetItemText(3), "Sample");
  // Row 4 moves up by one: Count takes row 3 and Sample goes down to row 4.
  wizard->MoveColumn(4, -1);
  EXPECT_EQ(wizard->List()->GetItemText(3), "Count");
  // One more step up would put Count at row 2, among the built-ins, so the call has to leave the
  // list as it is.
  wizard->MoveColumn(3, -1);
  EXPECT_EQ(wizard->List()->GetItemText(3), "Count") << "no user column moves above the built-ins";
  wizard->DeleteColumn(1);
  EXPECT_EQ(wizard->UserColumns().size(), 2u) << "built-ins are not deleted";
  // The same row twice: once the first user column is gone, the second moves up into row 3. With
  // both deleted, Finish must be disabled again.
  wizard->DeleteColumn(3);
  wizard->DeleteColumn(3);
  EXPECT_FALSE(finish->IsEnabled());
  wizard->Destroy();
}

// The dialog checks in two stages. The OK button follows the form of the id while it is typed;
// TakeColumn then checks the whole column against the other columns and the chosen type, and
// returns false if it is refused.
TEST_F(DbSetupUi, TheColumnDialogRefusesWhatTheDatabaseCannotTake) {
  std::vector<DbColumn> all = BuiltInColumns();
  DbColumn sample;
  sample.name = "Sample";
  all.push_back(sample);
  // The -1 says that the column has no place in the list yet; a column being changed passes its
  // own index there.
  DbColumnDialog dialog(nullptr, DbColumn(), all, -1, true);
  wxWindow* ok = dialog.FindWindow(wxID_OK);
  ASSERT_TRUE(ok);
  dialog.Id()->SetValue("1abc");
  EXPECT_FALSE(ok->IsEnabled());
  dialog.Id()->SetValue("a_b");
  EXPECT_FALSE(ok->IsEnabled());
  // The form of the id is valid, so OK is enabled. The clash with "Sample" is found only by
  // TakeColumn, which ignores case and reports it in a message box.
  dialog.Id()->SetValue("SAMPLE");
  EXPECT_TRUE(ok->IsEnabled());
  EXPECT_FALSE(dialog.TakeColumn()) << "the id differs only in case";
  ASSERT_EQ(boxes_.size(), 1u);
  dialog.Id()->SetValue("Small");
  dialog.Type()->SetSelection(1);  // small integer
  // Setting a wxChoice from code sends no event, so the controls that depend on the type must be
  // updated by hand after each SetSelection.
  dialog.UpdateControls();
  // 40000 is above 32767, the top of the 16-bit range, and the message must name that range.
  dialog.Default()->SetValue("40000");
  EXPECT_FALSE(dialog.TakeColumn());
  EXPECT_NE(boxes_.back().Find("-32768 to 32767"), wxNOT_FOUND) << boxes_.back();
  // Entry 0 of the default list stands for the last input and is stored as "~", not as the text
  // the user sees.
  dialog.Default()->SetSelection(0);
  ASSERT_TRUE(dialog.TakeColumn());
  EXPECT_EQ(dialog.Column().defaultValue, "~") << "the last input entry";
  EXPECT_EQ(dialog.Column().kind, DbColumnKind::SmallInt);
  dialog.Type()->SetSelection(6);  // file
  dialog.UpdateControls();
  // SetValue works on a disabled checkbox too, so the tick stays in the control. TakeColumn itself
  // has to drop it for a file column, which is what the check on the result proves.
  dialog.Indexed()->SetValue(true);
  EXPECT_FALSE(dialog.Indexed()->IsEnabled());
  ASSERT_TRUE(dialog.TakeColumn());
  EXPECT_FALSE(dialog.Column().indexed) << "a file column has no index";
  dialog.Type()->SetSelection(0);
  dialog.UpdateControls();
  ASSERT_TRUE(dialog.Define()->IsEnabled());
  // The callbacks take the place of the modal loops: the outer one works the value list dialog,
  // the inner one types a single value for each AddValue. A value that TakeValue refuses ends as
  // Cancel and is not added.
  ASSERT_TRUE(dialog.DefineValues([](DbValueDialog& values) {
    for (const char* typed : {"a", " b;c "}) {
      values.AddValue([typed](DbValueNameDialog& one) {
        one.Edit()->SetValue(typed);
        return one.TakeValue() ? wxID_OK : wxID_CANCEL;
      });
    }
    values.EnumType()->SetValue(true);
    values.Accept();
    return wxID_OK;
  }));
  // The blanks around " b;c " are trimmed, and the semicolon stays part of the one value. The last
  // line appears because EnumType was ticked.
  EXPECT_EQ(dialog.Values()->GetValue(), "a\nb;c\n(only these values)");
  // "c" would pass if "b;c" had been split at its semicolon, so this also checks that the value is
  // kept whole.
  dialog.Default()->SetValue("c");
  EXPECT_FALSE(dialog.TakeColumn()) << "not one of the listed values";
  dialog.Default()->SetValue("b;c");
  ASSERT_TRUE(dialog.TakeColumn());
  // Semicolons separate the stored values, so one inside a value is written as "$$": "a" and "b;c"
  // become "a;b$$c".
  EXPECT_EQ(dialog.Column().valueList, "a;b$$c");
}

// Runs DbCommands against a real database of the kind given by the test parameter. The commands
// put the open connection into slot_, which the tests also use to insert records; dialogs are
// answered by runOptions_ and runWizard_, and message boxes by answer_. Each test gets a new
// fixture, and so its own folder, profile and connection.
class DbCommandsTest : public testing::DbKindFixture {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("db_commands_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    DbKindFixture::SetUp();
    // The base SetUp may skip or fail the test. Nothing is built then, and since TearDown still
    // runs, it has to cope with an empty commands_ and a null frame_.
    if (IsSkipped() || HasFatalFailure()) return;
    db_.reset();
    frame_ = new wxFrame(nullptr, wxID_ANY, "db");
    DbCommands::Environment env;
    env.frame = frame_;
    env.profile = &profile_;
    // The folder is only named here, not created. The failed New test relies on that when it puts
    // a plain file at this path.
    env.dataFolder = folder_temp_.path() / "data";
    env.slot = &slot_;
    env.openImage = [](const DbBlob&) {};
    // A test that sets no callback gets Cancel here, and false from the wizard below, so an
    // unexpected dialog changes nothing.
    env.runOptions = [this](DbOptionsDialog& dialog) { return runOptions_ ? runOptions_(dialog) : wxID_CANCEL; };
    env.runWizard = [this](DbWizard& wizard) { return runWizard_ && runWizard_(wizard); };
    commands_ = std::make_unique<DbCommands>(env);
  }
  void TearDown() override {
    // The commands go first because they were given pointers to the frame, the profile and the
    // slot. Events still queued are handled before the slot is released.
    commands_.reset();
    if (frame_) frame_->Destroy();
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    slot_.reset();
    DbKindFixture::TearDown();
  }
  // What the wizard's first page gives: for SQLite a database name (the file goes to the
  // data folder), for PostgreSQL a new database on the test server.
  DbConnectionSettings WizardSettings() {
    DbConnectionSettings s = Settings();
    if (GetParam() == DbKind::Sqlite) {
      s.database = "Images";
    } else {
      // The counter makes the names differ within one run and the process id sets runs on the same
      // server apart: the first call in process 4321 gives "wizard14321". Each call names a new
      // database, so a test that needs the same one again must keep the returned settings.
      s.database = "wizard" + std::to_string(++made_) + std::to_string(::getpid());
      // A semicolon separates the entries of an ODBC connection string and an apostrophe ends an
      // SQL string, so this password works only where it is quoted properly.
      s.password = "pw;'x";
    }
    return s;
  }
  // Sample has a display name that differs from its id, so the tests can tell which of the two a
  // header shows. Records give their values in this order, Sample and then Count.
  std::vector<DbColumn> Columns() {
    std::vector<DbColumn> c(2);
    c[0].name = "Sample";
    c[0].label = "Sample name";
    c[1].name = "Count";
    c[1].kind = DbColumnKind::Int32;
    c[1].indexed = true;
    return c;
  }
  // The order of these members matters: registry_ takes its path from folder_temp_, and the
  // variable is already set when profile_ is constructed. Destruction runs the other way, so the
  // folder outlasts both.
  testsupport::TempDir folder_temp_{"db_commands"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", (folder_temp_.path() / "registry").string()};
  const settings::Profile profile_{"Software\\Varnoth\\DbTest\\DbTest"};
  std::shared_ptr<ImageDatabase> slot_;
  wxFrame* frame_ = nullptr;
  std::unique_ptr<DbCommands> commands_;
  std::function<int(DbOptionsDialog&)> runOptions_;
  std::function<bool(DbWizard&)> runWizard_;
  std::vector<wxString> boxes_;
  // Tests set this to wxNO before a step that must be refused, and back to wxYES to let it
  // through.
  int answer_ = wxYES;
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return answer_;
  }};
  // Static, because a new fixture object is made for each test and a plain member would start at
  // zero again.
  static inline int made_ = 0;
};

TEST_P(DbCommandsTest, NewDisconnectConnectAndDrop) {
  const DbConnectionSettings s = WizardSettings();
  ASSERT_TRUE(commands_->NewFrom(s, true, Columns())) << (boxes_.empty() ? wxString() : boxes_.back());
  ASSERT_TRUE(commands_->Connected());
  ASSERT_TRUE(commands_->Window());
  // Grid columns 0 to 2 are the built-ins, so 3 is the first user column. Its header is the label,
  // not the id.
  EXPECT_EQ(commands_->Window()->Grid()->GetColLabelValue(3), "Sample name");
  EXPECT_EQ(profile_.GetString("Db", "Source"), wxString::FromUTF8(s.driver));
  EXPECT_EQ(profile_.GetInt("Db", "AutoConnect", 0), 1);
  // The fallback "unset" would come back if the key were missing, so this shows that an empty
  // value is stored.
  EXPECT_EQ(profile_.GetString("Db", "Password", "unset"), "") << "no password in the profile";
  const std::filesystem::path passwordFile = DbPasswordFile(folder_temp_.path() / "data");
  if (!s.password.empty()) {
    EXPECT_EQ(LoadDbPassword(passwordFile), s.password);
    // The mask keeps all the permission bits, so the comparison is exact: read and write for the
    // owner, nothing for group or others.
    EXPECT_EQ(std::filesystem::status(passwordFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  if (GetParam() == DbKind::Sqlite) {
    EXPECT_TRUE(std::filesystem::exists(folder_temp_.path() / "data" / "Images.sqlite"));
  }

  std::string error;
  std::vector<DbBlob> blobs(1);
  blobs[0].data = {1, 2, 3};
  ASSERT_TRUE(slot_->InsertImageRecord(blobs, {"x", "7"}, error)) << error;
  // The date range outlives the window for the next one of this run.
  const wxDateTime yesterday = wxDateTime::Today() - wxDateSpan::Day();
  const wxDateTime tonight = wxDateTime::Today().SetHour(23).SetMinute(59).SetSecond(59);
  // The range includes today, so the record just inserted still falls inside it when the next
  // window opens.
  commands_->Window()->SetDateRange(yesterday, tonight);
  commands_->Disconnect();
  EXPECT_FALSE(commands_->Connected());
  EXPECT_FALSE(commands_->Window());

  // Disconnect did away with the window, so Window() has to be asked for again. The false turns
  // off the AutoConnect that NewFrom stored as 1.
  ASSERT_TRUE(commands_->ConnectWith(s, false));
  ASSERT_TRUE(commands_->Window());
  EXPECT_EQ(commands_->Window()->RecordCount(), 1);
  EXPECT_EQ(commands_->Window()->DateRange().first, yesterday);
  EXPECT_EQ(commands_->Window()->DateRange().second, tonight);
  EXPECT_EQ(profile_.GetInt("Db", "AutoConnect", 1), 0);
  auto again = commands_->ConnectFromSettings(error);
  EXPECT_TRUE(again) << error;
  // This second connection is separate from the one in slot_ and is closed before Drop.
  again.reset();

  answer_ = wxNO;
  EXPECT_FALSE(commands_->Drop());
  EXPECT_TRUE(commands_->Connected());
  answer_ = wxYES;
  EXPECT_TRUE(commands_->Drop());
  EXPECT_FALSE(commands_->Connected());
  EXPECT_FALSE(commands_->ConnectFromSettings(error)) << "the tables are gone";
  // Cleared so that the count below covers this one attempt. The source is the same as before, but
  // with its tables gone the database is no longer recognised.
  boxes_.clear();
  EXPECT_FALSE(commands_->ConnectWith(s, false));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].Find("not made by this program"), wxNOT_FOUND) << boxes_[0];
}

TEST_P(DbCommandsTest, TheWindowAddsChangesReordersAndDeletesColumns) {
  ASSERT_TRUE(commands_->NewFrom(WizardSettings(), false, Columns()));
  DbWindow* window = commands_->Window();
  ASSERT_TRUE(window);
  DbColumn weight;
  weight.name = "Weight";
  weight.kind = DbColumnKind::Float;
  weight.label = "Weight (g)";
  ASSERT_TRUE(window->AddColumn(weight));
  const int col = window->GridColumn("Weight");
  // Three built-ins, Sample at 3 and Count at 4 put the new column at 5.
  ASSERT_EQ(col, 5);
  EXPECT_EQ(window->Grid()->GetColLabelValue(col), "Weight (g)");
  // Renamed in the column dialog: the new display name heads the column and is stored.
  std::vector<DbColumn> all = BuiltInColumns();
  all.insert(all.end(), window->Columns().begin(), window->Columns().end());
  ASSERT_EQ(window->Columns()[2].name, "Weight");
  // The 5 is the place of Weight in the combined list: three built-ins plus index 2. TakeColumn
  // accepts the unchanged id although the list already holds it.
  DbColumnDialog modify(window, window->Columns()[2], all, 5, false);
  modify.Name()->SetValue("Mass");
  ASSERT_TRUE(modify.TakeColumn());
  ASSERT_TRUE(window->ModifyColumn("Weight", modify.Column()));
  EXPECT_EQ(window->Grid()->GetColLabelValue(window->GridColumn("Weight")), "Mass");
  // A header dragged to the front of the user columns.
  window->Grid()->SetColPos(window->GridColumn("Weight"), 3);
  // SetColPos changes only where wxGrid shows a column, not its index. SaveColumnOrder turns the
  // shown positions into stored ones: Weight 3, Sample 4, Count 5.
  ASSERT_TRUE(window->SaveColumnOrder());
  std::string error;
  // Read over a new connection, so the values come from the database and not from what the window
  // remembers.
  auto check = commands_->ConnectFromSettings(error);
  ASSERT_TRUE(check) << error;
  const auto columns = check->UserColumns(error);
  ASSERT_TRUE(columns && columns->size() == 3u) << error;
  // Weight is still entry 2 of the returned list; the move shows only in its order value.
  EXPECT_EQ((*columns)[2].order, 3);
  EXPECT_EQ((*columns)[0].order, 4);
  EXPECT_EQ((*columns)[2].name, "Weight");
  EXPECT_EQ((*columns)[2].label, "Mass");
  check.reset();
  answer_ = wxNO;
  EXPECT_FALSE(window->DeleteColumn("Sample"));
  answer_ = wxYES;
  ASSERT_TRUE(window->DeleteColumn("Sample"));
  EXPECT_EQ(window->Columns().size(), 2u);
  EXPECT_EQ(window->GridColumn("Sample"), -1);
}

// Options: stored in the profile, taken by the open window at once and by the next one.
TEST_P(DbCommandsTest, OptionsChangeWhatTheWindowShowsAndHowItSearches) {
  // Kept for the reconnect at the end, since a second call would name another PostgreSQL database.
  const DbConnectionSettings s = WizardSettings();
  ASSERT_TRUE(commands_->NewFrom(s, false, Columns()));
  DbWindow* window = commands_->Window();
  ASSERT_TRUE(window);
  DbColumn weight;
  weight.name = "Weight";
  weight.kind = DbColumnKind::Float;
  ASSERT_TRUE(window->AddColumn(weight));
  std::string error;
  std::vector<DbBlob> blobs(1);
  blobs[0].data = {1, 2, 3};
  ASSERT_TRUE(slot_->InsertImageRecord(blobs, {"xy", "7", "2.75"}, error)) << error;
  blobs[0].data = {4};
  ASSERT_TRUE(slot_->InsertImageRecord(blobs, {"z", "8", "1"}, error)) << error;
  // Before any option is set, the star is the wildcard: "x*" finds "xy" and not "z".
  ASSERT_TRUE(window->Find("Sample", "x*"));
  ASSERT_EQ(window->RecordCount(), 1);
  const int col = window->GridColumn("Weight");
  EXPECT_EQ(window->Grid()->GetCellValue(0, col), "2.75");
  // Grid column 2 holds the time of the record. regex_match needs the whole cell to fit, so extra
  // text around the date fails the test too.
  const auto shows = [&](int r, const char* pattern) {
    return std::regex_match(window->Grid()->GetCellValue(r, 2).utf8_string(), std::regex(pattern));
  };
  EXPECT_TRUE(shows(0, R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"));

  DbOptions options;
  options.likePattern = true;
  // The first number is the date format and the second the count of decimals; with 0 decimals the
  // stored 2.75 is shown as 3.
  options.format = {4, 0};
  ASSERT_TRUE(commands_->ApplyOptions(options));
  EXPECT_EQ(LoadDbOptions(profile_), options);
  EXPECT_EQ(profile_.GetInt("Db", "DateFormat", -1), 4);
  EXPECT_EQ(window->RecordCount(), 2) << "the search mode changed: the find text is cleared";
  // The order of the two records is not assumed: the row of "xy" is found by its first user value.
  const int row = window->Records()[0].values[0] == "xy" ? 0 : 1;
  EXPECT_EQ(window->Grid()->GetCellValue(row, col), "3");
  EXPECT_TRUE(shows(row, R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)"));
  // In SQL mode "x*" is a LIKE pattern as it stands: no record has a star.
  ASSERT_TRUE(window->Find("Sample", "x*"));
  EXPECT_EQ(window->RecordCount(), 0);
  // The percent sign is the LIKE wildcard, so the search that found nothing with a star now finds
  // "xy".
  ASSERT_TRUE(window->Find("Sample", "x%"));
  EXPECT_EQ(window->RecordCount(), 1);
  // A date typed in the window's format is stored in the stored form.
  EXPECT_EQ(DbStoredFromTyped("03/07/2024 14:30", DbColumnKind::Timestamp, window->DisplayFormat().dateFormat),
            "2024-03-07 14:30:00");

  commands_->Disconnect();
  ASSERT_TRUE(commands_->ConnectWith(s, false));
  ASSERT_TRUE(commands_->Window());
  EXPECT_EQ(commands_->Window()->DisplayFormat(), options.format) << "the next window reads the options";
  EXPECT_TRUE(boxes_.empty()) << (boxes_.empty() ? wxString() : boxes_.back());
}

// The window's own Options button runs the options dialog over the window; OK applies the
// choice at once, Cancel changes nothing.
TEST_P(DbCommandsTest, TheWindowsOptionsButtonRunsTheOptionsDialog) {
  ASSERT_TRUE(commands_->NewFrom(WizardSettings(), false, Columns()));
  DbWindow* window = commands_->Window();
  ASSERT_TRUE(window);
  wxButton* options = window->OptionsButton();
  ASSERT_TRUE(options && options->IsEnabled());
  // The event goes straight to the button's handler, and ProcessEvent returns only when it has
  // been handled. The dialog callback has therefore finished by the time click() returns.
  const auto click = [options] {
    wxCommandEvent event(wxEVT_BUTTON, options->GetId());
    event.SetEventObject(options);
    options->GetEventHandler()->ProcessEvent(event);
  };
  int shown = 0;
  // Takes the place of the modal dialog: it sets the controls as a user would and returns the
  // button pressed. Selections 0 and 6 are expected back as 0 decimals and date format 6.
  runOptions_ = [&](DbOptionsDialog& dialog) {
    ++shown;
    EXPECT_EQ(dialog.GetParent(), window) << "the dialog belongs to the window";
    dialog.Decimals()->SetSelection(0);
    dialog.DateFormat()->SetSelection(6);
    return wxID_OK;
  };
  click();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(window->DisplayFormat(), (DbDisplayFormat{6, 0}));
  // The fallback 99 makes a missing key fail the check.
  EXPECT_EQ(profile_.GetInt("Db", "Decimal", 99), 0);
  EXPECT_EQ(profile_.GetInt("Db", "DateFormat", 99), 6);
  runOptions_ = [&](DbOptionsDialog& dialog) {
    ++shown;
    // Both changes differ from what is in force, so if Cancel let either one through, the checks
    // below would show it.
    dialog.Decimals()->SetSelection(5);
    dialog.LikeMode()->SetValue(true);
    return wxID_CANCEL;
  };
  click();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(window->DisplayFormat(), (DbDisplayFormat{6, 0}));
  EXPECT_EQ(profile_.GetInt("Db", "Decimal", 99), 0);
  EXPECT_EQ(profile_.GetInt("Db", "Search", 99), 0);
  EXPECT_TRUE(boxes_.empty()) << (boxes_.empty() ? wxString() : boxes_.back());
}

// A user of a PostgreSQL server has no database of their own name: New reaches the server
// through its maintenance database and makes the new one.
TEST_P(DbCommandsTest, NewWorksForAUserWithoutADatabaseOfTheirName) {
  // SQLite has no users or roles, so there is nothing to try there.
  if (GetParam() != DbKind::PostgreSql) GTEST_SKIP() << "a server's users only";
  const std::string user = "lab" + std::to_string(::getpid());
  std::string error;
  // The role may log in and make databases but gets no database of its own. The base fixture's
  // server connection creates it, because the new user cannot exist before that.
  ASSERT_TRUE(server_->Execute("CREATE ROLE " + user + " LOGIN CREATEDB", error)) << error;
  DbConnectionSettings s = WizardSettings();
  s.user = user;
  s.password.clear();
  ASSERT_TRUE(commands_->NewFrom(s, false, Columns())) << (boxes_.empty() ? wxString() : boxes_.back());
  ASSERT_TRUE(commands_->Window());
  EXPECT_EQ(commands_->Window()->Grid()->GetColLabelValue(3), "Sample name");
  EXPECT_TRUE(boxes_.empty()) << (boxes_.empty() ? wxString() : boxes_.back());
  // The records go into the new database, owned by that user, and read back on a new connection.
  std::vector<DbBlob> blobs(1);
  blobs[0].data = {1, 2, 3};
  ASSERT_TRUE(slot_->InsertImageRecord(blobs, {"x", "7"}, error)) << error;
  commands_->Disconnect();
  // Opened directly with the same settings, without DbCommands, so the record must really be in
  // the new database.
  auto again = ImageDatabase::Open(s, true, error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->Records(error).size(), 1u) << error;
}

// A New whose database cannot be made says why and keeps the columns the user defined: the
// next New's wizard starts with them, and a corrected source makes the database.
TEST_P(DbCommandsTest, AFailedNewKeepsTheDefinedColumnsForTheNextTry) {
  DbConnectionSettings good = WizardSettings();
  // A copy made before anything is changed, so both tries use the same database name and differ
  // only in what is broken.
  DbConnectionSettings bad = good;
  std::string error;
  if (GetParam() == DbKind::PostgreSql) {
    // A user the server does not let make databases.
    bad.user = "guest" + std::to_string(::getpid());
    bad.password.clear();
    // NOCREATEDB still allows the login, so the failure comes when the database is to be made and
    // not when connecting.
    ASSERT_TRUE(server_->Execute("CREATE ROLE " + bad.user + " LOGIN NOCREATEDB", error)) << error;
  } else {
    // The data folder is a file: the database file cannot be made.
    std::ofstream(folder_temp_.path() / "data") << "not a folder";
  }
  const std::vector<DbColumn> defined = Columns();
  int shown = 0;
  // Both calls of New come through here, and the count tells them apart. The result is whether the
  // source page is complete; the bad source is, so the failure must come from making the database
  // and not from the wizard.
  runWizard_ = [&](DbWizard& wizard) {
    ++shown;
    DbSourcePanel* source = wizard.Source();
    if (shown == 1) {
      EXPECT_TRUE(wizard.UserColumns().empty());
      source->Driver()->SetStringSelection(wxString::FromUTF8(bad.driver));
      if (GetParam() == DbKind::PostgreSql) {
        source->Server()->SetValue(wxString::FromUTF8(bad.host));
        source->User()->SetValue(wxString::FromUTF8(bad.user));
      }
      source->Database()->SetValue(wxString::FromUTF8(bad.database));
      for (const DbColumn& c : defined) wizard.AddColumn(c);
    } else {
      // The second try starts where the first ended.
      const std::vector<DbColumn>& kept = wizard.UserColumns();
      // ASSERT macros return without a value and cannot be used in a lambda that returns bool. The
      // loop is therefore bounded by the smaller size, so a wrong count fails the test without
      // reading past the end.
      EXPECT_EQ(kept.size(), defined.size());
      for (std::size_t i = 0; i < std::min(kept.size(), defined.size()); ++i) {
        EXPECT_EQ(kept[i].name, defined[i].name);
        EXPECT_EQ(kept[i].label, defined[i].label);
        EXPECT_EQ(kept[i].kind, defined[i].kind);
        EXPECT_EQ(kept[i].indexed, defined[i].indexed);
      }
      EXPECT_EQ(wizard.List()->GetItemCount(), 5) << "the column page lists them";
      // Only the cause of the failure is put right: the user on PostgreSQL, the file in the way of
      // the data folder on SQLite. Nothing else is typed again, so the rest of the source has to
      // carry over from the first try.
      if (GetParam() == DbKind::PostgreSql)
        source->User()->SetValue(wxString::FromUTF8(good.user));
      else
        std::filesystem::remove(folder_temp_.path() / "data");
    }
    return wizard.Source()->Complete();
  };
  EXPECT_FALSE(commands_->New());
  // New runs the wizard once and returns; it does not open it again by itself after a failure.
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(commands_->Connected());
  ASSERT_EQ(boxes_.size(), 1u) << "the failure is told";
  EXPECT_NE(boxes_[0].Find("columns you defined are kept"), wxNOT_FOUND) << boxes_[0];
  boxes_.clear();
  ASSERT_TRUE(commands_->New()) << (boxes_.empty() ? wxString() : boxes_.back());
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(commands_->DraftColumns().empty()) << "nothing left over once the database is made";
  auto made = commands_->ConnectFromSettings(error);
  ASSERT_TRUE(made) << error;
  const auto columns = made->UserColumns(error);
  ASSERT_TRUE(columns) << error;
  ASSERT_EQ(columns->size(), 2u);
  // Compared without regard to case, in the same way as the column dialog treats ids.
  EXPECT_EQ(wxString::FromUTF8((*columns)[0].name).Lower(), "sample");
  EXPECT_EQ(wxString::FromUTF8((*columns)[1].name).Lower(), "count");
}

// Each TEST_P above runs once for each kind, with KindName supplying the name of the instance. The
// DbSetupUi tests stay outside because they need no database.
INSTANTIATE_TEST_SUITE_P(Kinds, DbCommandsTest, ::testing::Values(DbKind::Sqlite, DbKind::PostgreSql),
                         testing::KindName);

}  // namespace
}  // namespace lumavist::database
