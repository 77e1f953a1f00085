// The insert dialog of the image database on a display (Xvfb): the values it starts with,
// the checks of OK, and a record stored with its values through the SQLite ODBC driver
// and read back.
#include "database/db_insert_dialog.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <wx/frame.h>
#include <wx/propgrid/propgrid.h>

#include <filesystem>

#include <fstream>

#include "lorvan/lorvan.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::database {
namespace {

// Fixture that gives each dialog a shown parent frame and records the message boxes. wx and lorvan
// are set up once for the suite, the frame anew for each test.
class InsertDialog : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("db_insert_dialog_test"));
    testsupport::FailOnWxAssert();
    // The tests compare English titles and messages, so the language is fixed to "en".
    ASSERT_TRUE(lorvan_init(LORVAN_FOLDER, "en"));
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "db", wxDefaultPosition, wxSize(500, 400));
    frame_->Show();
  }
  void TearDown() override {
    // Destroy on a frame defers the deletion; processing the pending events lets it happen before
    // the next test makes its own frame.
    frame_->Destroy();
    wxTheApp->ProcessPendingEvents();
  }
  wxFrame* frame_ = nullptr;
  std::vector<wxString> boxes_;
  // The hook fills boxes_, so it is declared after it and destroyed before it. Returning wxOK
  // keeps a refusal from blocking the test.
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return wxOK;
  }};
};

TEST_F(InsertDialog, ValuesAreCheckedByTheirColumnKind) {
  struct Case {
    DbColumnKind kind;
    const char* text;
    const char* stored;  // null: refused with `key`
    const char* key;
  };
  // Empty numbers get a zero of their kind, "0.0" for Decimal and "0" for Int32. Text that is no
  // number and a number out of range give different keys: "12a" is ids_integerinvalid, 2147483648
  // is ids_intminmax. A date is read in the stored year-month-day form, so "15.12.2026" is
  // refused. The Float keeps its leading blank.
  const Case cases[] = {
      {DbColumnKind::Text, "O'Neil", "O'Neil", nullptr},
      {DbColumnKind::Decimal, "", "0.0", nullptr},
      {DbColumnKind::Float, " 1.5e3", " 1.5e3", nullptr},
      {DbColumnKind::Float, "1.5x", nullptr, "ids_inputv"},
      {DbColumnKind::Int32, "", "0", nullptr},
      {DbColumnKind::Int32, "12a", nullptr, "ids_integerinvalid"},
      {DbColumnKind::Int32, "2147483647", "2147483647", nullptr},
      {DbColumnKind::Int32, "2147483648", nullptr, "ids_intminmax"},
      {DbColumnKind::SmallInt, "-32768", "-32768", nullptr},
      {DbColumnKind::SmallInt, "32768", nullptr, "ids_intminmax"},
      {DbColumnKind::BigInt, "9000000000", "9000000000", nullptr},
      {DbColumnKind::Bool, "1", "1", nullptr},
      {DbColumnKind::Bool, "0", "0", nullptr},
      {DbColumnKind::Date, "2026-12-15", "2026-12-15", nullptr},
      {DbColumnKind::Date, "15.12.2026", nullptr, "ids_inputv"},
      {DbColumnKind::Timestamp, "2026-12-15 10:20:30", "2026-12-15 10:20:30", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DbValueCheck r = CheckColumnValue(c.kind, c.text);
    // A null stored text marks a refusal, so ok must be false exactly there; the key is then
    // compared by its characters and not by its address.
    EXPECT_EQ(r.ok, c.stored != nullptr);
    if (c.stored) EXPECT_EQ(r.value, c.stored);
    else EXPECT_STREQ(r.errorKey, c.key);
  }
}

// The dialog starts dates at the current date and time (without milliseconds) and
// booleans at true; a refused value keeps it open with the property selected and the
// message naming the bounds.
TEST_F(InsertDialog, StartsFromTheColumnKindsAndRefusesAValueOutOfRange) {
  // A fixed time makes the start values exact. The 456 milliseconds must not appear in the CWHEN
  // text.
  const wxDateTime now(15, wxDateTime::Dec, 2026, 10, 20, 30, 456);
  DbInsertDialog dlg(frame_, {{"CNAME", DbColumnKind::Text}, {"CCOUNT", DbColumnKind::SmallInt},
                              {"CDONE", DbColumnKind::Bool}, {"CTAKEN", DbColumnKind::Date},
                              {"CWHEN", DbColumnKind::Timestamp}},
                     now);
  wxPropertyGrid* grid = dlg.Grid();
  EXPECT_EQ(dlg.GetTitle(), "Insert into database");
  EXPECT_EQ(grid->GetPropertyValueAsString("CNAME"), "");
  EXPECT_TRUE(grid->GetPropertyValueAsBool("CDONE"));
  EXPECT_EQ(grid->GetPropertyValueAsString("CTAKEN"), "2026-12-15");
  EXPECT_EQ(grid->GetPropertyValueAsString("CWHEN"), "2026-12-15 10:20:30");
  // One above the SmallInt maximum of 32767; the refusal is expected from TakeValues, not from
  // setting the property.
  grid->SetPropertyValue("CCOUNT", "32768");
  EXPECT_FALSE(dlg.TakeValues());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Please enter an integer between -32768 and 32767.");
  ASSERT_NE(grid->GetSelection(), nullptr);
  EXPECT_EQ(grid->GetSelection()->GetName(), "CCOUNT");
  // The same dialog is corrected and taken again, since a refusal leaves it usable with its other
  // values in place.
  grid->SetPropertyValue("CCOUNT", "12");
  grid->SetPropertyValue("CNAME", "slide 'A'");
  grid->SetPropertyValue("CDONE", false);
  ASSERT_TRUE(dlg.TakeValues());
  // The texts follow the order of the columns given to the constructor, which is also how
  // InsertImageRecord gets them; false becomes "0".
  EXPECT_EQ(dlg.Values(), (std::vector<std::string>{"slide 'A'", "12", "0", "2026-12-15", "2026-12-15 10:20:30"}));
}

// The whole road: the user columns read from a real SQLite database through ODBC, the
// dialog's values stored with the image, and the record read back.
TEST_F(InsertDialog, ARecordStoredWithTheDialogsValuesReadsBack) {
  // The process id in the name keeps parallel runs apart, and remove_all clears what an earlier
  // run with the same id may have left.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("db_insert_dialog_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "images.db";
  std::string error;
  {
    // The inner scope closes this connection before sqlite3 opens the same file and changes the
    // table.
    auto db = ImageDatabase::Connect("DRIVER=SQLite3;Database=" + file.string(), error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->CreateTables(error)) << error;
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  // The columns are added behind the ODBC layer, so the UserColumns call below has to find them in
  // the table itself.
  ASSERT_EQ(sqlite3_exec(raw, "ALTER TABLE TBMAINZY ADD COLUMN CSAMPLE TEXT; ALTER TABLE TBMAINZY ADD COLUMN CCELLS INTEGER",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  auto db = ImageDatabase::Connect("DRIVER=SQLite3;Database=" + file.string(), error);
  ASSERT_TRUE(db) << error;
  const auto columns = db->UserColumns(error);
  ASSERT_TRUE(columns) << error;
  DbInsertDialog dlg(frame_, *columns);
  dlg.Grid()->SetPropertyValue("CSAMPLE", "liver");
  dlg.Grid()->SetPropertyValue("CCELLS", "314");
  ASSERT_TRUE(dlg.TakeValues());
  std::vector<DbBlob> blobs(1);
  blobs[0].data = {1, 2, 3, 4, 5};
  blobs[0].fileName = "cells.png";
  // InsertImageRecord writes the new blob id into blobs[0].identifier, which the record's images
  // text and LoadBlob are checked with below.
  ASSERT_TRUE(db->InsertImageRecord(blobs, dlg.Values(), error)) << error;
  const std::vector<DbRecord> records = db->Records(error);
  ASSERT_EQ(records.size(), 1u) << error;
  EXPECT_EQ(records[0].images, blobs[0].identifier);
  EXPECT_EQ(records[0].values, (std::vector<std::string>{"liver", "314"}));
  const std::optional<DbBlob> back = db->LoadBlob(blobs[0].identifier, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->data, blobs[0].data);
  EXPECT_EQ(back->fileName, "cells.png");
  // The connection is closed before its file is deleted.
  db.reset();
  std::filesystem::remove_all(folder);
}

TEST(ValueLists, SplitOnSemicolonsWithDoubledDollarsInside) {
  // Splitting comes first and "$$" turns into ";" afterwards: "x$$y;z" gives "x;y" and "z", where
  // the other order would give three values. Empty parts are kept, also after a final ";", but an
  // empty list has no values at all.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}}, {"a", {"a"}}, {"a;;b", {"a", "", "b"}}, {"x$$y;z", {"x;y", "z"}}, {"$$$$;", {";;", ""}}};
  for (const auto& [list, values] : cases) EXPECT_EQ(SplitValueList(list), values) << list;
}

TEST_F(InsertDialog, DefaultsAreRememberedAcrossTwoDialogsAndFilesAreStoredAsBlobs) {
  testsupport::TempDir folder("db_insert_defaults");
  // Points the settings into the test's own folder for the length of this test. It has to stand
  // before the Profile is made, so that no value is remembered at the start.
  testsupport::ScopedEnv registry("VONDRA_HKCU_DIR", (folder / "registry").string());
  const std::filesystem::path file = folder / "images.db";
  std::string error;
  {
    auto db = ImageDatabase::Connect("DRIVER=SQLite3;Database=" + file.string(), error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->CreateTables(error)) << error;
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  // A default of "~" marks a column whose last value is remembered; CCOUNT has the fixed default 7
  // instead. CNOTE is given no configuration row. The "$$" in the list of CSAMPLE makes three
  // values, the second being "kidney;left".
  const char* schema =
      "ALTER TABLE TBMAINZY ADD COLUMN CSAMPLE TEXT; ALTER TABLE TBMAINZY ADD COLUMN CSTAIN TEXT;"
      "ALTER TABLE TBMAINZY ADD COLUMN CCOUNT INTEGER; ALTER TABLE TBMAINZY ADD COLUMN CSCAN TEXT;"
      "ALTER TABLE TBMAINZY ADD COLUMN CNOTE TEXT;"
      "CREATE TABLE IF NOT EXISTS TBCFGPZ (CID TEXT, CNAME TEXT, CTYPE INTEGER, CDEF TEXT, CORD INTEGER, CVISIBLE INTEGER,"
      " CWIDTH INTEGER, CVLIST TEXT, CBENUM INTEGER);"
      "INSERT INTO TBCFGPZ VALUES ('CSAMPLE', 'Sample', 0, '~', 3, 1, 0, 'liver;kidney$$left;heart', 1);"
      "INSERT INTO TBCFGPZ VALUES ('CSTAIN', 'Stain', 0, '~', 4, 1, 0, 'HE;PAS', 0);"
      "INSERT INTO TBCFGPZ VALUES ('CCOUNT', 'Cells', 4, '7', 5, 1, 0, '', 0);"
      "INSERT INTO TBCFGPZ VALUES ('CSCAN', 'Scan', -1000, '~', 6, 1, 0, '', 0);";
  ASSERT_EQ(sqlite3_exec(raw, schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  sqlite3_close(raw);
  auto db = ImageDatabase::Connect("DRIVER=SQLite3;Database=" + file.string(), error);
  ASSERT_TRUE(db) << error;
  const auto columns = db->UserColumns(error);
  ASSERT_TRUE(columns) << error;
  ASSERT_EQ(columns->size(), 5u);
  EXPECT_EQ((*columns)[0].label, "Sample");
  EXPECT_TRUE((*columns)[0].enumerated);
  EXPECT_EQ((*columns)[3].kind, DbColumnKind::File);
  EXPECT_EQ((*columns)[4].label, "");  // no configuration row: as the driver describes it

  const settings::Profile profile("Software\\Varnoth\\DbTest\\DbTest");
  const std::filesystem::path scan = folder / "scan.bin";
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // the dialog looks at the file.
  std::ofstream(scan, std::ios::binary) << "scan bytes";
  {
    DbInsertDialog first(frame_, *columns, wxDateTime::Now(), &profile);
    wxPropertyGrid* grid = first.Grid();
    // Nothing remembered yet: an enumerated column starts at its first value.
    EXPECT_EQ(grid->GetPropertyValueAsString("CSAMPLE"), "liver");
    // CSTAIN has a list too but is not enumerated, so it starts empty and not at "HE".
    EXPECT_EQ(grid->GetPropertyValueAsString("CSTAIN"), "");
    EXPECT_EQ(grid->GetPropertyValueAsString("CCOUNT"), "7");
    EXPECT_EQ(grid->GetPropertyValueAsString("CSCAN"), "");
    EXPECT_EQ(grid->GetProperty("CSAMPLE")->GetLabel(), "Sample");
    EXPECT_EQ(grid->GetProperty("CSAMPLE")->GetChoices().GetCount(), 3u);
    grid->SetPropertyValueString("CSAMPLE", "kidney;left");
    grid->SetPropertyValueString("CSTAIN", "Giemsa");  // free typing besides the list
    grid->SetPropertyValueString("CCOUNT", "12");
    grid->SetPropertyValueString("CSCAN", wxString::FromUTF8(scan.string()));
    grid->SetPropertyValueString("CNOTE", "first");
    ASSERT_TRUE(first.TakeValues()) << (boxes_.empty() ? wxString() : boxes_.back());
    // For a file column the dialog returns the path; the file's bytes are stored when the record
    // is inserted.
    EXPECT_EQ(first.Values(), (std::vector<std::string>{"kidney;left", "Giemsa", "12", scan.string(), "first"}));
    // No image goes with this record, so the blob found further down comes from the file column
    // alone.
    std::vector<DbBlob> blobs;
    ASSERT_TRUE(db->InsertImageRecord(blobs, first.Values(), error)) << error;
  }
  // The file column holds the blob id, "*" and the file name; the blob has no name of its own.
  const std::vector<DbRecord> records = db->Records(error);
  ASSERT_EQ(records.size(), 1u) << error;
  // Index 3 is CSCAN, the fourth user column.
  const std::string fileValue = records[0].values[3];
  const auto star = fileValue.find('*');
  ASSERT_NE(star, std::string::npos) << fileValue;
  EXPECT_EQ(fileValue.substr(star + 1), "scan.bin");
  const std::optional<DbBlob> stored = db->LoadBlob(wxString::FromUTF8(fileValue.substr(0, star)), error);
  ASSERT_TRUE(stored) << error;
  EXPECT_EQ(std::string(stored->data.begin(), stored->data.end()), "scan bytes");
  EXPECT_EQ(stored->fileName, "");

  // Only the "~" columns were remembered.
  EXPECT_EQ(profile.GetString("DbDef", "CSAMPLE"), "kidney;left");
  EXPECT_EQ(profile.GetString("DbDef", "CSTAIN"), "Giemsa");
  // The fallback "none" tells an entry that was never written from one stored empty.
  EXPECT_EQ(profile.GetString("DbDef", "CCOUNT", "none"), "none");
  EXPECT_EQ(profile.GetString("DbDef", "CNOTE", "none"), "none");
  {
    DbInsertDialog second(frame_, *columns, wxDateTime::Now(), &profile);
    wxPropertyGrid* grid = second.Grid();
    EXPECT_EQ(grid->GetPropertyValueAsString("CSAMPLE"), "kidney;left");
    EXPECT_EQ(grid->GetPropertyValueAsString("CSTAIN"), "Giemsa");
    // The first dialog had 12 here, but a fixed default is not replaced by the last value.
    EXPECT_EQ(grid->GetPropertyValueAsString("CCOUNT"), "7");
    EXPECT_EQ(grid->GetPropertyValueAsString("CSCAN"), "") << "a file column always starts empty";
    EXPECT_EQ(grid->GetPropertyValueAsString("CNOTE"), "");
    // A file that cannot be opened is told and keeps the dialog open; an empty one too, silently.
    grid->SetPropertyValueString("CSCAN", wxString::FromUTF8((folder / "missing.bin").string()));
    // Emptied so that the next count covers this one refusal.
    boxes_.clear();
    EXPECT_FALSE(second.TakeValues());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].Contains("missing.bin"));
    std::ofstream(folder / "empty.bin").close();
    grid->SetPropertyValueString("CSCAN", wxString::FromUTF8((folder / "empty.bin").string()));
    EXPECT_FALSE(second.TakeValues());
    EXPECT_EQ(boxes_.size(), 1u);
  }
  // A remembered value no longer in an enumerated list gives way to the first value.
  profile.WriteString("DbDef", "CSAMPLE", "spleen");
  DbInsertDialog third(frame_, *columns, wxDateTime::Now(), &profile);
  EXPECT_EQ(third.Grid()->GetPropertyValueAsString("CSAMPLE"), "liver");
}

TEST(InsertDialogStart, BooleansFollowTheirDefaultOrTheRememberedValue) {
  const DbColumn remembered{"CFLAG", DbColumnKind::Bool, "", "~", "", false};
  EXPECT_EQ(InitialColumnText(remembered, ""), "1") << "nothing stored: true";
  EXPECT_EQ(InitialColumnText(remembered, "0"), "0");
  EXPECT_EQ(InitialColumnText(remembered, "1"), "1");
  const DbColumn fixed{"CFLAG", DbColumnKind::Bool, "", "0", "", false};
  // The fixed default "0" wins over the remembered "1"; the second argument counts for the "~"
  // column above.
  EXPECT_EQ(InitialColumnText(fixed, "1"), "0");
  const DbColumn date{"CDAY", DbColumnKind::Date, "", "2020-01-01", "", false};
  EXPECT_EQ(InitialColumnText(date, "x"), "") << "dates start at the current date";
  // 5 is not among 1, 2 and 3, and with enumerated set a start value must be one of the list.
  const DbColumn number{"CN", DbColumnKind::Int32, "", "5", "1;2;3", true};
  EXPECT_EQ(InitialColumnText(number, ""), "1") << "a default outside an enumerated list";
}

}  // namespace
}  // namespace lumavist::database
