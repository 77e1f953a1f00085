// The database window on a display (Xvfb), on SQLite and on a PostgreSQL server: pages,
// thumbnails, search, in-place editing, deleting after the question, opening a record's
// images, and an edit kept when the server goes away.
#include "database/db_window.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "database/db_odbc.h"
#include "database/tests/db_test_servers.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"

namespace lumavist::database {
namespace {

std::vector<std::uint8_t> PngBytes(int width, int height) {
  wxImage image(width, height);
  image.SetRGB(wxRect(0, 0, width, height), 40, 200, 90);
  wxMemoryOutputStream out;
  EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
  std::vector<std::uint8_t> bytes(out.GetSize());
  out.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

class DbWindowTest : public testing::DbKindFixture {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("db_window_test"));
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    DbKindFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::vector<DbColumn> user(3);
    user[0].name = "Sample";
    user[0].label = "Sample name";
    user[1].name = "Count";
    user[1].kind = DbColumnKind::SmallInt;
    user[2].name = "Hidden";
    user[2].visible = false;
    std::string error;
    ASSERT_TRUE(db_->CreateSchema(user, error)) << error;
    shared_ = std::shared_ptr<ImageDatabase>(std::move(db_));
    profile_.WriteString("Db", "Findid", "");
    for (int i = 0; i < 10; ++i) profile_.WriteString("Db", wxString::Format("Findstr%d", i), "");
  }
  void TearDown() override {
    if (window_) window_->Destroy();
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    shared_.reset();
    DbKindFixture::TearDown();
  }
  void Insert(const std::string& sample, const std::string& count, std::size_t images = 1) {
    std::vector<DbBlob> blobs(images);
    for (std::size_t i = 0; i < images; ++i) {
      blobs[i].data = PngBytes(100 + static_cast<int>(i), 50);
      blobs[i].fileName = wxString::Format("image%zu.png", i);
    }
    std::string error;
    ASSERT_TRUE(shared_->InsertImageRecord(blobs, {sample, count, ""}, error)) << error;
  }
  void Open(int pageSize) {
    window_ = new DbWindow(nullptr, shared_, [this](const DbBlob& b) { opened_.push_back(b.fileName); },
                           [this] {
                             std::string error;
                             return std::shared_ptr<ImageDatabase>(Reconnect(error));
                           },
                           pageSize, false, &profile_);
    window_->Show();
  }
  template <class T>
  static T* Child(wxWindow* parent) {
    for (wxWindow* w : parent->GetChildren()) {
      if (auto* t = dynamic_cast<T*>(w)) return t;
      if (T* t = Child<T>(w)) return t;
    }
    return nullptr;
  }
  void ClickHeader(int col) {
    wxGridEvent click(window_->Grid()->GetId(), wxEVT_GRID_LABEL_LEFT_CLICK, window_->Grid(), -1, col);
    window_->Grid()->GetEventHandler()->ProcessEvent(click);
  }
  // Types into the find boxes and presses Return.
  void TypeFind(const wxString& columnLabel, const wxString& text) {
    auto* column = Child<wxChoice>(window_);
    auto* box = Child<wxComboBox>(window_);
    ASSERT_TRUE(column && box);
    ASSERT_TRUE(column->SetStringSelection(columnLabel));
    box->ChangeValue(text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
    enter.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(enter);
  }
  std::vector<std::string> Samples() const {
    std::vector<std::string> out;
    for (int r = 0; r < window_->Grid()->GetNumberRows(); ++r) out.push_back(Cell(r, 3).utf8_string());
    return out;
  }
  testsupport::TempDir registryFolder_{"db_window_registry"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", registryFolder_.path().string()};
  const settings::Profile profile_{"Software\\Varnoth\\DbTest\\DbWindow"};
  wxString Cell(int row, int col) const { return window_->Grid()->GetCellValue(row, col); }
  std::shared_ptr<ImageDatabase> shared_;
  DbWindow* window_ = nullptr;
  std::vector<wxString> opened_;
  std::vector<wxString> boxes_;
  int answer_ = wxYES;
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return answer_;
  }};
};

TEST_P(DbWindowTest, PagesThroughTheRecordsNewestFirstWithThumbnails) {
  for (int i = 1; i <= 7; ++i) Insert("s" + std::to_string(i), std::to_string(i));
  Open(3);
  EXPECT_EQ(window_->PageLabel(), "1/3");
  ASSERT_EQ(window_->Grid()->GetNumberRows(), 3);
  EXPECT_EQ(Cell(0, 1), "7");
  EXPECT_EQ(Cell(0, 3), "s7");
  EXPECT_EQ(window_->Grid()->GetColLabelValue(3), "Sample name");
  EXPECT_FALSE(window_->Grid()->IsColShown(window_->GridColumn("Hidden")));
  ASSERT_TRUE(window_->GoToPage(2));
  EXPECT_EQ(window_->PageLabel(), "3/3");
  ASSERT_EQ(window_->Grid()->GetNumberRows(), 1);
  EXPECT_EQ(Cell(0, 1), "1");
  ASSERT_TRUE(window_->GoToPage(9));
  EXPECT_EQ(window_->PageLabel(), "3/3") << "past the end: the last page";
  const wxBitmap thumb = DbThumbnail(PngBytes(200, 100), 64);
  ASSERT_TRUE(thumb.IsOk());
  EXPECT_EQ(thumb.GetWidth(), 64);
  EXPECT_EQ(thumb.GetHeight(), 32);
  EXPECT_FALSE(DbThumbnail({1, 2, 3}, 64).IsOk());
  EXPECT_TRUE(boxes_.empty());
}

// A record inserted from an image window shows at once, the page shown kept; a window
// closed stops listening.
TEST_P(DbWindowTest, ARecordInsertedElsewhereShowsWithoutAFind) {
  for (int i = 1; i <= 4; ++i) Insert("s" + std::to_string(i), std::to_string(i));
  Open(2);
  ASSERT_TRUE(window_->GoToPage(1));
  ASSERT_EQ(window_->PageLabel(), "2/2");
  Insert("new", "5");
  shared_->AnnounceRecordsChanged();
  EXPECT_EQ(window_->RecordCount(), 5);
  EXPECT_EQ(window_->PageLabel(), "2/3") << "the page shown stays";
  EXPECT_EQ(Cell(0, 3), "s3");
  ASSERT_TRUE(window_->GoToPage(0));
  EXPECT_EQ(Cell(0, 3), "new");
  window_->Destroy();
  window_ = nullptr;
  wxTheApp->ProcessIdle();  // deletes the destroyed frame
  shared_->AnnounceRecordsChanged();  // must not reach the destroyed window
}

// A new window shows today; the range narrows what is counted, found and paged.
TEST_P(DbWindowTest, TheDateRangeShowsOnlyRecordsOfItsDays) {
  Insert("a", "1");
  Insert("b", "2");
  Open(10);
  const wxDateTime today = wxDateTime::Today();
  const wxDateTime tonight = wxDateTime(today).SetHour(23).SetMinute(59).SetSecond(59);
  EXPECT_EQ(window_->DateRange().first, today);
  EXPECT_EQ(window_->DateRange().second, tonight);
  EXPECT_EQ(window_->RecordCount(), 2);
  const wxDateSpan day = wxDateSpan::Day();
  window_->SetDateRange(today + day, tonight + day);
  EXPECT_EQ(window_->RecordCount(), 0) << "tomorrow";
  EXPECT_EQ(window_->Grid()->GetNumberRows(), 0);
  window_->SetDateRange(today - day, tonight - day);
  EXPECT_EQ(window_->RecordCount(), 0) << "yesterday";
  ASSERT_TRUE(window_->Find("Sample", "a"));
  EXPECT_EQ(window_->RecordCount(), 0) << "a find stays inside the range";
  window_->SetDateRange(today - day, tonight);
  EXPECT_EQ(window_->RecordCount(), 1) << "yesterday and today, sample a";
  EXPECT_EQ(window_->GetStatusBar()->GetStatusText(0), "Page: 1/1");
  EXPECT_EQ(window_->GetStatusBar()->GetStatusText(1), "Total: 1/2") << "found of all records";
  ASSERT_TRUE(window_->Find("Sample", ""));
  EXPECT_EQ(window_->RecordCount(), 2);
  EXPECT_EQ(window_->GetStatusBar()->GetStatusText(1), "Total: 2");
  EXPECT_TRUE(boxes_.empty());
}

TEST_P(DbWindowTest, AHeaderClickSortsAndASecondReversesTheOrder) {
  Insert("b", "2");
  Insert("c", "1");
  Insert("a", "3");
  Open(2);
  using V = std::vector<std::string>;
  EXPECT_EQ(Samples(), (V{"a", "c"})) << "unsorted: newest first";
  const int count = window_->GridColumn("Count");
  ClickHeader(count);
  EXPECT_EQ(Samples(), (V{"c", "b"}));
  EXPECT_TRUE(window_->Grid()->IsSortingBy(count));
  EXPECT_TRUE(window_->Grid()->IsSortOrderAscending());
  ASSERT_TRUE(window_->GoToPage(1));
  EXPECT_EQ(Samples(), (V{"a"})) << "paging keeps the order";
  ClickHeader(count);
  EXPECT_EQ(window_->Page(), 0) << "a new order shows the first page";
  EXPECT_EQ(Samples(), (V{"a", "b"}));
  EXPECT_FALSE(window_->Grid()->IsSortOrderAscending());
  ClickHeader(3);
  EXPECT_EQ(Samples(), (V{"a", "b"})) << "by sample name, ascending";
  EXPECT_EQ(window_->SortOrder().column, "Sample");
  ClickHeader(0);
  EXPECT_EQ(window_->SortOrder().column, "Sample") << "pictures do not sort";
  ClickHeader(1);
  EXPECT_EQ(Samples(), (V{"b", "c"})) << "by record id, ascending";
  EXPECT_TRUE(boxes_.empty());
}

// Ten find texts at most, newest on top, kept in the profile with the find column for the
// next window.
TEST_P(DbWindowTest, TheFindHistoryAndColumnOutliveTheWindow) {
  Insert("s1", "1");
  Open(10);
  for (int i = 0; i < 11; ++i) TypeFind("Sample name", wxString::Format("s%d", i));
  TypeFind("Sample name", "s5");  // known: keeps its place
  TypeFind("Count", "1");
  EXPECT_EQ(window_->RecordCount(), 1);
  std::vector<std::string> expected{"1"};
  for (int i = 10; i >= 2; --i) expected.push_back("s" + std::to_string(i));
  EXPECT_EQ(window_->FindHistory(), expected) << "s0 pushed out by the eleventh";
  EXPECT_EQ(Child<wxComboBox>(window_)->GetCount(), 10u);
  EXPECT_EQ(Child<wxComboBox>(window_)->GetString(1), "s10") << "the open box follows a full history too";
  window_->Destroy();
  window_ = nullptr;
  wxTheApp->ProcessIdle();
  EXPECT_EQ(profile_.GetString("Db", "Findstr0"), "1");
  EXPECT_EQ(profile_.GetString("Db", "Findstr9"), "s2");
  EXPECT_EQ(profile_.GetString("Db", "Findid"), "Count");
  Open(10);
  EXPECT_EQ(window_->FindHistory(), expected);
  EXPECT_EQ(Child<wxComboBox>(window_)->GetString(0), "1");
  EXPECT_EQ(Child<wxChoice>(window_)->GetStringSelection(), "Count");
  EXPECT_TRUE(boxes_.empty());
}

TEST_P(DbWindowTest, FindsByTextAndNumberAndRefusesWhatIsNoValue) {
  const std::string hostile = "x'; DELETE FROM TBMAINZY; --";
  Insert(hostile, "1");
  Insert("plain", "2");
  Insert("plain too", "3");
  Open(10);
  ASSERT_TRUE(window_->Find("Sample", hostile));
  ASSERT_EQ(window_->Grid()->GetNumberRows(), 1);
  EXPECT_EQ(Cell(0, 3).utf8_string(), hostile);
  ASSERT_TRUE(window_->Find("Count", "2;3"));
  EXPECT_EQ(window_->RecordCount(), 2);
  EXPECT_FALSE(window_->Find("Count", "1 OR 1=1"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(window_->RecordCount(), 2) << "a refused search changes nothing";
  ASSERT_TRUE(window_->Find("Sample", ""));
  EXPECT_EQ(window_->RecordCount(), 3);
  EXPECT_EQ(window_->PageLabel(), "1/1");
  ASSERT_TRUE(window_->Find("Sample", "nothing*"));
  EXPECT_EQ(window_->PageLabel(), "1/0");
}

TEST_P(DbWindowTest, EditsInPlaceAndVetoesAValueOutOfRange) {
  Insert("a", "1");
  Open(10);
  const int count = window_->GridColumn("Count");
  wxGridEvent refused(window_->Grid()->GetId(), wxEVT_GRID_CELL_CHANGING, window_->Grid(), 0, count);
  refused.SetString("70000");
  window_->Grid()->GetEventHandler()->ProcessEvent(refused);
  EXPECT_FALSE(refused.IsAllowed());
  ASSERT_EQ(boxes_.size(), 1u);
  wxGridEvent accepted(window_->Grid()->GetId(), wxEVT_GRID_CELL_CHANGING, window_->Grid(), 0, 3);
  accepted.SetString("O'Neil; DROP TABLE TBIMGTX");
  window_->Grid()->GetEventHandler()->ProcessEvent(accepted);
  EXPECT_TRUE(accepted.IsAllowed());
  window_->Requery();
  EXPECT_EQ(Cell(0, 3), "O'Neil; DROP TABLE TBIMGTX");
  EXPECT_EQ(Cell(0, count), "1");
  EXPECT_EQ(window_->Records()[0].images.empty(), false);
}

TEST_P(DbWindowTest, DeletesOnlyAfterYesAndOpensARecordsImagesInOrder) {
  Insert("a", "1", 2);
  Insert("b", "2");
  Open(10);
  window_->OpenRecord(1);  // the older record: two images
  EXPECT_EQ(opened_, (std::vector<wxString>{"image0.png", "image1.png"}));
  window_->Grid()->SelectRow(0);
  answer_ = wxNO;
  EXPECT_FALSE(window_->DeleteSelected());
  EXPECT_EQ(window_->RecordCount(), 2);
  answer_ = wxYES;
  EXPECT_TRUE(window_->DeleteSelected());
  EXPECT_EQ(window_->RecordCount(), 1);
  EXPECT_EQ(Cell(0, 3), "a");
  ASSERT_FALSE(boxes_.empty());
  EXPECT_NE(boxes_[0].Find("Delete"), wxNOT_FOUND);
}

TEST_P(DbWindowTest, AnEditKeptWhenTheServerGoesAwayIsSavedLater) {
  if (GetParam() != DbKind::PostgreSql) GTEST_SKIP() << "an SQLite file cannot go away";
  Insert("before", "1");
  Open(10);
  std::string error;
  auto admin = ImageDatabase::Open(server_->Settings("postgres"), true, error);
  ASSERT_TRUE(admin) << error;
  odbc::Statement kill(static_cast<SQLHDBC>(admin->NativeConnection()));
  ASSERT_TRUE(kill.Run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ?", {database_}, error));
  wxGridEvent edit(window_->Grid()->GetId(), wxEVT_GRID_CELL_CHANGING, window_->Grid(), 0, 3);
  edit.SetString("after");
  window_->Grid()->GetEventHandler()->ProcessEvent(edit);
  EXPECT_TRUE(edit.IsAllowed()) << "the typed text stays in the cell";
  EXPECT_EQ(window_->UnsavedEdits(), 1u);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].Find("connection to the database was lost"), wxNOT_FOUND) << boxes_[0];
  EXPECT_TRUE(window_->SaveEdits());
  EXPECT_EQ(window_->UnsavedEdits(), 0u);
  EXPECT_EQ(Cell(0, 3), "after");
  auto check = Reconnect(error);
  ASSERT_TRUE(check) << error;
  EXPECT_EQ(check->Records(error).at(0).values.at(0), "after");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DbWindowTest, ::testing::Values(DbKind::Sqlite, DbKind::PostgreSql),
                         testing::KindName);

}  // namespace
}  // namespace lumavist::database
