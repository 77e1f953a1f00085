// A column's value list: each value checked for the column's type, the value dialog's
// Add, Delete and "Enum type", and the list defined through the column dialog stored in
// the column configuration (SQLite and PostgreSQL) and offered by the cell editor.
#include "database/db_column_lists.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "database/db_odbc.h"
#include "database/db_setup.h"
#include "database/db_window.h"
#include "database/tests/db_test_servers.h"
#include "database/tests/db_window_frame.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"

namespace lumavist::database {
namespace {

TEST(DbColumnLists, EachValueIsCheckedForTheColumnType) {
  struct Case {
    DbColumnKind kind;
    std::string typed;
    std::optional<std::string> taken;  // nothing: refused
  };
  // One value of each sort is listed beforehand, so that whole numbers, floating-point numbers and
  // text can each meet a duplicate below.
  const std::vector<std::string> listed = {"12", "x", "2.5"};
  // Numbers are taken in their plain form, so "007" gives "7", and the duplicate test looks at the
  // number: "+12" clashes with "12". Limits are tried on both sides: 32767 passes as SmallInt and
  // 32768 does not. Text is trimmed at its ends, but a "$$" inside it is refused.
  const std::vector<Case> cases = {
      {DbColumnKind::Int32, " 42 ", "42"},
      {DbColumnKind::Int32, "007", "7"},
      {DbColumnKind::Int32, "12", std::nullopt},  // listed already
      {DbColumnKind::Int32, "+12", std::nullopt},  // the same number
      {DbColumnKind::Int32, "4 2", std::nullopt},
      {DbColumnKind::Int32, "2147483648", std::nullopt},
      {DbColumnKind::Int32, "-2147483648", "-2147483648"},
      {DbColumnKind::SmallInt, "32767", "32767"},
      {DbColumnKind::SmallInt, "32768", std::nullopt},
      {DbColumnKind::SmallInt, "-32769", std::nullopt},
      {DbColumnKind::BigInt, "9223372036854775807", "9223372036854775807"},
      {DbColumnKind::BigInt, "9223372036854775808", std::nullopt},
      {DbColumnKind::BigInt, "1e3", std::nullopt},
      {DbColumnKind::Float, " 1.25 ", "1.25"},
      {DbColumnKind::Float, "2.5", std::nullopt},
      {DbColumnKind::Float, "abc", std::nullopt},
      {DbColumnKind::Float, "nan", std::nullopt},
      {DbColumnKind::Decimal, "-0.001", "-0.001"},
      {DbColumnKind::Decimal, "inf", std::nullopt},
      {DbColumnKind::Text, "  O'Neil; DROP TABLE TBCFGPZ; --  ", "O'Neil; DROP TABLE TBCFGPZ; --"},
      {DbColumnKind::Text, "a;b", "a;b"},
      {DbColumnKind::Text, "a$$b", std::nullopt},  // would come back as "a;b"
      {DbColumnKind::Text, "x", std::nullopt},
      {DbColumnKind::Text, "X", "X"},  // case counts
      {DbColumnKind::Text, "   ", std::nullopt},
      {DbColumnKind::Text, "", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(CheckListValue(c.kind, c.typed, listed, error), c.taken) << "\"" << c.typed << "\"";
    // The error text is filled exactly when the value is refused. It is declared anew for each
    // case, so a message left from an earlier one cannot hide a silent refusal.
    EXPECT_EQ(error.empty(), c.taken.has_value()) << "\"" << c.typed << "\": " << error;
  }
  std::string error;
  EXPECT_EQ(CheckListValue(DbColumnKind::Text, "x", listed, error), std::nullopt);
  EXPECT_EQ(error, "The list holds \"x\" already.");
  // Cut to 259 characters, never inside a character (two bytes each here).
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\xc3\xa9";
  const std::optional<std::string> cut = CheckListValue(DbColumnKind::Text, accents, {}, error);
  ASSERT_TRUE(cut);
  // With a limit of 259 characters this is 518 bytes. A limit counted in bytes would stop after
  // 259, in the middle of the 130th character.
  EXPECT_EQ(cut->size(), 2 * kDbListValueMax);
  EXPECT_EQ(CheckListValue(DbColumnKind::Text, std::string(259, 'a') + "b", {}, error), std::string(259, 'a'));
}

// Add...'s one-value dialog with `typed`, answered with OK as a person would: the dialog
// stays open (here: cancelled) when its check refuses.
DbValueDialog::ValueRunner Typing(const std::string& typed) {
  return [typed](DbValueNameDialog& one) {
    one.Edit()->SetValue(wxString::FromUTF8(typed));
    // Cancel on a refusal ends the run after one try, so AddValue returns false where a person
    // would still see the dialog open.
    return one.TakeValue() ? wxID_OK : wxID_CANCEL;
  };
}

// Fixture for the value dialog without a database. Refusals arrive in boxes_ in the order they
// were shown, which lets a test match each one to the Add call that caused it.
class DbValueDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("db_value_dialogs_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  static bool Add(DbValueDialog& dialog, const std::string& typed) { return dialog.AddValue(Typing(typed)); }
  std::vector<wxString> boxes_;
  // Answers each message box at once with wxOK, so no test waits for a click. The hook writes to
  // boxes_ and is therefore declared after it: members are destroyed in reverse order, so the hook
  // goes first.
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return wxOK;
  }};
};

TEST_F(DbValueDialogs, AddDeleteAndEnumTypeChangeTheCallersList) {
  std::vector<std::string> values = {"5"};
  bool enumerated = false;
  // The dialog works on the caller's two variables: Add and Delete change values at once, while
  // enumerated is written by Accept.
  DbValueDialog dialog(nullptr, DbColumnKind::SmallInt, values, enumerated);
  wxWindow* ok = dialog.FindWindow(wxID_OK);
  ASSERT_TRUE(ok);
  EXPECT_EQ(dialog.List()->GetCount(), 1u);
  EXPECT_TRUE(Add(dialog, " 42 "));
  // Three different refusals follow: 42 is listed since the trimmed " 42 " went in, 70000 exceeds
  // SmallInt, and "4x" is no number. Each shows one box.
  EXPECT_FALSE(Add(dialog, "42"));
  EXPECT_FALSE(Add(dialog, "70000"));
  EXPECT_FALSE(Add(dialog, "4x"));
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_NE(boxes_[0].Find("already"), wxNOT_FOUND) << boxes_[0];
  EXPECT_NE(boxes_[1].Find("-32768 to 32767"), wxNOT_FOUND) << boxes_[1];
  EXPECT_NE(boxes_[2].Find("not a whole number"), wxNOT_FOUND) << boxes_[2];
  EXPECT_EQ(values, (std::vector<std::string>{"5", "42"}));
  EXPECT_EQ(dialog.List()->GetString(1), "42");
  EXPECT_FALSE(dialog.DeleteSelected()) << "no line selected";
  dialog.List()->SetSelection(0);
  EXPECT_TRUE(dialog.DeleteSelected());
  EXPECT_EQ(values, (std::vector<std::string>{"42"}));
  // SetValue sends no event on a wxCheckBox, so UpdateOk has to be called by hand to bring the OK
  // button up to date.
  dialog.EnumType()->SetValue(true);
  dialog.UpdateOk();
  EXPECT_TRUE(ok->IsEnabled());
  dialog.List()->SetSelection(0);
  // DeleteSelected refreshes the OK button itself, and so does Add further down; no UpdateOk call
  // is needed after them.
  EXPECT_TRUE(dialog.DeleteSelected());
  EXPECT_FALSE(ok->IsEnabled()) << "only listed values, and none listed";
  EXPECT_FALSE(enumerated) << "written on OK only";
  EXPECT_TRUE(Add(dialog, "-1"));
  EXPECT_TRUE(ok->IsEnabled());
  dialog.Accept();
  EXPECT_TRUE(enumerated);
}

TEST_F(DbValueDialogs, DefineTakesTheListOnOkAndNothingOnCancel) {
  DbColumn column;
  column.valueList = "a;b$$c";
  // Runs the same edits twice, once cancelled and once confirmed, so the two outcomes differ by
  // the answer alone.
  const auto define = [&](bool confirm) {
    return DefineColumnValues(nullptr, DbColumnKind::Text, column, [&](DbValueDialog& dialog) {
      EXPECT_EQ(dialog.List()->GetString(1), "b;c");
      EXPECT_TRUE(Add(dialog, "d;e"));
      dialog.EnumType()->SetValue(true);
      if (!confirm) return wxID_CANCEL;
      dialog.Accept();
      return wxID_OK;
    });
  };
  EXPECT_FALSE(define(false));
  // The cancelled run had added "d;e" in the dialog, yet the column keeps its old list: the edits
  // reach it on OK.
  EXPECT_EQ(column.valueList, "a;b$$c");
  EXPECT_FALSE(column.enumerated);
  EXPECT_TRUE(define(true));
  // Joining writes the new "d;e" as "d$$e", so that splitting the stored text gives three values
  // and not four.
  EXPECT_EQ(column.valueList, "a;b$$c;d$$e");
  EXPECT_TRUE(column.enumerated);
  EXPECT_FALSE(DefineColumnValues(nullptr, DbColumnKind::Timestamp, column, [](DbValueDialog&) { return wxID_OK; }))
      << "dates take no value list";
  EXPECT_TRUE(boxes_.empty());
}

// The column dialog's Define... on a real database: the list goes into the column
// configuration as bound text (hostile values stored and read back as they are), and the
// record list offers it when a cell is edited.
class DbValueListStore : public testing::DbKindFixture {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("db_value_list_store_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  // The window shares the database, so it is destroyed first; pending events then let wx finish
  // its deferred deletion, and the connection is released before the base class cleans up.
  void TearDown() override {
    if (window_) testing::DestroyFramed(window_);
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    shared_.reset();
    DbKindFixture::TearDown();
  }
  // The configuration row of column `id`: CVLIST and CBENUM.
  std::pair<std::string, std::string> Stored(const std::string& id) {
    std::string error;
    odbc::Statement select(static_cast<SQLHDBC>(shared_->NativeConnection()));
    // ConfigurationId turns the column name into the id as this kind stores it, which is lower
    // case on PostgreSQL. Fetch runs only after a successful Run.
    EXPECT_TRUE(select.Run("SELECT CVLIST, CBENUM FROM TBCFGPZ WHERE CID = ?", {ConfigurationId(id, GetParam())},
                           error) &&
                select.Fetch(error))
        << error;
    return {select.Text(1), select.Text(2)};
  }
  std::shared_ptr<ImageDatabase> shared_;
  DbWindow* window_ = nullptr;
  std::vector<wxString> boxes_;
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return wxOK;
  }};
};

TEST_P(DbValueListStore, TheListIsStoredAsTextAndOfferedByTheCellEditor) {
  std::vector<DbColumn> user(1);
  user[0].name = "Sample";
  std::string error;
  ASSERT_TRUE(db_->CreateSchema(user, error)) << error;
  // The window needs shared ownership, so the fixture's db_ is moved away and is null from here
  // on.
  shared_ = std::shared_ptr<ImageDatabase>(std::move(db_));
  std::vector<DbBlob> blobs(1);
  blobs[0].data = {1, 2, 3};
  ASSERT_TRUE(shared_->InsertImageRecord(blobs, {"first"}, error)) << error;
  window_ = testing::Framed(new DbWindow(testing::NewDbHost(), shared_, {}, {}, 10));
  window_->Show();

  // Modify... of the text column: two hostile values, only these.
  std::vector<DbColumn> all = BuiltInColumns();
  // The dialog is given the built-in columns followed by the user columns; with three built-ins,
  // "Sample" has index 3, the number passed below.
  all.insert(all.end(), window_->Columns().begin(), window_->Columns().end());
  {
    DbColumnDialog modify(window_, window_->Columns()[0], all, 3, false);
    ASSERT_TRUE(modify.DefineValues([](DbValueDialog& values) {
      values.AddValue(Typing("O'Neil'); DROP TABLE TBCFGPZ; --"));
      values.AddValue(Typing("semi;colon"));
      values.EnumType()->SetValue(true);
      values.Accept();
      return wxID_OK;
    }));
    ASSERT_TRUE(modify.TakeColumn());
    ASSERT_TRUE(window_->ModifyColumn("Sample", modify.Column()));
  }
  // The stored form writes a ";" inside a value as "$$".
  EXPECT_EQ(Stored("Sample"),
            (std::pair<std::string, std::string>{"O'Neil')$$ DROP TABLE TBCFGPZ$$ --;semi$$colon", "1"}));

  // Add... of an integer column with its list.
  {
    DbColumnDialog add(window_, DbColumn(), all, -1, true);
    add.Id()->SetValue("Batch");
    add.Type()->SetSelection(2);  // integer (32 bits)
    // SetSelection sends no event, so the controls that depend on the type are refreshed by hand.
    add.UpdateControls();
    ASSERT_TRUE(add.DefineValues([](DbValueDialog& values) {
      EXPECT_TRUE(values.AddValue(Typing(" 007 ")));
      EXPECT_TRUE(values.AddValue(Typing("-3")));
      // " 007 " was taken as "7", so this is a repeat and gives the one box counted below.
      EXPECT_FALSE(values.AddValue(Typing("7")));
      values.Accept();
      return wxID_OK;
    }));
    ASSERT_TRUE(add.TakeColumn());
    ASSERT_TRUE(window_->AddColumn(add.Column()));
  }
  EXPECT_EQ(Stored("Batch"), (std::pair<std::string, std::string>{"7;-3", "0"}));
  ASSERT_EQ(boxes_.size(), 1u) << "the repeated 7";

  // A new connection reads the lists back.
  auto check = Reconnect(error);
  ASSERT_TRUE(check) << error;
  const auto columns = check->UserColumns(error);
  ASSERT_TRUE(columns && columns->size() == 2u) << error;
  EXPECT_EQ(SplitValueList((*columns)[0].valueList),
            (std::vector<std::string>{"O'Neil'); DROP TABLE TBCFGPZ; --", "semi;colon"}));
  EXPECT_TRUE((*columns)[0].enumerated);
  EXPECT_EQ(SplitValueList((*columns)[1].valueList), (std::vector<std::string>{"7", "-3"}));
  EXPECT_FALSE((*columns)[1].enumerated);
  // Closes the second connection before the window writes through the first.
  check.reset();

  // Both columns edit with a list; a value chosen from it is stored as it stands.
  ASSERT_EQ(window_->Grid()->GetNumberRows(), 1);
  for (const char* id : {"Sample", "Batch"}) {
    // GetCellEditor hands out a counted reference, hence the DecRef after the type check.
    wxGridCellEditor* editor = window_->Grid()->GetCellEditor(0, window_->GridColumn(id));
    EXPECT_TRUE(dynamic_cast<wxGridCellChoiceEditor*>(editor)) << id;
    editor->DecRef();
  }
  // The cell stores the value itself. The "$$" form belongs to the joined list and must not show
  // up here.
  EXPECT_TRUE(window_->CommitEdit(0, "Sample", "semi;colon"));
  EXPECT_EQ(shared_->Records(error).at(0).values.at(0), "semi;colon");
  EXPECT_EQ(boxes_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DbValueListStore, ::testing::Values(DbKind::Sqlite, DbKind::PostgreSql),
                         testing::KindName);

}  // namespace
}  // namespace lumavist::database
