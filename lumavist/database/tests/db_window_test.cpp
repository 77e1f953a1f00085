// The database window on a display (Xvfb), on SQLite and on a PostgreSQL server: pages,
// thumbnails, search, in-place editing, deleting after the question, opening a record's
// images, and an edit kept when the server goes away.
#include "database/db_window.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <sys/stat.h>
#include <wx/menu.h>

#include "database/db_odbc.h"
#include "database/default_templates.h"
#include "office/package.h"
#include "platform/clock.h"
#include "database/tests/db_test_servers.h"
#include "database/tests/db_window_frame.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_pump.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"

namespace lumavist::database {
namespace {

// The one-colour picture makes the size the only difference between two results: the same width
// and height give the same bytes. The paging test relies on this to recognise a record's picture,
// and the report test tells pictures apart by their width. Needs the PNG handler registered.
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
  // Starts wx once for all tests of the suite. The image handlers have to be registered before the
  // first Insert, because PngBytes saves through the PNG handler.
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("db_window_test"));
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    DbKindFixture::SetUp();
    // A skip or a failed assertion in the base SetUp returns only from that function. Without this
    // check the lines below would run on with a null `db_`.
    if (IsSkipped() || HasFatalFailure()) return;
    // The order here fixes the indexes used all over the tests: values are Sample 0, Count 1,
    // Hidden 2, Notes 3. In the grid they follow the picture, id and time columns, so Sample is
    // grid column 3.
    std::vector<DbColumn> user(3);
    user[0].name = "Sample";
    user[0].label = "Sample name";
    user[1].name = "Count";
    user[1].kind = DbColumnKind::SmallInt;
    user[2].name = "Hidden";
    user[2].visible = false;
    DbColumn notes;
    notes.name = "Notes";
    notes.kind = DbColumnKind::File;
    user.push_back(notes);
    std::string error;
    ASSERT_TRUE(db_->CreateSchema(user, error)) << error;
    // From here on the base's `db_` is null. Tests reach the database through `shared_`, which the
    // window holds too.
    shared_ = std::shared_ptr<ImageDatabase>(std::move(db_));
    // Blanks the stored find column and all ten find texts, so each test starts with an empty
    // history.
    profile_.WriteString("Db", "Findid", "");
    for (int i = 0; i < 10; ++i) profile_.WriteString("Db", wxString::Format("Findstr%d", i), "");
  }
  // The order matters: the window goes first while its database still exists, then the fixture's
  // reference is dropped, and only then does the base remove the SQLite folder. A test that
  // destroys the window itself must set `window_` to null, or it would be destroyed twice here.
  void TearDown() override {
    if (window_) testing::DestroyFramed(window_);
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    shared_.reset();
    DbKindFixture::TearDown();
  }
  // Adds one record with `images` pictures named image0.png, image1.png and so on, 100, 101, ...
  // pixels wide, so each can be told from the others. Zero gives a record without pictures. The
  // window is not told: a test that inserts after Open must announce the change or requery. A
  // failed assertion here ends only this helper, not the test.
  void Insert(const std::string& sample, const std::string& count, std::size_t images = 1) {
    std::vector<DbBlob> blobs(images);
    for (std::size_t i = 0; i < images; ++i) {
      blobs[i].data = PngBytes(100 + static_cast<int>(i), 50);
      blobs[i].fileName = wxString::Format("image%zu.png", i);
    }
    std::string error;
    // One value for each column of SetUp, in its order; Hidden and Notes stay empty.
    ASSERT_TRUE(shared_->InsertImageRecord(blobs, {sample, count, "", ""}, error)) << error;
  }
  // Builds the window in a frame of its own with callbacks that the test can watch: pictures to be
  // opened only leave their file name in `opened_`, and a lost connection is replaced through the
  // fixture's Reconnect, whose error text is dropped. An omitted `decode` is passed on as an empty
  // function.
  void Open(int pageSize, DbThumbDecode decode = {}) {
    window_ = testing::Framed(new DbWindow(testing::NewDbHost(), shared_,
                                           [this](const DbBlob& b) { opened_.push_back(b.fileName); },
                                           [this] {
                                             std::string error;
                                             return std::shared_ptr<ImageDatabase>(Reconnect(error));
                                           },
                                           pageSize, false, &profile_, std::move(decode)));
    window_->Show();
  }
  // Searches depth first and returns the first match in child order, or null if there is none.
  // Where a window has several controls of one type, such as the date pickers, the caller gets the
  // first of them.
  template <class T>
  static T* Child(wxWindow* parent) {
    for (wxWindow* w : parent->GetChildren()) {
      if (auto* t = dynamic_cast<T*>(w)) return t;
      if (T* t = Child<T>(w)) return t;
    }
    return nullptr;
  }
  void ClickHeader(int col) {
    // A label event with row -1 and a column means a column header. It goes straight to the grid's
    // event handler, so no mouse position or scrolling is involved.
    wxGridEvent click(window_->Grid()->GetId(), wxEVT_GRID_LABEL_LEFT_CLICK, window_->Grid(), -1, col);
    window_->Grid()->GetEventHandler()->ProcessEvent(click);
  }
  // Types into the find boxes and presses Return.
  void TypeFind(const wxString& columnLabel, const wxString& text) {
    auto* column = Child<wxChoice>(window_);
    auto* box = Child<wxComboBox>(window_);
    ASSERT_TRUE(column && box);
    ASSERT_TRUE(column->SetStringSelection(columnLabel));
    // ChangeValue sends no text event, so the search starts from the Return event below and from
    // nothing else.
    box->ChangeValue(text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
    enter.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(enter);
  }
  // The sample names of the page shown, from the top row down; records on other pages are not
  // included.
  std::vector<std::string> Samples() const {
    std::vector<std::string> out;
    for (int r = 0; r < window_->Grid()->GetNumberRows(); ++r) out.push_back(Cell(r, 3).utf8_string());
    return out;
  }
  // These three depend on their order. The folder must exist before the variable names it, and the
  // variable must be set before the profile is built. Destruction runs backwards, so the variable
  // is restored before the folder goes.
  testsupport::TempDir registryFolder_{"db_window_registry"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", registryFolder_.path().string()};
  const settings::Profile profile_{"Software\\Varnoth\\DbTest\\DbWindow"};
  wxString Cell(int row, int col) const { return window_->Grid()->GetCellValue(row, col); }
  std::shared_ptr<ImageDatabase> shared_;
  DbWindow* window_ = nullptr;
  std::vector<wxString> opened_;
  std::vector<wxString> boxes_;
  // The reply to every message box. A test sets it to wxNO before an action to decline the
  // question that action asks.
  int answer_ = wxYES;
  // Answers message boxes in place of the user, who would otherwise have to close them, and keeps
  // their texts in `boxes_`. Tests check that `boxes_` is empty to show that nothing was reported.
  // The hook uses `boxes_` and `answer_`, so it is declared after them and destroyed before them.
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return answer_;
  }};
};

TEST_P(DbWindowTest, PagesThroughTheRecordsNewestFirstWithThumbnails) {
  // Seven records at three to a page make pages of 3, 3 and 1.
  for (int i = 1; i <= 7; ++i) Insert("s" + std::to_string(i), std::to_string(i));
  // The program's decoder is the main frame's; this one knows the records' first picture
  // only, so a thumbnail shows that the window handed on that picture's bytes.
  const std::vector<std::uint8_t> first = PngBytes(100, 50);
  Open(3, [first](const std::vector<std::uint8_t>& bytes, int box) {
    DbThumbPixels pixels;
    // Pixels without a size stand for a picture that could not be decoded, so a row given any
    // other bytes fails the count below.
    if (bytes != first || box < 4) return pixels;
    pixels.width = 4;
    pixels.height = 2;
    // Three bytes a pixel: 4 x 2 x 3 = 24 bytes, all 77. The value 77 is what thumbnailsShown
    // looks for in the bitmap.
    pixels.rgb.assign(4 * 2 * 3, 77);
    return pixels;
  });
  // Counts the rows that show the decoder's 4 x 2 picture. It first waits for pending thumbnails,
  // at most 1000 rounds of 10 ms or about ten seconds, and runs the queued events in each round.
  // One more run after the loop handles events queued just before the last check.
  const auto thumbnailsShown = [this] {
    for (int wait = 0; wait < 1000 && window_->ThumbnailsPending(); ++wait) {
      wxMilliSleep(10);
      wxTheApp->ProcessPendingEvents();
    }
    wxTheApp->ProcessPendingEvents();
    int shown = 0;
    for (int row = 0; row < window_->Grid()->GetNumberRows(); ++row) {
      const wxBitmap& thumb = window_->Thumbnail(row);
      if (thumb.IsOk() && thumb.GetWidth() == 4 && thumb.GetHeight() == 2 &&
          thumb.ConvertToImage().GetRed(1, 1) == 77)
        ++shown;
    }
    return shown;
  };
  EXPECT_EQ(thumbnailsShown(), 3) << "a thumbnail on each row of the first page";
  EXPECT_EQ(window_->PageLabel(), "1/3");
  ASSERT_EQ(window_->Grid()->GetNumberRows(), 3);
  EXPECT_EQ(Cell(0, 1), "7");
  EXPECT_EQ(Cell(0, 3), "s7");
  EXPECT_EQ(window_->Grid()->GetColLabelValue(3), "Sample name");
  EXPECT_FALSE(window_->Grid()->IsColShown(window_->GridColumn("Hidden")));
  // GoToPage counts from 0 while the label counts from 1: page 2 is "3/3". It holds 7 - 2 x 3 = 1
  // record, the oldest, with id 1.
  ASSERT_TRUE(window_->GoToPage(2));
  EXPECT_EQ(window_->PageLabel(), "3/3");
  ASSERT_EQ(window_->Grid()->GetNumberRows(), 1);
  EXPECT_EQ(Cell(0, 1), "1");
  ASSERT_TRUE(window_->GoToPage(9));
  EXPECT_EQ(window_->PageLabel(), "3/3") << "past the end: the last page";
  EXPECT_EQ(thumbnailsShown(), 1) << "the last page's thumbnail";
  EXPECT_TRUE(boxes_.empty());
}

// A record inserted from an image window shows at once, the page shown kept; a window
// closed stops listening.
TEST_P(DbWindowTest, ARecordInsertedElsewhereShowsWithoutAFind) {
  for (int i = 1; i <= 4; ++i) Insert("s" + std::to_string(i), std::to_string(i));
  Open(2);
  ASSERT_TRUE(window_->GoToPage(1));
  ASSERT_EQ(window_->PageLabel(), "2/2");
  // Newest first, the five records are new, s4, s3, s2, s1. At two to a page the second page now
  // starts with s3, where it started with s2 before: the page number is kept, not the records on
  // it.
  Insert("new", "5");
  shared_->AnnounceRecordsChanged();
  EXPECT_EQ(window_->RecordCount(), 5);
  EXPECT_EQ(window_->PageLabel(), "2/3") << "the page shown stays";
  EXPECT_EQ(Cell(0, 3), "s3");
  ASSERT_TRUE(window_->GoToPage(0));
  EXPECT_EQ(Cell(0, 3), "new");
  testing::DestroyFramed(window_);
  // Keeps TearDown from destroying the window a second time.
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
  // The setters change the object they are called on, so they work on a copy and leave `today` at
  // midnight.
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
  // The find is accepted although yesterday's range holds nothing. It also stays in force when the
  // range is widened below, which is why one record is then counted and not two.
  ASSERT_TRUE(window_->Find("Sample", "a"));
  EXPECT_EQ(window_->RecordCount(), 0) << "a find stays inside the range";
  window_->SetDateRange(today - day, tonight);
  EXPECT_EQ(window_->RecordCount(), 1) << "yesterday and today, sample a";
  EXPECT_EQ(testing::StatusField(window_, 0), "Page: 1/1");
  EXPECT_EQ(testing::StatusField(window_, 1), "Total: 1/2") << "found of all records";
  // An empty text lifts the find. Both records are then found, and the status field shows one
  // number in place of found and all.
  ASSERT_TRUE(window_->Find("Sample", ""));
  EXPECT_EQ(window_->RecordCount(), 2);
  EXPECT_EQ(testing::StatusField(window_, 1), "Total: 2");
  EXPECT_TRUE(boxes_.empty());
}

// The range a new window offers follows the clock over midnight: at midnight the timer moves
// its end to the end of the new day (the records of the evening stay), and a requery after
// a change of day does it too. A range the user set in the pickers, or one restored from
// the last window, stays. Records are stamped by the database's clock; the window's clock
// is the test's, starting late on the day before.
TEST_P(DbWindowTest, TheOfferedRangeFollowsTheClockOverMidnightUntilTheUserSetsOne) {
  const wxDateSpan day = wxDateSpan::Day();
  const wxDateTime yesterday = wxDateTime::Today() - day;
  // Takes its argument by value because ResetTime and the setters change the object in place; the
  // caller's date stays as it was.
  const auto endOf = [](wxDateTime d) { return d.ResetTime().SetHour(23).SetMinute(59).SetSecond(59); };
  // Ranges are compared as text so that a failure prints readable dates.
  const auto text = [](const std::pair<wxDateTime, wxDateTime>& range) {
    return (range.first.FormatISOCombined(' ') + " to " + range.second.FormatISOCombined(' ')).utf8_string();
  };
  // The window's clock starts at 23:59:58 yesterday, so the 3000 ms added further down bring it to
  // 00:00:01 today. The clock has to be in place before Open, because a new window takes its range
  // from it.
  platform::VirtualClock clock(0, std::chrono::system_clock::from_time_t(
                                      wxDateTime(yesterday).SetHour(23).SetMinute(59).SetSecond(58).GetTicks()));
  const platform::ScopedClock useClock(clock);
  Insert("today", "1");
  Open(10);
  ASSERT_EQ(text(window_->DateRange()), text({yesterday, endOf(yesterday)}));
  // The database stamps the record with the real date, today, while the offered range ends at
  // 23:59:59 yesterday.
  EXPECT_EQ(window_->RecordCount(), 0) << "today's record lies past the range";
  // Midnight passes; the timer sees it (within a few seconds; bounded generously).
  clock.Advance(3000);
  // The timer fires only while events are handled, so this pumps them until `done` holds. The 30
  // seconds are real time; the virtual clock moves only through Advance.
  const auto until = [](const std::function<bool()>& done) {
    return testsupport::PumpUntil(done, std::chrono::seconds(30), {.rounds = 1, .nap = std::chrono::milliseconds(10)});
  };
  EXPECT_TRUE(until([&] { return window_->DateRange().second == endOf(wxDateTime::Today()); }))
      << "the end did not move at midnight: " << window_->DateRange().second.FormatISOCombined(' ');
  EXPECT_EQ(text(window_->DateRange()), text({yesterday, endOf(wxDateTime::Today())})) << "the start stays";
  EXPECT_EQ(Samples(), std::vector<std::string>{"today"}) << "the timer's requery shows the new day's record";
  // A day later a record comes before the timer looks: the requery it causes moves the end.
  clock.Advance(24 * 3600 * 1000LL);
  Insert("later", "2");
  shared_->AnnounceRecordsChanged();
  EXPECT_EQ(text(window_->DateRange()), text({yesterday, endOf(wxDateTime::Today() + day)}));
  EXPECT_EQ(Samples(), (std::vector<std::string>{"later", "today"}));

  // The user picks a start of their own: the range is theirs from then on.
  auto* from = Child<wxDatePickerCtrl>(window_);
  ASSERT_TRUE(from);
  from->SetValue(wxDateTime::Today());
  // The event is sent by hand to stand for the user's choice. It is what makes the range the
  // user's own; a new value in the control alone would not show that the handler ran.
  wxDateEvent picked(from, wxDateTime::Today(), wxEVT_DATE_CHANGED);
  from->GetEventHandler()->ProcessEvent(picked);
  const auto users = std::make_pair(wxDateTime::Today(), endOf(wxDateTime::Today() + day));
  ASSERT_EQ(text(window_->DateRange()), text(users));
  // The window's clock moves one more day, past the end of the range. Neither the requery nor the
  // events handled by wxYield may move that end now.
  clock.Advance(24 * 3600 * 1000LL);
  Insert("next day", "3");
  shared_->AnnounceRecordsChanged();
  EXPECT_EQ(text(window_->DateRange()), text(users)) << "a range the user set stays";
  wxYield();
  EXPECT_EQ(text(window_->DateRange()), text(users));

  // A range restored from the last window stays, even when it is the one a window offers.
  testing::DestroyFramed(window_);
  window_ = nullptr;
  wxTheApp->ProcessIdle();
  Open(10);
  const auto offered = window_->DateRange();
  // Sets the very dates the window already offers. What counts is that the range was set, not that
  // it differs: after another day the end must stay where it is.
  window_->SetDateRange(offered.first, offered.second);
  clock.Advance(24 * 3600 * 1000LL);
  shared_->AnnounceRecordsChanged();
  EXPECT_EQ(text(window_->DateRange()), text(offered)) << "a restored range stays";
  EXPECT_TRUE(boxes_.empty());
}

TEST_P(DbWindowTest, AHeaderClickSortsAndASecondReversesTheOrder) {
  // The values are chosen so that the orders differ at two rows to a page: newest first gives a,
  // c, then b; by Count c, b, then a; by record id b, c, then a.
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
  // Count descending is a (3), b (2), then c (1). The second page was shown before the click, so
  // page 0 here means the click moved it.
  ClickHeader(count);
  EXPECT_EQ(window_->Page(), 0) << "a new order shows the first page";
  EXPECT_EQ(Samples(), (V{"a", "b"}));
  EXPECT_FALSE(window_->Grid()->IsSortOrderAscending());
  ClickHeader(3);
  EXPECT_EQ(Samples(), (V{"a", "b"})) << "by sample name, ascending";
  // Count descending and Sample ascending both begin with a, b, so the rows alone do not prove the
  // change. The column name does.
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
  // Eleven texts, s0 to s10, for ten places: after the loop the list runs from s10 down to s1.
  for (int i = 0; i < 11; ++i) TypeFind("Sample name", wxString::Format("s%d", i));
  TypeFind("Sample name", "s5");  // known: keeps its place
  // A new text goes on top and pushes out the last one, now s1. That leaves "1" and then s10 down
  // to s2, ten entries in all, as `expected` is built below.
  TypeFind("Count", "1");
  EXPECT_EQ(window_->RecordCount(), 1);
  std::vector<std::string> expected{"1"};
  for (int i = 10; i >= 2; --i) expected.push_back("s" + std::to_string(i));
  EXPECT_EQ(window_->FindHistory(), expected) << "s0 pushed out by the eleventh";
  EXPECT_EQ(Child<wxComboBox>(window_)->GetCount(), 10u);
  EXPECT_EQ(Child<wxComboBox>(window_)->GetString(1), "s10") << "the open box follows a full history too";
  testing::DestroyFramed(window_);
  window_ = nullptr;
  wxTheApp->ProcessIdle();
  // Entry 0 is the newest text and entry 9 the oldest. They are read after the window is gone, and
  // a second window must then build the same list from them.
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
  // Pasted into a statement, this text would end the string and add a DELETE. It has to be matched
  // as plain text and find its own record; the finds after it show that the other records are
  // still there.
  const std::string hostile = "x'; DELETE FROM TBMAINZY; --";
  Insert(hostile, "1");
  Insert("plain", "2");
  Insert("plain too", "3");
  Open(10);
  ASSERT_TRUE(window_->Find("Sample", hostile));
  ASSERT_EQ(window_->Grid()->GetNumberRows(), 1);
  EXPECT_EQ(Cell(0, 3).utf8_string(), hostile);
  // A semicolon separates alternatives: "2;3" finds the records with Count 2 and with Count 3.
  ASSERT_TRUE(window_->Find("Count", "2;3"));
  EXPECT_EQ(window_->RecordCount(), 2);
  // A number column takes numbers only. This text is refused with one message box, and the two
  // records found before stay listed.
  EXPECT_FALSE(window_->Find("Count", "1 OR 1=1"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(window_->RecordCount(), 2) << "a refused search changes nothing";
  ASSERT_TRUE(window_->Find("Sample", ""));
  EXPECT_EQ(window_->RecordCount(), 3);
  EXPECT_EQ(window_->PageLabel(), "1/1");
  ASSERT_TRUE(window_->Find("Sample", "nothing*"));
  // An empty result still shows page 1, but of 0 pages.
  EXPECT_EQ(window_->PageLabel(), "1/0");
}

TEST_P(DbWindowTest, EditsInPlaceAndVetoesAValueOutOfRange) {
  Insert("a", "1");
  Open(10);
  const int count = window_->GridColumn("Count");
  // The grid sends this event before it takes over a typed value, and a handler can veto it. A
  // SmallInt ends at 32767, so 70000 must be refused with a message.
  wxGridEvent refused(window_->Grid()->GetId(), wxEVT_GRID_CELL_CHANGING, window_->Grid(), 0, count);
  refused.SetString("70000");
  window_->Grid()->GetEventHandler()->ProcessEvent(refused);
  EXPECT_FALSE(refused.IsAllowed());
  ASSERT_EQ(boxes_.size(), 1u);
  wxGridEvent accepted(window_->Grid()->GetId(), wxEVT_GRID_CELL_CHANGING, window_->Grid(), 0, 3);
  accepted.SetString("O'Neil; DROP TABLE TBIMGTX");
  window_->Grid()->GetEventHandler()->ProcessEvent(accepted);
  EXPECT_TRUE(accepted.IsAllowed());
  // Sending the event by hand does not put the text into the cell as typing would. The requery
  // reads the record back, so the next checks see what the database holds.
  window_->Requery();
  EXPECT_EQ(Cell(0, 3), "O'Neil; DROP TABLE TBIMGTX");
  EXPECT_EQ(Cell(0, count), "1");
  // The images are still listed, so the text of the edit was stored as a value and not run.
  EXPECT_EQ(window_->Records()[0].images.empty(), false);
}

TEST_P(DbWindowTest, DeletesOnlyAfterYesAndOpensARecordsImagesInOrder) {
  Insert("a", "1", 2);
  Insert("b", "2");
  Open(10);
  // Newest first, b is row 0 and a is row 1.
  window_->OpenRecord(1);  // the older record: two images
  EXPECT_EQ(opened_, (std::vector<wxString>{"image0.png", "image1.png"}));
  window_->Grid()->SelectRow(0);
  // With No the call returns false and both records stay. The same selection with Yes then removes
  // b and leaves a.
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

// A double click on any cell but a file cell opens the record's images in CIMAGE order;
// an empty file cell and a record without images open nothing.
TEST_P(DbWindowTest, ADoubleClickOnAnyCellOpensTheRecordsImages) {
  Insert("three", "3", 3);
  Insert("none", "0", 0);
  Open(10);
  ASSERT_EQ(Cell(1, 3), "three");
  // Sends the double click straight to the grid and returns the names opened by it alone, since
  // `opened_` is cleared first.
  const auto doubleClick = [this](int row, int col) {
    opened_.clear();
    wxGridEvent twice(window_->Grid()->GetId(), wxEVT_GRID_CELL_LEFT_DCLICK, window_->Grid(), row, col);
    window_->Grid()->GetEventHandler()->ProcessEvent(twice);
    return opened_;
  };
  const std::vector<wxString> three = {"image0.png", "image1.png", "image2.png"};
  // Picture, id, time and two value columns: each must open all three images. The file column is
  // tested on its own because a double click there concerns the cell's file.
  for (const int col : {0, 1, 2, 3, window_->GridColumn("Count")})
    EXPECT_EQ(doubleClick(1, col), three) << "column " << col;
  EXPECT_TRUE(doubleClick(1, window_->GridColumn("Notes")).empty()) << "an empty file cell";
  EXPECT_TRUE(doubleClick(0, 3).empty()) << "a record without images";
  EXPECT_TRUE(boxes_.empty());
}

// Copy (the cell menu, Ctrl+C) puts the selected records on the clipboard: a line of the
// shown column names, then the shown cells of each record, tab-separated.
TEST_P(DbWindowTest, CopyPutsTheSelectedRecordsOnTheClipboard) {
  Insert("O'Neil\tx", "5");
  Insert("b", "6");
  Insert("c", "7");
  Open(10);
  ASSERT_EQ(Samples(), (std::vector<std::string>{"c", "b", "O'Neil\tx"}));
  // The clipboard must be closed again after reading, or the window's next copy could not open it.
  // The texts in brackets make a failed read show up as a plain mismatch.
  const auto clipboard = [] {
    wxTextDataObject text;
    if (!wxTheClipboard->Open()) return std::string("(no clipboard)");
    const bool got = wxTheClipboard->GetData(text);
    wxTheClipboard->Close();
    return got ? text.GetText().utf8_string() : std::string("(no text)");
  };
  // A record's line: its id and time as shown, then the sample and count cells as given,
  // then the empty file cell.
  const auto line = [this](int row, const std::string& sampleAndCount) {
    return std::to_string(window_->Records()[static_cast<std::size_t>(row)].id) + "\t" + Cell(row, 2).utf8_string() +
           "\t" + sampleAndCount + "\t\n";
  };
  const std::string header = "ID\tTime\tSample name\tCount\tNotes\n";  // "Hidden" is not shown
  window_->Grid()->SelectRow(0);
  // The second argument adds the row to the selection, so rows 0 and 2 are selected and row 1
  // between them must be missing from the copy.
  window_->Grid()->SelectRow(2, true);
  const std::unique_ptr<wxMenu> menu = window_->CellMenu(2, 3);
  ASSERT_TRUE(menu->IsEnabled(kDbCopy));
  wxCommandEvent copy(wxEVT_MENU, kDbCopy);
  // The event is given to the menu itself, as if the item had been chosen, without showing the
  // menu.
  menu->GetEventHandler()->ProcessEvent(copy);
  EXPECT_EQ(clipboard(), header + line(0, "c\t7") + line(2, "O'Neil x\t5")) << "the tab in the cell became a space";

  window_->Grid()->ClearSelection();
  window_->Grid()->SelectRow(1);
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = 'C';
  key.SetControlDown(true);
  window_->Grid()->GetEventHandler()->ProcessEvent(key);
  EXPECT_EQ(clipboard(), header + line(1, "b\t6"));

  // The search below empties the list. Copying then has to report false and leave the clipboard's
  // earlier text alone.
  const std::string kept = clipboard();
  ASSERT_TRUE(window_->Find("Sample", "nothing like it"));
  EXPECT_FALSE(window_->CopySelection()) << "no record to copy";
  EXPECT_EQ(clipboard(), kept);
  EXPECT_FALSE(window_->OptionsButton()->IsEnabled()) << "no options command given";
  EXPECT_TRUE(boxes_.empty());
}

TEST_P(DbWindowTest, AnEditKeptWhenTheServerGoesAwayIsSavedLater) {
  if (GetParam() != DbKind::PostgreSql) GTEST_SKIP() << "an SQLite file cannot go away";
  Insert("before", "1");
  Open(10);
  std::string error;
  // A server that restarted meanwhile: the edit connects again and is saved without a word.
  ASSERT_TRUE(server_->Restart());
  wxGridEvent restarted(window_->Grid()->GetId(), wxEVT_GRID_CELL_CHANGING, window_->Grid(), 0, 3);
  restarted.SetString("between");
  window_->Grid()->GetEventHandler()->ProcessEvent(restarted);
  EXPECT_TRUE(restarted.IsAllowed());
  EXPECT_EQ(window_->UnsavedEdits(), 0u);
  // The text after << is evaluated only when the check fails, that is when `boxes_` has an entry,
  // so the index is valid.
  EXPECT_TRUE(boxes_.empty()) << boxes_[0];
  // A server that is down: the edit is kept for later.
  testing::StoppedServer down(*server_);
  ASSERT_TRUE(down.Stopped());
  wxGridEvent edit(window_->Grid()->GetId(), wxEVT_GRID_CELL_CHANGING, window_->Grid(), 0, 3);
  edit.SetString("after");
  window_->Grid()->GetEventHandler()->ProcessEvent(edit);
  EXPECT_TRUE(edit.IsAllowed()) << "the typed text stays in the cell";
  EXPECT_EQ(window_->UnsavedEdits(), 1u) << window_->StatusText();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].Find("connection to the database was lost"), wxNOT_FOUND) << boxes_[0];
  // A failed attempt must not drop the edit: the count stays at 1, and the same edit is saved once
  // the server runs again.
  EXPECT_FALSE(window_->SaveEdits()) << "the server is still down";
  EXPECT_EQ(window_->UnsavedEdits(), 1u);
  ASSERT_TRUE(down.Start());
  EXPECT_TRUE(window_->SaveEdits());
  EXPECT_EQ(window_->UnsavedEdits(), 0u);
  EXPECT_EQ(Cell(0, 3), "after");
  // A second connection reads the value, so it is known to be in the database and not just in the
  // window.
  auto check = Reconnect(error);
  ASSERT_TRUE(check) << error;
  EXPECT_EQ(check->Records(error).at(0).values.at(0), "after");
}

// The page box goes to a typed page; the header's Hide and the Select... choice store the
// columns' visibility for the next window.
TEST_P(DbWindowTest, ThePageBoxAndTheHeaderMenuOfColumns) {
  // Five records at two to a page make three pages; the last one holds s1 alone.
  for (int i = 1; i <= 5; ++i) Insert("s" + std::to_string(i), std::to_string(i));
  Open(2);
  EXPECT_TRUE(window_->GoToTypedPage(" 3 "));
  EXPECT_EQ(window_->PageLabel(), "3/3");
  // Page 3 is already shown, so "3" changes nothing and returns false like the numbers below 1 and
  // the texts that are no number. Page counts from 0, hence the 2 below.
  for (const char* ignored : {"3", "0", "", "x", "-1"}) EXPECT_FALSE(window_->GoToTypedPage(ignored)) << ignored;
  EXPECT_EQ(window_->Page(), 2);
  EXPECT_TRUE(window_->GoToTypedPage("1"));
  EXPECT_EQ(Cell(0, 3), "s5");

  const int count = window_->GridColumn("Count");
  EXPECT_FALSE(window_->HeaderMenu(1)->IsEnabled(kDbHideColumn)) << "the id column stays";
  const std::unique_ptr<wxMenu> menu = window_->HeaderMenu(count);
  ASSERT_TRUE(menu->IsEnabled(kDbHideColumn));
  wxCommandEvent hide(wxEVT_MENU, kDbHideColumn);
  menu->GetEventHandler()->ProcessEvent(hide);
  EXPECT_FALSE(window_->Grid()->IsColShown(window_->GridColumn("Count")));
  EXPECT_TRUE(window_->Grid()->IsColShown(window_->GridColumn("Sample")));
  // The list names the value columns to show, and those left out are hidden: Count stays hidden
  // and Hidden appears. The result is true only if something changed, so the same list given to
  // the next window returns false.
  ASSERT_TRUE(window_->ShowColumns({"Sample", "Hidden"}));
  testing::DestroyFramed(window_);
  window_ = nullptr;
  wxTheApp->ProcessIdle();
  Open(2);
  EXPECT_FALSE(window_->Grid()->IsColShown(window_->GridColumn("Count"))) << "kept in the database";
  EXPECT_TRUE(window_->Grid()->IsColShown(window_->GridColumn("Hidden")));
  EXPECT_FALSE(window_->ShowColumns({"Sample", "Hidden"})) << "nothing changed";
  EXPECT_TRUE(boxes_.empty());
}

// A column width dragged is stored as a share of the usable width and given to the next
// window.
TEST_P(DbWindowTest, ADraggedColumnWidthIsKeptForTheNextWindow) {
  Insert("a", "1");
  // Column widths come from the usable width, so the window needs a size event and its follow-up
  // events handled before a width is set or read.
  const auto laidOut = [this] {
    window_->SendSizeEvent();
    wxTheApp->ProcessPendingEvents();
  };
  Open(10);
  laidOut();
  const int sample = window_->GridColumn("Sample");
  window_->Grid()->SetColSize(sample, 210);
  // SetColSize alone does not tell the window of a drag, so the event that ends one is sent by
  // hand.
  wxGridSizeEvent dragged(window_->Grid()->GetId(), wxEVT_GRID_COL_SIZE, window_->Grid(), sample);
  window_->Grid()->GetEventHandler()->ProcessEvent(dragged);
  std::string error;
  // Reads the stored width directly from the configuration table, over the connection the window
  // uses.
  odbc::Statement width(static_cast<SQLHDBC>(shared_->NativeConnection()));
  ASSERT_TRUE(width.Run("SELECT CWIDTH FROM TBCFGPZ WHERE CID = ?", {ConfigurationId("Sample", GetParam())}, error) &&
              width.Fetch(error))
      << error;
  const long share = std::atol(width.Text(1).c_str());
  // The exact share depends on the usable width of the grid, so only a wide range is checked here.
  // The next window's width in pixels is the closer test.
  EXPECT_GT(share, 100000);
  EXPECT_LT(share, 400000);
  width.Close();
  testing::DestroyFramed(window_);
  window_ = nullptr;
  wxTheApp->ProcessIdle();
  Open(10);
  laidOut();
  // Turning pixels into a share and back can round, so one pixel of difference is allowed.
  EXPECT_NEAR(window_->Grid()->GetColSize(window_->GridColumn("Sample")), 210, 1);
  EXPECT_TRUE(boxes_.empty());
}

// File cells through the cell menu: stored from a file, opened (a picture in an image
// window, any other file handed to the desktop's program from a private folder), saved
// elsewhere and deleted; the bytes checked in the database and on disk.
TEST_P(DbWindowTest, FileCellsAreStoredOpenedSavedAndDeleted) {
  Insert("a", "1");
  Open(10);
  testsupport::TempDir files("db_window_files");
  // The length is given because the text contains a zero byte: five letters, the zero and 0xff
  // make 7 bytes. Without it the string would end after "notes".
  const std::string text = std::string("notes\0\xff", 7);
  const std::string hostileName = "x'; DROP TABLE TBIMGTX; -- $(touch pwned).txt";
  testsupport::WriteFile(files / hostileName, text);
  const std::vector<std::uint8_t> png = PngBytes(30, 20);
  testsupport::WriteFile(files / "shot.png", std::string(png.begin(), png.end()));
  // The callbacks below capture these by reference, so a new value in `chosen` changes which file
  // the next kDbModifyFile stores.
  std::filesystem::path chosen = files / hostileName, saveTo = files / "saved" / "copy.bin";
  std::vector<std::filesystem::path> started;
  wxString proposed;
  std::filesystem::create_directories(saveTo.parent_path());
  // Replaces the desktop's dialogs and program starter, in this order: ask where to save, ask
  // which file to store, start a program. The last entry is the folder that handed-out files go
  // under.
  window_->SetDesktop({[&](wxWindow*, const wxString& name) {
                         proposed = name;
                         return saveTo;
                       },
                       [&](wxWindow*) { return chosen; },
                       [&](const std::filesystem::path& p) {
                         started.push_back(p);
                         return true;
                       },
                       files / "handout"});
  std::filesystem::create_directories(files / "handout");
  const int notes = window_->GridColumn("Notes");
  // Builds the menu anew for each command, because which items are enabled depends on what the
  // cell holds at that moment. A failed assertion ends only this lambda, not the test.
  const auto run = [&](int id) {
    const std::unique_ptr<wxMenu> menu = window_->CellMenu(0, notes);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->FindItem(id)) << id;
    ASSERT_TRUE(menu->IsEnabled(id)) << id;
    wxCommandEvent click(wxEVT_MENU, id);
    menu->GetEventHandler()->ProcessEvent(click);
  };
  {
    const std::unique_ptr<wxMenu> empty = window_->CellMenu(0, notes);
    EXPECT_FALSE(empty->IsEnabled(kDbOpenFile)) << "an empty file cell has nothing to open";
    EXPECT_FALSE(empty->IsEnabled(kDbSaveFileAs));
    EXPECT_FALSE(empty->IsEnabled(kDbDeleteFile));
  }
  run(kDbModifyFile);
  EXPECT_EQ(Cell(0, notes).utf8_string(), hostileName);
  std::string error;
  // A store of its own reads the file back from the database, so the check does not rest on what
  // the window remembers.
  RecordStore store(*shared_);
  ASSERT_TRUE(store.Reload(error)) << error;
  const auto stored = store.LoadFile(window_->Records()[0].id, "Notes", error);
  ASSERT_TRUE(stored) << error;
  EXPECT_EQ(std::string(stored->data.begin(), stored->data.end()), text);

  run(kDbOpenFile);
  ASSERT_EQ(started.size(), 1u) << "not a picture: the desktop's program";
  EXPECT_EQ(started[0].filename().string(), hostileName);
  EXPECT_EQ(testsupport::ReadFile(started[0]), text);
  // The file lies two levels down: the hand-out folder, a folder for this file, then the file
  // under its own name.
  EXPECT_EQ(started[0].parent_path().parent_path(), files / "handout");
  struct stat folder {};
  ASSERT_EQ(::stat(started[0].parent_path().c_str(), &folder), 0);
  // The mask leaves the permission bits: 0700 gives the owner full access and everyone else none.
  EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the handed-out file's folder is the user's own";
  EXPECT_FALSE(std::filesystem::exists(files / "handout" / "pwned"));

  run(kDbSaveFileAs);
  EXPECT_EQ(proposed.utf8_string(), hostileName);
  EXPECT_EQ(testsupport::ReadFile(saveTo), text);

  // A picture replaces the file: its blob goes, and opening shows it in an image window.
  chosen = files / "shot.png";
  run(kDbModifyFile);
  EXPECT_EQ(Cell(0, notes), "shot.png");
  odbc::Statement count(static_cast<SQLHDBC>(shared_->NativeConnection()));
  ASSERT_TRUE(count.ExecuteDirect("SELECT COUNT(*) FROM TBIMGTX", error) && count.Fetch(error)) << error;
  // Insert stored one image and the cell holds one file. If the replaced text file had stayed
  // behind, this would be 3.
  EXPECT_EQ(count.Text(1), "2") << "the record's image and the cell's one file";
  count.Close();
  opened_.clear();
  wxGridEvent twice(window_->Grid()->GetId(), wxEVT_GRID_CELL_LEFT_DCLICK, window_->Grid(), 0, notes);
  window_->Grid()->GetEventHandler()->ProcessEvent(twice);
  EXPECT_EQ(opened_, std::vector<wxString>{"shot.png"}) << "a picture opens in the program";
  // Still the one start from the text file: the picture did not go to the desktop's program.
  EXPECT_EQ(started.size(), 1u);

  answer_ = wxNO;
  EXPECT_FALSE(window_->DeleteFileCell(0, "Notes"));
  EXPECT_EQ(Cell(0, notes), "shot.png");
  answer_ = wxYES;
  run(kDbDeleteFile);
  EXPECT_EQ(Cell(0, notes), "");
  window_->Requery(true);
  ASSERT_EQ(window_->RecordCount(), 1) << "the record stays";
  // Index 3 is Notes in the order of SetUp, where the picture, id and time columns are not
  // counted.
  EXPECT_EQ(window_->Records()[0].values[3], "");
  ASSERT_TRUE(count.ExecuteDirect("SELECT COUNT(*) FROM TBIMGTX", error) && count.Fetch(error)) << error;
  EXPECT_EQ(count.Text(1), "1");
  EXPECT_EQ(boxes_.size(), 2u) << "the two questions, no error";
}

// The desktop's program gets the handed-out path as one argument: nothing of the file's
// name reaches a shell.
TEST_P(DbWindowTest, AFileIsOpenedWithTheDesktopProgramWithoutAShell) {
  if (GetParam() != DbKind::Sqlite) GTEST_SKIP() << "the same on every kind";
  Insert("a", "1");
  Open(10);
  testsupport::TempDir files("db_window_open");
  // As part of a shell command, the $(...) and the backticks would each create a file. Passed as
  // one argument, the name stays mere text.
  const std::string name = "$(touch pwned);`touch pwned2` 'q'.txt";
  testsupport::WriteFile(files / "in.txt", "text");
  testsupport::WriteFile(files / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/argument\"\n");
  std::filesystem::permissions(files / "bin" / "xdg-open", std::filesystem::perms::owner_all);
  // The test's folder comes first so that its xdg-open is the one found; the system folders stay
  // because the script calls dirname.
  const testsupport::ScopedEnv path("PATH", (files / "bin").string() + ":/usr/bin:/bin");
  std::string error;
  RecordStore store(*shared_);
  ASSERT_TRUE(store.Reload(error)) << error;
  // Stored through a RecordStore and not through the window, so the window needs the Requery below
  // before it knows of the file.
  ASSERT_TRUE(store.ReplaceFile(window_->Records()[0].id, "Notes", {'t', 'x', 't'}, name, error)) << error;
  window_->Requery(true);
  // Only the folder is set and the callbacks keep their defaults, so the window's own way of
  // starting a program is what runs.
  DbDesktop desktop;
  desktop.handOutFolder = files.path();
  window_->SetDesktop(desktop);
  ASSERT_TRUE(window_->OpenFileCell(0, "Notes")) << (boxes_.empty() ? wxString() : boxes_[0]);
  const std::filesystem::path handed(testsupport::ReadFile(files / "bin" / "argument"));
  EXPECT_EQ(handed.filename().string(), name);
  EXPECT_EQ(testsupport::ReadFile(handed), "txt");
  // A command run from the name would create its file in the working directory of the process that
  // ran it, so the test's own directory is searched as well as the files folder.
  for (const char* planted : {"pwned", "pwned2"}) {
    EXPECT_FALSE(std::filesystem::exists(files / planted)) << planted;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / planted)) << planted;
  }
}

// Every image that reads as a picture becomes one picture with its record's row; other
// images and records without any are left out.
TEST(DbReportContentTest, OnePictureAndOneRowPerImage) {
  // This test has no fixture and may run alone, so it registers the image handlers itself if
  // nobody has.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
  // The first record gives two pictures, as {1, 2, 3} is not an image; the second gives none and
  // the third gives one. That makes three pictures with the widths 8, 6 and 5 and the samples a, a
  // and c.
  const std::vector<DbReportRecord> records = {
      {{"1", "a"}, {PngBytes(8, 4), {1, 2, 3}, PngBytes(6, 2)}},
      {{"2", "b"}, {}},
      {{"3", "c"}, {PngBytes(5, 5)}},
  };
  const ReportContent content =
      DbReportContent({"ID", "Sample"}, records, wxDateTime(16, wxDateTime::Dec, 2026, 14, 30, 5));
  EXPECT_EQ(content.headers, (std::vector<std::string>{"ID", "Sample"}));
  ASSERT_EQ(content.pictures.size(), 3u);
  ASSERT_EQ(content.tables.size(), 3u);
  const int widths[] = {8, 6, 5};
  const char* samples[] = {"a", "a", "c"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(content.pictures[i].width, widths[i]);
    // A PNG file starts with the byte 0x89, followed by the letters PNG.
    EXPECT_EQ(content.pictures[i].png.substr(1, 3), "PNG");
    ASSERT_EQ(content.tables[i].rows.size(), 1u);
    EXPECT_EQ(content.tables[i].rows[0][1], samples[i]);
  }
  EXPECT_EQ(content.texts.year, 2026);
  // wxDateTime counts months from 0, so Dec is 11 there; the report's texts count from 1.
  EXPECT_EQ(content.texts.month, 12);
  EXPECT_EQ(content.texts.minute, 30);
}

// A report of the selected records: their pictures, and a table row of each record's
// cells as the window shows them; records without pictures are left out.
TEST_P(DbWindowTest, AReportHoldsTheSelectedRecordsPicturesAndValues) {
  // Newest first, gamma is row 0, beta row 1 and alpha row 2.
  Insert("alpha-sample", "11");
  Insert("beta-sample", "22", 2);
  Insert("gamma-sample", "33", 0);
  Open(10);
  testsupport::TempDir folders("db_window_report");
  std::filesystem::create_directories(folders / "templates");
  std::filesystem::create_directories(folders / "out");
  WriteDefaultWordTemplate((folders / "templates" / "Report.docx").string());
  std::vector<std::filesystem::path> shown;
  // Stands in for the main frame: it names the folders and the current template, fills in the
  // unit, and records the finished report's path in `shown` where the program would open it.
  DbReportHost host;
  host.places = {folders / "templates", folders / "templates", folders / "out"};
  host.currentTemplate = [] { return wxString("Report.docx"); };
  host.fillTexts = [](ReportTexts& t) { t.currentUnit = {"micrometre", "um"}; };
  host.openReport = [&](const std::filesystem::path& p) {
    shown.push_back(p);
    return true;
  };
  window_->SetReportHost(host);
  ASSERT_EQ(Cell(2, 3), "alpha-sample");
  window_->Grid()->SelectRow(1);  // beta, two pictures
  window_->Grid()->SelectRow(2, true);
  const std::unique_ptr<wxMenu> menu = window_->CellMenu(1, 3);
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->IsEnabled(kDbCurrentReport));
  EXPECT_FALSE(menu->IsEnabled(kDbOpenImage)) << "two records selected";
  wxMenuItem* item = menu->FindItem(kDbReportFirst);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetItemLabelText(), "Report.docx");
  wxCommandEvent click(wxEVT_MENU, kDbReportFirst);
  // The item may sit in a submenu, so the event goes to the menu that holds the item and not to
  // the cell menu.
  item->GetMenu()->GetEventHandler()->ProcessEvent(click);
  ASSERT_EQ(shown.size(), 1u) << (boxes_.empty() ? wxString() : boxes_[0]);
  const office::Package report = office::Package::FromFile(shown[0].string());
  const std::string& document = report.Get("word/document.xml");
  for (const char* text : {"Sample name", "beta-sample", "22", "alpha-sample", "11"})
    EXPECT_NE(document.find(text), std::string::npos) << text;
  EXPECT_EQ(document.find("gamma-sample"), std::string::npos);
  EXPECT_LT(document.find("beta-sample"), document.find("alpha-sample")) << "in list order";
  // The template's one picture place takes the first picture: beta's first, 100 x 50.
  bool first = false;
  // A report is a package of parts, with its pictures under word/media/. A PNG holds its width at
  // byte 16 and its height at byte 20, four bytes each with the highest first, so parts under 24
  // bytes are passed over. Beta's second picture is 101 wide and would not match.
  for (const office::Package::Part& part : report.Parts()) {
    if (part.name.rfind("word/media/", 0) != 0 || part.bytes.size() < 24) continue;
    const auto be32 = [&](std::size_t at) {
      // A char can be signed, so each byte becomes unsigned before it is widened; otherwise a byte
      // of 128 or more would fill the higher bits with ones.
      return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(part.bytes[at])) << 24) |
             (static_cast<std::uint32_t>(static_cast<std::uint8_t>(part.bytes[at + 1])) << 16) |
             (static_cast<std::uint32_t>(static_cast<std::uint8_t>(part.bytes[at + 2])) << 8) |
             static_cast<std::uint32_t>(static_cast<std::uint8_t>(part.bytes[at + 3]));
    };
    first = first || (be32(16) == 100 && be32(20) == 50);
  }
  EXPECT_TRUE(first);
  // A record without pictures makes no report.
  window_->Grid()->ClearSelection();
  window_->Grid()->SelectRow(0);
  // Gamma has no pictures: the call returns false, a message names the reason, and `shown` keeps
  // its single report.
  EXPECT_FALSE(window_->ReportSelection());
  ASSERT_FALSE(boxes_.empty());
  EXPECT_NE(boxes_.back().Find("pictures"), wxNOT_FOUND) << boxes_.back();
  EXPECT_EQ(shown.size(), 1u);
}

// Runs each test once for SQLite and once for PostgreSQL, with the kind's name at the end of the
// test's name. The fixture's MariaDB branch is not used by this suite.
INSTANTIATE_TEST_SUITE_P(Kinds, DbWindowTest, ::testing::Values(DbKind::Sqlite, DbKind::PostgreSql),
                         testing::KindName);

}  // namespace
}  // namespace lumavist::database
