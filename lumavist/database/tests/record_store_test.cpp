// The search's WHERE texts, paging, and searching, editing and deleting records on
// SQLite and on real PostgreSQL and MariaDB servers.
#include "database/record_store.h"

#include <gtest/gtest.h>

#include <functional>

#include "database/db_odbc.h"
#include "database/tests/db_test_servers.h"

namespace lumavist::database {
namespace {

// Checks the search and record code from the pure functions up to whole databases. The plain tests
// compare generated SQL, bound values, page texts and file names without a connection; the
// RecordStoreTest cases run once for each database kind on a schema made from these columns plus a
// file column, Notes. There, Insert writes records through the database object, Find turns typed
// text into a WHERE clause and reads a page through the store, and BlobCount shows whether blobs
// came and went with their records. Expected values rely on the column order here and on record
// ids that start at 1 in a new database.
std::vector<DbColumn> UserColumns() {
  std::vector<DbColumn> user(5);
  user[0].name = "Sample";
  user[0].indexed = true;
  user[1].name = "Count";
  user[1].kind = DbColumnKind::Int32;
  user[1].indexed = true;
  user[2].name = "Small";
  user[2].kind = DbColumnKind::SmallInt;
  user[3].name = "Taken";
  user[3].kind = DbColumnKind::Date;
  user[4].name = "Shot";
  user[4].kind = DbColumnKind::Timestamp;
  return user;
}

// One row of the table below. An empty sql means that the text is accepted but sets no condition,
// which differs from the nullptr of a refused text.
struct WhereCase {
  const char* column;
  const char* text;
  bool likePattern;
  const char* sql;  // nullptr: refused
  std::vector<std::string> params;
};

TEST(DbWhereTest, TypedTextBecomesConditionsWithBoundValues) {
  // The rows pin down the rules. A star becomes a percent sign, and typed percent, underscore and
  // slash get a slash before them, with ESCAPE added only when the text holds a percent sign or an
  // underscore. Number ranges are put in order, so 9;3 binds 3 and 9, and 5;5 shrinks to one
  // equality. A partial date spans its whole period: 24-2 runs to 2024-02-29, but 2023/2 to
  // 2023-02-28. 40000 is refused because a SmallInt ends at 32767.
  const WhereCase cases[] = {
      {"Sample", "ab*c", false, "WHERE \"Sample\" LIKE ?", {"ab%c"}},
      {"Sample", "50%", false, "WHERE \"Sample\" LIKE ? ESCAPE '/'", {"50/%"}},
      {"Sample", "a/b_c", false, "WHERE \"Sample\" LIKE ? ESCAPE '/'", {"a//b/_c"}},
      {"Sample", "O'Neil'; DROP TABLE TBMAINZY; --", false, "WHERE \"Sample\" LIKE ?",
       {"O'Neil'; DROP TABLE TBMAINZY; --"}},
      {"Sample", "ab*c%", true, "WHERE \"Sample\" LIKE ?", {"ab*c%"}},
      {"Sample", "  ", false, "", {}},
      {"Count", "7", false, "WHERE \"Count\" = ?", {"7"}},
      {"Count", "3;9", false, "WHERE \"Count\" >= ? AND \"Count\" <= ?", {"3", "9"}},
      {"Count", "9;3", false, "WHERE \"Count\" >= ? AND \"Count\" <= ?", {"3", "9"}},
      {"Count", "9,3", false, "WHERE \"Count\" >= ? AND \"Count\" <= ?", {"3", "9"}},
      {"Count", "5;5", false, "WHERE \"Count\" = ?", {"5"}},
      {"Count", ">= 10", false, "WHERE \"Count\" >= ?", {"10"}},
      {"Count", ">1;<5", false, "WHERE \"Count\" > ? AND \"Count\" < ?", {"1", "5"}},
      {"Count", "x;3", false, nullptr, {}},
      {"Count", "1;2;3", false, nullptr, {}},
      {"Count", "> 1 OR 1=1", false, nullptr, {}},
      {"Count", "1; DROP TABLE TBMAINZY", false, nullptr, {}},
      {"Small", "40000", false, nullptr, {}},
      {"Taken", "2024", false, "WHERE \"Taken\" BETWEEN ? AND ?", {"2024-01-01", "2024-12-31"}},
      {"Taken", "24-2", false, "WHERE \"Taken\" BETWEEN ? AND ?", {"2024-02-01", "2024-02-29"}},
      {"Taken", "2023/2", false, "WHERE \"Taken\" BETWEEN ? AND ?", {"2023-02-01", "2023-02-28"}},
      {"Taken", "2024.5.6", false, "WHERE \"Taken\" = ?", {"2024-05-06"}},
      {"Shot", "2024-5-6 14", false, "WHERE \"Shot\" BETWEEN ? AND ?", {"2024-05-06 14:00:00", "2024-05-06 14:59:59"}},
      {"Shot", "2024-5-6 14:30", false, "WHERE \"Shot\" BETWEEN ? AND ?",
       {"2024-05-06 14:30:00", "2024-05-06 14:30:59"}},
      {"Shot", "2024-5-6 14:30:15", false, "WHERE \"Shot\" = ?", {"2024-05-06 14:30:15"}},
      {"Shot", "2024-5 14", false, nullptr, {}},
      {"Shot", "2024-5-6 '", false, nullptr, {}},
  };
  for (const WhereCase& c : cases) {
    // Names the column and the typed text in a failure, since all rows share the same checks.
    SCOPED_TRACE(std::string(c.column) + " " + c.text);
    DbSearch search;
    search.column = c.column;
    search.text = c.text;
    search.likePattern = c.likePattern;
    std::string error;
    const auto where = BuildWhereClause(search, UserColumns(), DbKind::Sqlite, error);
    // A refused text must also give a message. The continue keeps the checks below from reading a
    // result that is not there.
    if (!c.sql) {
      EXPECT_FALSE(where);
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_TRUE(where) << error;
    EXPECT_EQ(where->sql, c.sql);
    EXPECT_EQ(where->params, c.params);
  }
}

// PostgreSQL gets a CAST around each marker, here for the two times and the number, where the
// SQLite cases above use a bare question mark.
TEST(DbWhereTest, TheDateRangeBoundsTheRecordTimeAndTypesForPostgreSql) {
  DbSearch search;
  search.from = "2024-03-01 00:00:00";
  search.to = "2024-03-31 23:59:59";
  search.column = "Count";
  search.text = "7";
  std::string error;
  const auto where = BuildWhereClause(search, UserColumns(), DbKind::PostgreSql, error);
  ASSERT_TRUE(where) << error;
  EXPECT_EQ(where->sql,
            "WHERE CTIME >= CAST(? AS TIMESTAMP) AND CTIME <= CAST(? AS TIMESTAMP) AND \"Count\" = CAST(? AS INTEGER)");
  // The upper bound is one second later than search.to, carried here into the next month, so a
  // time with a fraction inside the last second still matches. The order of the values must follow
  // the order of the markers: from, to, then the typed number.
  EXPECT_EQ(where->params, (std::vector<std::string>{"2024-03-01 00:00:00", "2024-04-01 00:00:00", "7"}));
  // Month-first date formats read typed dates month first.
  EXPECT_EQ(ParseSearchDate("5/6/24", 4), (std::vector<std::string>{"2024-05-06"}));
  // With format 1 the same text is read year first: 5 becomes 2005, 6 the month and 24 the day.
  EXPECT_EQ(ParseSearchDate("5/6/24", 1), (std::vector<std::string>{"2005-06-24"}));
}

TEST(DbPagingTest, HeaderClicksSortOrReverseButNeverByPicturesOrFiles) {
  DbSortOrder order;
  // A refused click returns false and must leave the order untouched, which the check for an empty
  // column below confirms. CIMAGE is refused by its name even though its kind is Text; Scan is
  // refused by its kind.
  EXPECT_FALSE(SortOnHeaderClick(order, "CIMAGE", DbColumnKind::Text));
  EXPECT_FALSE(SortOnHeaderClick(order, "Scan", DbColumnKind::File));
  EXPECT_TRUE(order.column.empty());
  ASSERT_TRUE(SortOnHeaderClick(order, "Count", DbColumnKind::Int32));
  EXPECT_FALSE(order.descending);
  // A second click on the same column turns the direction round instead of choosing the column
  // anew.
  ASSERT_TRUE(SortOnHeaderClick(order, "Count", DbColumnKind::Int32));
  EXPECT_TRUE(order.descending);
  ASSERT_TRUE(SortOnHeaderClick(order, "CTIME", DbColumnKind::Timestamp));
  EXPECT_EQ(order.column, "CTIME");
  EXPECT_FALSE(order.descending) << "another column starts ascending";
}

TEST(DbPagingTest, PageTextsAndCounts) {
  // The first argument is a page index from 0, while the text counts from 1. With no records the
  // text is still page 1, of 0 pages.
  EXPECT_EQ(PageText(0, 0, 50), "1/0");
  EXPECT_EQ(PageCount(100, 50), 2);
  EXPECT_EQ(PageText(5, 100, 50), "2/2") << "past the end shows the last page";
  // A started page counts as a whole one: 101 records at 50 a page need 3 pages.
  EXPECT_EQ(PageCount(101, 50), 3);
}

// Gives each case an open database with the schema in place and a loaded store. The position of a
// value in a record follows the column order: Sample 0, Count 1, Small 2, Taken 3, Shot 4, Notes
// 5.
class RecordStoreTest : public testing::DbKindFixture {
 protected:
  void SetUp() override {
    DbKindFixture::SetUp();
    // A skip or a fatal failure in the base set-up only returns from that function, so it has to
    // be checked here before db_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    std::vector<DbColumn> user = UserColumns();
    DbColumn file;
    file.name = "Notes";
    file.kind = DbColumnKind::File;
    user.push_back(file);
    ASSERT_TRUE(db_->CreateSchema(user, error)) << error;
    // The schema must exist before the store is loaded, as Reload reads the columns that Find and
    // the edits work with.
    store_ = std::make_unique<RecordStore>(*db_);
    ASSERT_TRUE(store_->Reload(error)) << error;
  }
  // A record with one image blob.
  std::vector<DbBlob> Insert(const std::vector<std::string>& values) {
    // The last byte is the number of values, 6 with the basic schema. The blobs are returned after
    // the insert so that a test can use their identifiers. A value for a file column is the path
    // of the file to store.
    std::vector<DbBlob> blobs(1);
    blobs[0].data = {1, 2, 3, static_cast<std::uint8_t>(values.size())};
    blobs[0].fileName = "a.png";
    std::string error;
    EXPECT_TRUE(db_->InsertImageRecord(blobs, values, error)) << error;
    return blobs;
  }
  // Searches as the program does, from typed text to a page of records, and checks on the way that
  // Count and Page agree. That check holds only up to 100 matches, the size of the page asked for.
  // An empty column and text find every record, in ascending order of capture time and then id.
  std::vector<DbRecord> Find(const std::string& column, const std::string& text) {
    DbSearch search;
    search.column = column;
    search.text = text;
    std::string error;
    const auto where = BuildWhereClause(search, store_->Columns(), store_->Kind(), error);
    EXPECT_TRUE(where) << error;
    if (!where) return {};
    const auto count = store_->Count(*where, error);
    const auto page = store_->Page(*where, "", false, 0, 100, error);
    EXPECT_TRUE(page) << error;
    EXPECT_EQ(count.value_or(-1), static_cast<std::int64_t>(page ? page->size() : 0));
    return page.value_or(std::vector<DbRecord>{});
  }
  // Counts the rows of the blob table directly, past the store, so that blobs left behind by a
  // change show up. Returns -1 when the query fails, which no expected count equals.
  std::int64_t BlobCount() {
    odbc::Statement s(static_cast<SQLHDBC>(db_->NativeConnection()));
    std::string error;
    if (!s.ExecuteDirect("SELECT COUNT(*) FROM TBIMGTX", error) || !s.Fetch(error)) return -1;
    return std::atoll(s.Text(1).c_str());
  }
  std::unique_ptr<RecordStore> store_;
};

// Holds what could break out of a quoted text or act as a pattern: both kinds of quotes, a
// statement end, a comment mark, the LIKE wildcards, brackets and a letter of two UTF-8 bytes.
const std::string kHostile = "O'Neil\"; DROP TABLE TBMAINZY; -- % _ [x] \xc3\xa9";

TEST_P(RecordStoreTest, SearchesByEveryKindOfFieldAndFindsHostileTextAsText) {
  Insert({kHostile, "7", "1", "2024-02-10", "2024-05-06 14:30:15", ""});
  Insert({"plain", "9", "2", "2023-02-10", "2024-05-06 15:00:00", ""});
  Insert({"other plain", "3", "3", "", "", ""});
  const auto ids = [](const std::vector<DbRecord>& r) {
    std::vector<std::int64_t> out;
    for (const DbRecord& x : r) out.push_back(x.id);
    return out;
  };
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(ids(Find("Sample", kHostile)), V{1});
  EXPECT_EQ(ids(Find("Sample", "O'Neil*")), V{1});
  // Only the outer stars are wildcards here. If the inner percent sign and underscore were not
  // escaped, the pattern would no longer prove that they are matched as typed.
  EXPECT_EQ(ids(Find("Sample", "*% _ [x]*")), V{1}) << "percent and underscore are searched as themselves";
  EXPECT_EQ(ids(Find("Sample", "*plain")), (V{2, 3}));
  // The counts are 7, 9 and 3, so the range from 3 to 8 takes in records 1 and 3, with its lower
  // end included.
  EXPECT_EQ(ids(Find("Count", "3;8")), (V{1, 3}));
  EXPECT_EQ(ids(Find("Count", ">8")), V{2});
  EXPECT_EQ(ids(Find("Taken", "24-2")), V{1});
  EXPECT_EQ(ids(Find("Shot", "2024-5-6 14")), V{1});
  // A day without a time covers the whole day and finds both records, while the hour 14 above
  // leaves out the one at 15:00:00.
  EXPECT_EQ(ids(Find("Shot", "2024-5-6")), (V{1, 2}));
  // The record id can be searched as well, although it is not among the user columns.
  EXPECT_EQ(ids(Find("CID", "2")), V{2});
  const auto all = Find("", "");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].values[0], kHostile);
  EXPECT_TRUE(all[2].values[3].empty()) << "an empty date stays empty";
  // The tables are all there after the hostile text.
  EXPECT_EQ(BlobCount(), 3);
}

// Unsorted pages follow the capture time (the time index serves the date range and the
// order); records of the same time follow their ids.
TEST_P(RecordStoreTest, UnsortedPagesShowTheNewestCaptureFirst) {
  for (int i = 0; i < 4; ++i) Insert({"s" + std::to_string(i), "1", "0", "", "", ""});
  std::string error;
  odbc::Statement older(static_cast<SQLHDBC>(db_->NativeConnection()));
  // Moves records 3 and 4 back to one shared time in 2020, so capture order and id order differ.
  // ValueMarker supplies the marker that fits the database kind.
  ASSERT_TRUE(older.Run("UPDATE TBMAINZY SET CTIME = " + ValueMarker(DbColumnKind::Timestamp, GetParam()) +
                            " WHERE CID IN (3, 4)",
                        {"2020-05-06 07:08:09"}, error))
      << error;
  const DbWhere none;
  const auto ids = [&](bool descending) {
    std::vector<std::int64_t> out;
    if (const auto page = store_->Page(none, "", descending, 0, 10, error))
      for (const DbRecord& r : *page) out.push_back(r.id);
    return out;
  };
  // Records 1 and 2 keep their recent times and come first, and 3 and 4 share a time, so their ids
  // decide. Both levels turn round with the direction, which makes the ascending list the exact
  // reverse.
  EXPECT_EQ(ids(true), (std::vector<std::int64_t>{2, 1, 4, 3})) << error;
  EXPECT_EQ(ids(false), (std::vector<std::int64_t>{3, 4, 1, 2})) << error;
}

TEST_P(RecordStoreTest, PagesInOrderOfAnyColumn) {
  // Count falls from 10 to 4 while the ids rise from 1 to 7, so sorting by Count cannot be
  // mistaken for sorting by id.
  for (int i = 0; i < 7; ++i) Insert({"s" + std::to_string(i), std::to_string(10 - i), "0", "", "", ""});
  std::string error;
  const DbWhere none;
  EXPECT_EQ(store_->Count(none, error).value_or(-1), 7);
  const auto last = store_->Page(none, "", true, 0, 3, error);
  ASSERT_TRUE(last) << error;
  ASSERT_EQ(last->size(), 3u);
  EXPECT_EQ((*last)[0].id, 7);
  // The two numbers are the first row and the page size. Starting at row 6 of 7 leaves one record
  // although 3 are asked for, and in ascending order it is the one with the largest Count, 10.
  const auto third = store_->Page(none, "Count", false, 6, 3, error);
  ASSERT_TRUE(third) << error;
  ASSERT_EQ(third->size(), 1u);
  EXPECT_EQ((*third)[0].values[1], "10");
  // A column name cannot be bound as a value, so the store has to refuse any name it does not know
  // instead of placing it in the SQL.
  EXPECT_FALSE(store_->Page(none, "CID; DROP TABLE TBMAINZY", false, 0, 3, error)) << "only known columns sort";
}

TEST_P(RecordStoreTest, EditsCellsCheckedForTheirType) {
  Insert({"a", "1", "1", "", "", ""});
  std::string error;
  ASSERT_TRUE(store_->UpdateValue(1, "Sample", kHostile, error)) << error;
  ASSERT_TRUE(store_->UpdateValue(1, "Count", "", error)) << error;
  ASSERT_TRUE(store_->UpdateValue(1, "Taken", "2026-12-16", error)) << error;
  // 70000 does not fit a SmallInt. The cell must keep its 1, which is checked after all the edits.
  EXPECT_FALSE(store_->UpdateValue(1, "Small", "70000", error));
  EXPECT_NE(error.find("out of range"), std::string::npos) << error;
  EXPECT_FALSE(store_->UpdateValue(1, "Count", "1 OR 1=1", error));
  EXPECT_FALSE(store_->UpdateValue(1, "Nope", "1", error));
  // No record has the id 99. An update that meets no row must count as a failure, or an edit of a
  // record that someone else deleted would seem to be stored.
  EXPECT_FALSE(store_->UpdateValue(99, "Sample", "x", error));
  EXPECT_NE(error.find("no longer"), std::string::npos) << error;
  const auto all = Find("", "");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].values[0], kHostile);
  EXPECT_EQ(all[0].values[1], "0") << "an empty number is 0";
  EXPECT_EQ(all[0].values[2], "1") << "the refused value left the cell";
  // Only the first ten characters, the date, are compared below, so a time part after them would
  // not matter.
  EXPECT_EQ(all[0].values[3].substr(0, 10), "2026-12-16");
}

// Dates, times and numbers of every kind go in, are found and are changed through the
// markers of the database's kind, and read back through a new connection.
TEST_P(RecordStoreTest, DatesTimesAndNumbersAreInsertedFoundAndEdited) {
  std::string error;
  // Positions count from 0: the three fixed columns take 0 to 2 and the six of the set-up 3 to 8,
  // so the first new column goes to 9.
  int order = 9;  // after CID, CTIME, CIMAGE and the six columns of the set-up
  for (const auto& [name, kind] : {std::pair{"Price", DbColumnKind::Decimal}, std::pair{"Ratio", DbColumnKind::Float},
                                   std::pair{"Big", DbColumnKind::BigInt}, std::pair{"Done", DbColumnKind::Bool}}) {
    DbColumn c;
    c.name = name;
    c.kind = kind;
    c.scale = 2;
    ASSERT_TRUE(db_->AddColumn(c, order++, error)) << name << ": " << error;
  }
  // The store loaded its columns before these four were added, and must read them again before
  // Find can search them.
  ASSERT_TRUE(store_->Reload(error)) << error;
  // Sample, Count, Small, Taken, Shot, Notes, Price, Ratio, Big, Done.
  Insert({"a", "-7", "12", "2024-02-29", "2024-12-31 23:59:59", "", "2.5", "0.125", "9000000000", "1"});
  // The second record takes the other sign, or zero, in most number columns, so that searches such
  // as <0 pick out exactly one record. Big needs more than 32 bits in the first record: 9000000000
  // is above 4294967295.
  Insert({"b", "40", "-3", "1999-01-01", "2000-01-01 00:00:00", "", "-10.25", "3", "-1", "0"});
  const auto ids = [](const std::vector<DbRecord>& r) {
    std::vector<std::int64_t> out;
    for (const DbRecord& x : r) out.push_back(x.id);
    return out;
  };
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(ids(Find("Taken", "2024-2-29")), V{1});
  EXPECT_EQ(ids(Find("Taken", "1999")), V{2});
  EXPECT_EQ(ids(Find("Shot", "2024-12-31 23:59:59")), V{1});
  EXPECT_EQ(ids(Find("Count", "<0")), V{1});
  EXPECT_EQ(ids(Find("Small", "-3")), V{2});
  EXPECT_EQ(ids(Find("Price", "<0")), V{2});
  EXPECT_EQ(ids(Find("Big", ">8999999999")), V{1});
  ASSERT_TRUE(store_->UpdateValue(2, "Shot", "2024-12-31 08:00:00", error)) << error;
  ASSERT_TRUE(store_->UpdateValue(2, "Taken", "2026-12-17", error)) << error;
  ASSERT_TRUE(store_->UpdateValue(2, "Price", "99.99", error)) << error;
  ASSERT_TRUE(store_->UpdateValue(2, "Ratio", "-0.5", error)) << error;
  ASSERT_TRUE(store_->UpdateValue(2, "Big", "-9000000000", error)) << error;
  ASSERT_TRUE(store_->UpdateValue(2, "Small", "32767", error)) << error;
  // Record 2 was moved to 08:00:00 on the day of record 1, so the search for that day now finds
  // both. The result still follows capture time and id, not Shot, which is why 1 comes first.
  EXPECT_EQ(ids(Find("Shot", "2024-12-31")), (V{1, 2}));
  EXPECT_EQ(ids(Find("Taken", "2026-12-17")), V{2});
  // Reading through a new connection shows that the edits were really stored and do not just live
  // in the session that made them.
  db_ = Reconnect(error);
  ASSERT_TRUE(db_) << error;
  const std::vector<DbRecord> records = db_->Records(error);
  ASSERT_EQ(records.size(), 2u) << error;
  const std::vector<std::string>& a = records[0].values;
  const std::vector<std::string>& b = records[1].values;
  ASSERT_EQ(b.size(), 10u);
  EXPECT_EQ(a[1], "-7");
  EXPECT_EQ(a[3].substr(0, 10), "2024-02-29");
  EXPECT_EQ(a[4].substr(0, 19), "2024-12-31 23:59:59");
  // Numbers with fractions are compared as values, not as text, because 2.5 and 2.50 are both
  // valid ways to write the same decimal.
  EXPECT_DOUBLE_EQ(std::stod(a[6]), 2.5);
  EXPECT_DOUBLE_EQ(std::stod(a[7]), 0.125);
  EXPECT_EQ(a[8], "9000000000");
  EXPECT_EQ(a[9], "1");
  EXPECT_EQ(b[2], "32767");
  EXPECT_EQ(b[3].substr(0, 10), "2026-12-17");
  EXPECT_EQ(b[4].substr(0, 19), "2024-12-31 08:00:00");
  EXPECT_DOUBLE_EQ(std::stod(b[6]), 99.99);
  EXPECT_DOUBLE_EQ(std::stod(b[7]), -0.5);
  EXPECT_EQ(b[8], "-9000000000");
  EXPECT_EQ(b[9], "0");
}

TEST_P(RecordStoreTest, DeletingRecordsTakesTheirImagesAndFilesAlong) {
  const std::filesystem::path notes = std::filesystem::temp_directory_path() / ("notes-" + std::to_string(::getpid()) + ".txt");
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // Insert reads the file.
  std::ofstream(notes) << "notes";
  Insert({"a", "1", "1", "", "", notes.string()});
  Insert({"b", "2", "1", "", "", ""});
  Insert({"c", "3", "1", "", "", ""});
  // The database holds its own copy by now, so the source file can go. The four blobs counted next
  // are three images and this file.
  std::filesystem::remove(notes);
  EXPECT_EQ(BlobCount(), 4);
  std::string error;
  // Record 1 takes its image and its file along and record 3 its image: 4 blobs less 3 leaves 1,
  // which must still load for record 2.
  ASSERT_TRUE(store_->DeleteRecords({1, 3}, error)) << error;
  const auto left = Find("", "");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, 2);
  EXPECT_EQ(BlobCount(), 1);
  EXPECT_TRUE(db_->LoadBlob(left[0].images, error)) << error;
}

// A file cell replaced, read back and deleted: the blob table holds exactly the cell's
// file, a hostile file name stays text, and a refused change leaves the cell as it was.
TEST_P(RecordStoreTest, FileCellsAreReplacedReadAndDeletedWithTheirBlobs) {
  Insert({"a", "1", "1", "", "", ""});
  std::string error;
  EXPECT_FALSE(store_->LoadFile(1, "Notes", error)) << "an empty cell holds no file";
  // No file and no message together mean an empty cell; a real failure would set the message.
  // Callers need this to tell the two apart.
  EXPECT_TRUE(error.empty()) << error;
  // The zero byte and 0xff show that contents are handled as bytes and not cut short or converted
  // as text.
  const std::vector<std::uint8_t> first{'o', 'n', 'e', 0, 0xff};
  const std::string hostile = "../x'; DROP TABLE TBIMGTX; --.txt";
  const auto value = store_->ReplaceFile(1, "Notes", first, hostile, error);
  ASSERT_TRUE(value) << error;
  const auto cell = ParseFileCell(*value);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->name, "x'; DROP TABLE TBIMGTX; --.txt") << "the folder part goes";
  EXPECT_EQ(Find("", "")[0].values[5], *value);
  // The record's image and the new file. The count must stay at 2 after the next replacement,
  // which adds one blob and removes one.
  EXPECT_EQ(BlobCount(), 2);
  const std::vector<std::uint8_t> second{'t', 'w', 'o'};
  ASSERT_TRUE(store_->ReplaceFile(1, "Notes", second, "b.txt", error)) << error;
  EXPECT_EQ(BlobCount(), 2) << "the old file's blob went";
  // The identifier kept from the first cell value must lead nowhere once the file has been
  // replaced.
  EXPECT_FALSE(db_->LoadBlob(wxString::FromUTF8(cell->blob), error));
  const auto loaded = store_->LoadFile(1, "Notes", error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->data, second);
  EXPECT_EQ(loaded->fileName, "b.txt");
  // Refused: an empty file, a name too long for the cell, a record that is gone, a column
  // that holds no files.
  EXPECT_FALSE(store_->ReplaceFile(1, "Notes", {}, "c.txt", error));
  // The cell holds the blob's id, a star and the file name together, so the name has to leave room
  // for the id.
  EXPECT_FALSE(store_->ReplaceFile(1, "Notes", first, std::string(230, 'n'), error));
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
  EXPECT_FALSE(store_->ReplaceFile(9, "Notes", first, "c.txt", error));
  EXPECT_FALSE(store_->ReplaceFile(1, "Sample", first, "c.txt", error));
  EXPECT_EQ(BlobCount(), 2) << "nothing of a refused change is kept";
  // The refused calls must not touch the cell or the blob it points to, so the second file is
  // still read back whole.
  EXPECT_EQ(store_->LoadFile(1, "Notes", error).value_or(DbBlob{}).data, second);
  ASSERT_TRUE(store_->DeleteFile(1, "Notes", error)) << error;
  EXPECT_EQ(BlobCount(), 1) << "the record's image stays";
  const auto left = Find("", "");
  ASSERT_EQ(left.size(), 1u) << "the record stays";
  EXPECT_EQ(left[0].values[5], "");
  EXPECT_TRUE(store_->DeleteFile(1, "Notes", error)) << "an empty cell: nothing to do";
}

// A cell is split at its first star, so a name may hold stars of its own, as in a*b.txt.
TEST(DbFileCellTest, CellValuesAndBareNames) {
  EXPECT_FALSE(ParseFileCell(""));
  EXPECT_FALSE(ParseFileCell("no star"));
  EXPECT_FALSE(ParseFileCell("*name.txt")) << "no blob id";
  EXPECT_EQ(ParseFileCell("id*a*b.txt")->name, "a*b.txt");
  // Both slashes count as folder separators on every platform. Control characters are dropped, a
  // name with nothing usable left becomes file, and shell signs stay because they are ordinary
  // characters in a name.
  const std::pair<const char*, const char*> names[] = {
      {"a.txt", "a.txt"}, {"/etc/passwd", "passwd"}, {"..\\..\\boot.ini", "boot.ini"}, {"..", "file"},
      {"", "file"},       {"dir/", "file"},          {"a\nb\x01.txt", "ab.txt"},    {"$(touch x);y", "$(touch x);y"}};
  for (const auto& [in, out] : names) EXPECT_EQ(BareFileName(in), out) << in;
}

// The server ends the session: the next action connects again once, and the change is
// stored for a new connection to find.
TEST_P(RecordStoreTest, ASessionEndedByTheServerIsMadeAgain) {
  if (GetParam() != DbKind::PostgreSql) GTEST_SKIP() << "run on the PostgreSQL server only";
  Insert({"kept", "1", "1", "", "", ""});
  std::string error;
  // The statement that ends the sessions runs from the database postgres. It picks sessions by the
  // name of the test's database, so it does not cut its own connection.
  auto admin = ImageDatabase::Open(server_->Settings("postgres"), true, error);
  ASSERT_TRUE(admin) << error;
  odbc::Statement kill(static_cast<SQLHDBC>(admin->NativeConnection()));
  ASSERT_TRUE(kill.Run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ?", {database_}, error))
      << error;
  // The session behind db_ is already gone here, so this edit succeeds only if the store connects
  // again and repeats the work.
  EXPECT_TRUE(store_->UpdateValue(1, "Sample", "changed", error)) << error;
  db_ = Reconnect(error);
  ASSERT_TRUE(db_) << error;
  // The store was built on the database object that has just been replaced, so a new one is made
  // and loaded before Find is used.
  store_ = std::make_unique<RecordStore>(*db_);
  ASSERT_TRUE(store_->Reload(error)) << error;
  const auto all = Find("", "");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].values[0], "changed");
}

// After the server restarts, every database action once showed the driver's "server
// closed the connection unexpectedly" until the user connected again by hand. Each one
// now connects again once and does its work; with the server down, the message says so
// in plain words and the window still knows the connection is lost (it keeps the edit).
TEST_P(RecordStoreTest, EveryActionAfterAServerRestartConnectsAgainOnce) {
  if (GetParam() != DbKind::PostgreSql) GTEST_SKIP() << "run on the PostgreSQL server only";
  std::vector<DbBlob> first = Insert({"kept", "1", "1", "", "", ""});
  std::vector<DbBlob> second(1);
  second[0].data = {9, 9};
  second[0].fileName = "b.png";
  // The copy keeps the identifier of the stored image, so writing it back replaces that blob's
  // contents.
  DbBlob replaced = first[0];
  replaced.data = {7, 7, 7};
  const std::vector<std::uint8_t> fileBytes = {5, 6};
  struct Action {
    const char* name;
    std::function<bool(std::string&)> run;
  };
  // The order matters: the file is stored before it is read and deleted, and the insert makes
  // record 2 before the delete removes it. The functions hold references to the locals above.
  // Records returns a plain list, so its entry also checks that no message was set.
  const Action actions[] = {
      {"count", [&](std::string& e) { return store_->Count({}, e).has_value(); }},
      {"page", [&](std::string& e) { return store_->Page({}, "", false, 0, 10, e).has_value(); }},
      {"edit a cell", [&](std::string& e) { return store_->UpdateValue(1, "Sample", "edited", e); }},
      {"read the columns", [&](std::string& e) { return store_->Reload(e); }},
      {"check the schema", [&](std::string& e) { return db_->CheckSchema(e); }},
      {"insert", [&](std::string& e) { return db_->InsertImageRecord(second, {"new", "2", "2", "", "", ""}, e); }},
      {"load an image", [&](std::string& e) { return db_->LoadBlob(first[0].identifier, e).has_value(); }},
      {"write an image back", [&](std::string& e) { return db_->UpdateImageBlob(replaced, e); }},
      {"store a file", [&](std::string& e) { return store_->ReplaceFile(1, "Notes", fileBytes, "n.txt", e).has_value(); }},
      {"read a file", [&](std::string& e) { return store_->LoadFile(1, "Notes", e).has_value(); }},
      {"delete a file", [&](std::string& e) { return store_->DeleteFile(1, "Notes", e); }},
      {"save a column width", [&](std::string& e) { return db_->SaveColumnWidth("Sample", 5000, e); }},
      {"delete a record", [&](std::string& e) { return store_->DeleteRecords({2}, e); }},
      {"read the records", [&](std::string& e) { return !db_->Records(e).empty() && e.empty(); }},
  };
  for (const Action& action : actions) {
    // The restart comes before each action, not once before all of them. Otherwise the first
    // action would mend the connection and the others would prove nothing.
    ASSERT_TRUE(server_->Restart()) << "the test server did not restart";
    std::string error;
    EXPECT_TRUE(action.run(error)) << action.name << ": " << error;
  }
  // What the actions stored, through a connection of its own.
  std::string error;
  auto check = Reconnect(error);
  ASSERT_TRUE(check) << error;
  const std::vector<DbRecord> records = check->Records(error);
  // Record 2 was inserted and deleted again, so only record 1 is left, with the edited text, an
  // empty file cell and the replaced image.
  ASSERT_EQ(records.size(), 1u) << error;
  EXPECT_EQ(records[0].values[0], "edited");
  EXPECT_EQ(records[0].values[5], "") << "the file was stored, then deleted";
  EXPECT_EQ(check->LoadBlob(first[0].identifier, error).value_or(DbBlob{}).data, replaced.data);

  // The server stays down: one try to connect, then plain words, and the edit is known lost.
  testing::StoppedServer down(*server_);
  ASSERT_TRUE(down.Stopped());
  EXPECT_FALSE(store_->UpdateValue(1, "Sample", "later", error));
  // rfind with position 0 looks only at the start of the text, so the message has to begin with
  // these words.
  EXPECT_EQ(error.rfind("The connection to the database server was lost", 0), 0u) << error;
  EXPECT_NE(error.find("connecting again did not succeed, so the action stopped there"), std::string::npos) << error;
  EXPECT_TRUE(store_->ConnectionLost(error));
  // Started by hand, since the next lines need the server. The destructor of down then finds
  // nothing left to do.
  ASSERT_TRUE(down.Start());
  EXPECT_TRUE(store_->UpdateValue(1, "Sample", "later", error)) << error;
  EXPECT_EQ(check->Records(error).at(0).values.at(0), "later") << "the first connection is cut too, and made again";
}

// Each TEST_P runs for all three kinds, but the two about lost connections skip themselves unless
// the kind is PostgreSql.
INSTANTIATE_TEST_SUITE_P(Kinds, RecordStoreTest, ::testing::Values(DbKind::Sqlite, DbKind::PostgreSql, DbKind::MySql),
                         testing::KindName);

}  // namespace
}  // namespace lumavist::database
