/*
 * Drives the image database end to end over a real SQLite file reached through the ODBC driver.
 * The fixture gives a test its own folder, connection and tables; a test then stores blobs with an
 * insert, takes the identifiers the insert wrote into them, and reads back through the same
 * connection. Where that connection must not be the only witness, the file is also opened directly
 * through SQLite to count rows, alter tables or hold a lock. Tests without the fixture cover
 * identifiers, file loading, connection strings and driver loading.
 */
#include "database/image_database.h"
#include "database/db_odbc.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace lumavist::database {
namespace {

// A fresh SQLite database file through the SQLite ODBC driver, removed afterwards.
class SqliteDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test runs apart and the counter keeps successive tests of one
    // process apart, so no test finds tables or records of another.
    folder_ = std::filesystem::temp_directory_path() /
              ("image_database_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(folder_);
    std::string error;
    // A null pointer means the connection failed and the reason is in the error text; the fatal
    // assertion then keeps the test body from running with a null connection.
    db_ = ImageDatabase::Connect("DRIVER=SQLite3;Database=" + (folder_ / "images.db").string(), error);
    ASSERT_TRUE(db_) << error;
    ASSERT_TRUE(db_->CreateTables(error)) << error;
  }
  void TearDown() override {
    // The connection goes first, so the database file is closed before its folder is deleted. The
    // error code overload keeps a failed removal from throwing out of the teardown.
    db_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path folder_;
  std::unique_ptr<ImageDatabase> db_;
  // Static because the test framework builds a new fixture object for each test; an ordinary
  // member would restart at 0 every time.
  static inline int counter_ = 0;
};

// Repeatable test data: the same length and seed give the same bytes. Values step by 31 modulo
// 256, and the added i >> 8 shifts each block of 256, so a repeated or swapped block shows up.
// With seed 1 the data starts 1, 32, 63, and byte 256 is 2, not 1 again.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 8));
  return out;
}

// An identifier is 32 lower case hex digits and 4 hyphens, 36 characters. Position 14 holds the
// version digit, and position 19 starts with the variant bits 10, which leaves 8, 9, a or b. Two
// hundred draws landing in a set of 200 show that none repeated.
TEST(BlobIdTest, IdsAreVersionFourUuidsWithoutBraces) {
  std::set<wxString> seen;
  for (int i = 0; i < 200; ++i) {
    const wxString id = NewBlobId();
    ASSERT_EQ(id.length(), 36u) << id;
    for (std::size_t k : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[k], '-') << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_TRUE(wxString("89ab").Contains(id[19])) << id;
    EXPECT_EQ(id, id.Lower());
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(BlobFileTest, AWholeFileIsReadAndAMissingOneRefused) {
  const std::filesystem::path p = std::filesystem::temp_directory_path() / ("blob_file_" + std::to_string(::getpid()));
  // 70001 bytes lie just past 64 KiB and are no multiple of a usual buffer size, so a reader that
  // drops its last partial chunk is caught.
  const std::vector<std::uint8_t> bytes = Bytes(70001, 3);
  {
    // The stream lives in its own block so that it is flushed and closed before the file is read
    // back.
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  DbBlob blob;
  ASSERT_TRUE(DbLoadFileBlob(blob, p));
  EXPECT_EQ(blob.data, bytes);
  std::filesystem::remove(p);
  // The blob still holds the 70001 bytes of the first load here, so the next check proves that a
  // failed load empties it and leaves no old data behind.
  EXPECT_FALSE(DbLoadFileBlob(blob, p));
  EXPECT_TRUE(blob.data.empty());
}

TEST(DbKindTest, DriversAreRecognisedByTheirDbmsName) {
  EXPECT_EQ(KindOfDbms("SQLite"), DbKind::Sqlite);
  EXPECT_EQ(KindOfDbms("PostgreSQL"), DbKind::PostgreSql);
  EXPECT_EQ(KindOfDbms("Microsoft SQL Server"), DbKind::SqlServer);
  EXPECT_EQ(KindOfDbms("MySQL"), DbKind::MySql);
  EXPECT_EQ(KindOfDbms("Oracle"), DbKind::Oracle);
  EXPECT_EQ(KindOfDbms("something else"), DbKind::Unknown);
  // The head is deliberately an open statement: the value for CIMAGE and the closing parenthesis
  // are still to be appended. The record number is left to the database, by NULL in SQLite and by
  // a sequence in PostgreSQL.
  EXPECT_EQ(RecordInsertHead(DbKind::Sqlite),
            "INSERT INTO TBMAINZY (CID, CTIME, CIMAGE) VALUES (NULL, datetime('now', 'localtime')");
  EXPECT_EQ(RecordInsertHead(DbKind::PostgreSql),
            "INSERT INTO TBMAINZY (CID, CTIME, CIMAGE) VALUES (NEXTVAL('SMAINXL'), NOW()");
}

TEST_F(SqliteDatabaseTest, TheDriverIsTheSqliteKind) { EXPECT_EQ(db_->Kind(), DbKind::Sqlite); }

TEST_F(SqliteDatabaseTest, AnInsertStoresTheBlobsAndOneRecordListingThem) {
  std::vector<DbBlob> blobs(2);
  blobs[0].data = Bytes(100000, 1);
  blobs[0].fileName = "plate 7.tft";
  blobs[1].data = Bytes(10, 9);
  std::string error;
  // The blobs are passed by reference because a successful insert writes a new identifier into
  // each; the later lookups depend on those.
  ASSERT_TRUE(db_->InsertImageRecord(blobs, error)) << error;
  ASSERT_EQ(blobs[0].identifier.length(), 36u);
  ASSERT_NE(blobs[0].identifier, blobs[1].identifier);
  const std::vector<DbRecord> records = db_->Records(error);
  ASSERT_EQ(records.size(), 1u) << error;
  EXPECT_EQ(records[0].id, 1);
  EXPECT_FALSE(records[0].time.empty());
  // The record lists its blobs in the order they were passed, separated by a semicolon with none
  // at the end.
  EXPECT_EQ(records[0].images, blobs[0].identifier + ";" + blobs[1].identifier);
  for (const DbBlob& b : blobs) {
    const std::optional<DbBlob> stored = db_->LoadBlob(b.identifier, error);
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(stored->data, b.data);
    EXPECT_EQ(stored->fileName, b.fileName);
  }
  // A second insert makes the next record.
  std::vector<DbBlob> more(1);
  more[0].data = Bytes(5, 5);
  ASSERT_TRUE(db_->InsertImageRecord(more, error)) << error;
  EXPECT_EQ(db_->Records(error).back().id, 2);
}

// The record time is the local time of capture, as shown and searched by date, not UTC.
TEST_F(SqliteDatabaseTest, TheRecordTimeIsLocalTime) {
  const char* saved = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer from getenv. The pointer itself later
  // serves only to tell an unset variable from one set to an empty text.
  const std::string before = saved ? saved : "";
  // POSIX counts the offset as the time to add to local time to reach UTC, hence the minus sign
  // for a zone east of it.
  setenv("TZ", "XYZ-5:30", 1);  // five and a half hours east of UTC, no daylight saving
  tzset();
  std::vector<DbBlob> blobs(1);
  blobs[0].data = Bytes(10, 1);
  std::string error;
  // The result is kept and asserted only after the time zone is restored; a fatal assertion here
  // would leave the changed zone to the tests that follow.
  const bool inserted = db_->InsertImageRecord(blobs, error);
  const std::time_t now = std::time(nullptr);
  if (saved)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  ASSERT_TRUE(inserted) << error;
  const std::vector<DbRecord> records = db_->Records(error);
  ASSERT_EQ(records.size(), 1u) << error;
  // Zeroed first because strptime fills in only the fields named by its format.
  std::tm stored{};
  ASSERT_TRUE(strptime(records[0].time.c_str(), "%Y-%m-%d %H:%M:%S", &stored)) << records[0].time;
  // Read as UTC, the stored time must be 5:30 ahead of the clock.
  const std::time_t asUtc = timegm(&stored);
  // 5.5 hours are 19800 seconds: an insert at 12:00:00 UTC must read 17:30:00. A time stored in
  // UTC would give a difference near 0, far outside the 120 seconds allowed for a slow run.
  EXPECT_NEAR(static_cast<double>(asUtc - now), 5.5 * 3600, 120) << records[0].time;
}

TEST_F(SqliteDatabaseTest, QuotesAndSqlInFileNamesAreStoredAsText) {
  std::vector<DbBlob> blobs(1);
  blobs[0].data = Bytes(3, 1);
  // Pasted into a quoted SQL literal, this name would end the literal and start a second
  // statement. Reading back exactly the same text shows it was handled as a value.
  blobs[0].fileName = "x'); DROP TABLE TBIMGTX; --.png";
  std::string error;
  ASSERT_TRUE(db_->InsertImageRecord(blobs, error)) << error;
  const std::optional<DbBlob> stored = db_->LoadBlob(blobs[0].identifier, error);
  ASSERT_TRUE(stored) << error;
  EXPECT_EQ(stored->fileName, blobs[0].fileName);
}

TEST_F(SqliteDatabaseTest, AnUpdateReplacesTheBytesOfTheStoredBlobOnly) {
  std::vector<DbBlob> blobs(2);
  blobs[0].data = Bytes(50, 1);
  blobs[1].data = Bytes(60, 2);
  std::string error;
  ASSERT_TRUE(db_->InsertImageRecord(blobs, error)) << error;
  // The copy keeps the stored identifier, by which the update finds its row. The new data grows
  // from 50 to 123456 bytes, so the update must cope with a change of size.
  DbBlob edited = blobs[0];
  edited.data = Bytes(123456, 7);
  ASSERT_TRUE(db_->UpdateImageBlob(edited, error)) << error;
  EXPECT_EQ(db_->LoadBlob(blobs[0].identifier, error)->data, edited.data);
  EXPECT_EQ(db_->LoadBlob(blobs[1].identifier, error)->data, blobs[1].data);
  // An id that was never stored, or none: refused with a reason.
  DbBlob stranger;
  // A well formed identifier without a row, so the refusal comes from nothing being updated and
  // not from a malformed id.
  stranger.identifier = NewBlobId();
  stranger.data = Bytes(4, 4);
  error.clear();
  EXPECT_FALSE(db_->UpdateImageBlob(stranger, error));
  EXPECT_FALSE(error.empty());
  stranger.identifier.clear();
  EXPECT_FALSE(db_->UpdateImageBlob(stranger, error));
}

// Runs `sql` on the database file directly (beside the driver's connection).
int SqliteCount(const std::filesystem::path& file, const char* sql) {
  sqlite3* raw = nullptr;
  if (sqlite3_open(file.c_str(), &raw) != SQLITE_OK) return -1;
  sqlite3_stmt* stmt = nullptr;
  // Stays -1 if the statement can't be prepared or yields no row, for example when the table is
  // gone, so a failure is never mistaken for a count of 0.
  int count = -1;
  if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    count = sqlite3_column_int(stmt, 0);
  // Finalized before closing, because sqlite3_close refuses while a statement is still open.
  // Finalizing a null statement does nothing.
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
  return count;
}

// Returns void because a fatal assertion needs that. Such a failure leaves this helper only; the
// calling test carries on.
void SqliteExec(const std::filesystem::path& file, const char* sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

TEST_F(SqliteDatabaseTest, AFailedRecordInsertRollsTheBlobsBack) {
  const std::filesystem::path file = folder_ / "images.db";
  std::vector<DbBlob> first(1);
  first[0].data = Bytes(8, 8);
  std::string error;
  ASSERT_TRUE(db_->InsertImageRecord(first, error)) << error;
  ASSERT_EQ(SqliteCount(file, "SELECT COUNT(*) FROM TBIMGTX"), 1);
  // The record table gone: the record insert fails after the blob insert.
  SqliteExec(file, "DROP TABLE TBMAINZY");
  std::vector<DbBlob> second(2);
  second[0].data = Bytes(9, 9);
  second[1].data = Bytes(10, 10);
  error.clear();
  EXPECT_FALSE(db_->InsertImageRecord(second, error));
  EXPECT_FALSE(error.empty());
  // Identifiers are handed out only with a committed insert, so a caller can't keep one that leads
  // to no row.
  EXPECT_TRUE(second[0].identifier.empty() && second[1].identifier.empty()) << "no id of a failed insert";
  EXPECT_EQ(SqliteCount(file, "SELECT COUNT(*) FROM TBIMGTX"), 1) << "the new blobs were rolled back";
  // The earlier blob loads through the same connection, which shows that the rollback left it
  // usable and didn't reach past the failed insert.
  EXPECT_TRUE(db_->LoadBlob(first[0].identifier, error).has_value());
}

// A job of several images reports each step; a cancel at any step leaves nothing of the
// insert (no blob, no record) and no ids, and says nothing (empty error).
TEST_F(SqliteDatabaseTest, AnInsertOfSeveralImagesReportsProgressAndACancelLeavesNothing) {
  const std::filesystem::path file = folder_ / "images.db";
  // Three images make four steps, three blobs and one record. The callback gets the number of
  // steps done and returns false to cancel: with cancelAt 2 it is called with 0, 1 and 2, and
  // isn't called again after that.
  for (std::size_t cancelAt = 0; cancelAt <= 3; ++cancelAt) {
    SCOPED_TRACE(cancelAt);
    std::vector<DbBlob> blobs(3);
    for (std::size_t i = 0; i < blobs.size(); ++i) blobs[i].data = Bytes(1000 + i, static_cast<std::uint8_t>(i));
    std::vector<std::size_t> seen;
    // Filled beforehand so that the insert has to clear it; an empty text beside a false result is
    // how a caller tells a cancel from a failure.
    std::string error = "stale";
    EXPECT_FALSE(db_->InsertImageRecord(blobs, {}, error, [&](std::size_t done, std::size_t total) {
      EXPECT_EQ(total, 4u);
      seen.push_back(done);
      return done < cancelAt;
    }));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(seen.back(), cancelAt);
    for (const DbBlob& b : blobs) EXPECT_TRUE(b.identifier.empty());
    EXPECT_EQ(SqliteCount(file, "SELECT COUNT(*) FROM TBIMGTX"), 0);
    EXPECT_EQ(SqliteCount(file, "SELECT COUNT(*) FROM TBMAINZY"), 0);
  }
  std::vector<DbBlob> blobs(3);
  for (std::size_t i = 0; i < blobs.size(); ++i) blobs[i].data = Bytes(10 + i, 1);
  std::vector<std::size_t> seen;
  std::string error;
  ASSERT_TRUE(db_->InsertImageRecord(blobs, {}, error, [&](std::size_t done, std::size_t) {
    seen.push_back(done);
    return true;
  })) << error;
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(SqliteCount(file, "SELECT COUNT(*) FROM TBIMGTX"), 3);
}

// User columns of the record table are found with their kinds, filled by bound values
// (a quote and SQL in a text stay text), and read back with the record.
TEST_F(SqliteDatabaseTest, UserColumnsTakeTheirValuesAsParameters) {
  const std::filesystem::path file = folder_ / "images.db";
  SqliteExec(file, "ALTER TABLE TBMAINZY ADD COLUMN CNAME TEXT");
  SqliteExec(file, "ALTER TABLE TBMAINZY ADD COLUMN CCOUNT INTEGER");
  SqliteExec(file, "ALTER TABLE TBMAINZY ADD COLUMN CWEIGHT DOUBLE");
  SqliteExec(file, "ALTER TABLE TBMAINZY ADD COLUMN CTAKEN DATE");
  std::string error;
  // A fresh connection sees the new columns.
  db_ = ImageDatabase::Connect("DRIVER=SQLite3;Database=" + file.string(), error);
  ASSERT_TRUE(db_) << error;
  // Four columns, not seven: the built-in CID, CTIME and CIMAGE are left out. The order is that of
  // the table, and the values of an insert are matched to it by position.
  const auto columns = db_->UserColumns(error);
  ASSERT_TRUE(columns) << error;
  ASSERT_EQ(columns->size(), 4u);
  EXPECT_EQ((*columns)[0].name, "CNAME");
  EXPECT_EQ((*columns)[0].kind, DbColumnKind::Text);
  EXPECT_EQ((*columns)[1].kind, DbColumnKind::Int32);
  EXPECT_EQ((*columns)[2].kind, DbColumnKind::Float);
  EXPECT_EQ((*columns)[3].kind, DbColumnKind::Date);
  std::vector<DbBlob> blobs(1);
  blobs[0].data = Bytes(64, 5);
  const std::vector<std::string> values = {"O'Neil'); DROP TABLE TBIMGTX; --", "42", "1.5e3", "2026-12-15"};
  ASSERT_TRUE(db_->InsertImageRecord(blobs, values, error)) << error;
  const std::vector<DbRecord> records = db_->Records(error);
  ASSERT_EQ(records.size(), 1u) << error;
  EXPECT_EQ(records[0].images, blobs[0].identifier);
  ASSERT_EQ(records[0].values.size(), 4u);
  EXPECT_EQ(records[0].values[0], values[0]);
  EXPECT_EQ(records[0].values[1], "42");
  // Compared as a number, since 1.5e3 may come back from a floating point column in another
  // spelling.
  EXPECT_EQ(std::stod(records[0].values[2]), 1500.0);
  EXPECT_EQ(records[0].values[3], "2026-12-15");
  EXPECT_EQ(SqliteCount(file, "SELECT COUNT(*) FROM TBIMGTX"), 1);
  // A value list that no longer matches the table is refused before anything is written.
  EXPECT_FALSE(db_->InsertImageRecord(blobs, {"only one"}, error));
  EXPECT_EQ(SqliteCount(file, "SELECT COUNT(*) FROM TBIMGTX"), 1);
}

// Another process holding the database file locked through SQLite itself: it takes the
// lock, says so, and lets go when told, or after half a minute, the test's upper bound.
class LockingProcess {
 public:
  explicit LockingProcess(const std::filesystem::path& file) {
    // Two one-way pipes: the child reports through the first, and the parent ends the child's wait
    // through the second. Each side closes the ends it doesn't use; otherwise closing the last
    // write end would not be seen as a hangup.
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    // The child opens its own SQLite connection and leaves through _exit, so it never runs the
    // test framework or the fixture's cleanup on state it shares with the parent.
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      sqlite3* db = nullptr;
      // BEGIN EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first
      // access, so the answer sent next is about a lock really held.
      const bool locked = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
      const char said = locked ? 'y' : 'n';
      (void)!::write(ready[1], &said, 1);
      // No byte is ever sent on this pipe: the parent closing its end wakes the poll as a hangup.
      // The timeout is in milliseconds.
      pollfd wait{release[0], POLLIN, 0};
      ::poll(&wait, 1, 30'000);
      // Written before the commit. The other order would leave a moment in which the lock is gone
      // but the parent still believes it held.
      const char letGo = 'r';
      (void)!::write(ready[1], &letGo, 1);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char said = 0;
    pollfd wait{ready[0], POLLIN, 0};
    // If the fork failed or the child died early, the pipe has no writer left: the poll returns,
    // the read gives 0 bytes, and the lock counts as not taken.
    locked_ = ::poll(&wait, 1, 60'000) > 0 && ::read(ready[0], &said, 1) == 1 && said == 'y';
    said_ = ready[0];
  }
  ~LockingProcess() {
    // Release comes before closing the report pipe, because the child still writes its letter
    // there on the way out and would get a broken pipe signal with no reader.
    Release();
    if (said_ >= 0) ::close(said_);
  }
  LockingProcess(const LockingProcess&) = delete;
  LockingProcess& operator=(const LockingProcess&) = delete;
  bool Locked() const { return locked_; }
  // It has not said that it lets go (it says so before it does).
  bool Holding() const {
    // A poll with timeout 0 only looks. Both the child's letter and the hangup after its exit make
    // the pipe ready, so either one means the lock can't be relied on.
    pollfd letGo{said_, POLLIN, 0};
    return locked_ && ::poll(&letGo, 1, 0) == 0;
  }
  void Release() {
    // Makes a second call harmless, as when the destructor follows an explicit release. The
    // waitpid below returns only after the child has exited, so the lock is gone by then.
    if (release_ < 0) return;
    ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  int said_ = -1;
  bool locked_ = false;
};

// A file another program held locked kept every open and insert waiting, on the window
// thread, as long as the lock was held (the driver waits 100 s a statement). Each now ends
// after a short wait with plain words, while the lock is still held, and keeps nothing.
TEST_F(SqliteDatabaseTest, AFileLockedByAnotherProcessEndsEachActionWithAMessage) {
  const std::filesystem::path file = folder_ / "images.db";
  std::vector<DbBlob> kept(1);
  kept[0].data = Bytes(100, 1);
  kept[0].fileName = "kept.png";
  std::string error;
  ASSERT_TRUE(db_->InsertImageRecord(kept, error)) << error;
  DbConnectionSettings settings;
  settings.driver = "SQLite3";
  settings.database = file.string();
  struct Action {
    const char* name;
    // True means the action succeeded; otherwise the text receives the reason.
    std::function<bool(std::string&)> run;
  };
  const Action actions[] = {
      {"open from the settings",
       [&](std::string& e) {
         // The lock may be noticed while opening or only at the first query, so both steps count
         // as one action.
         auto db = ImageDatabase::Open(settings, true, e);
         return db && db->CheckSchema(e);
       }},
      {"open a file named by its path",
       [&](std::string& e) {
         auto db = ImageDatabase::Connect(*SqliteConnectionString("SQLite3", file.string()), e);
         return db && db->CreateTables(e);
       }},
      {"insert",
       [&](std::string& e) {
         std::vector<DbBlob> blobs(1);
         blobs[0].data = Bytes(50, 2);
         blobs[0].fileName = "refused.png";
         return db_->InsertImageRecord(blobs, e);
       }},
      {"read the records", [&](std::string& e) { return !db_->Records(e).empty() && e.empty(); }},
  };
  for (const Action& action : actions) {
    // A new process for each action, released at the end of the round, so one action's waiting
    // doesn't use up the half minute of the next.
    LockingProcess other(file);
    ASSERT_TRUE(other.Locked()) << "the other process could not lock the file";
    std::string message;
    EXPECT_FALSE(action.run(message)) << action.name;
    // rfind starting at position 0 can match only there, which makes this a test of the beginning;
    // the rest of the message is left free.
    EXPECT_EQ(message.rfind("The database file is in use by another program, which holds it locked", 0), 0u)
        << action.name << ": " << message;
    // Checked after the action returns and while the other process still exists; this separates a
    // short wait from an action that ended only because the lock did.
    ASSERT_TRUE(other.Holding()) << action.name << " waited until the other process let go";
  }
  // Once the other process has gone, everything works, and nothing of the refused insert is there.
  std::vector<DbBlob> later(1);
  later[0].data = Bytes(70, 3);
  later[0].fileName = "later.png";
  ASSERT_TRUE(db_->InsertImageRecord(later, error)) << error;
  sqlite3* direct = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &direct), SQLITE_OK);
  sqlite3_stmt* names = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(direct, "SELECT CFNAME FROM TBIMGTX ORDER BY CFNAME", -1, &names, nullptr), SQLITE_OK);
  std::vector<std::string> stored;
  while (sqlite3_step(names) == SQLITE_ROW) stored.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
  sqlite3_finalize(names);
  sqlite3_close(direct);
  // A leftover of the refused insert would appear as a third name, refused.png; sorting by name
  // makes the comparison independent of row order.
  EXPECT_EQ(stored, (std::vector<std::string>{"kept.png", "later.png"}));
}

// The driver name matches in either case and is written out as SQLite3. Semicolons and braces have
// a meaning in ODBC connection strings: the name with ";DRIVER=Other" would add a second driver
// entry, so such names give no string at all, while a space is accepted.
TEST(DbConnectTest, OnlyPlainSqliteFileNamesMakeAConnectionString) {
  EXPECT_EQ(SqliteConnectionString("SQLite3", "/data/images.db"), "DRIVER=SQLite3;Database=/data/images.db");
  EXPECT_EQ(SqliteConnectionString("sqlite3", "/data/a b.db"), "DRIVER=SQLite3;Database=/data/a b.db");
  EXPECT_FALSE(SqliteConnectionString("PostgreSQL Unicode", "/data/images.db"));
  EXPECT_FALSE(SqliteConnectionString("SQLite3", ""));
  EXPECT_FALSE(SqliteConnectionString("SQLite3", "/data/x.db;DRIVER=Other"));
  EXPECT_FALSE(SqliteConnectionString("SQLite3", "/data/{x}.db"));
}

// The driver manager comes from the module built beside the program; without it a connection
// is refused with a sentence naming the module.
TEST(DbConnectTest, TheDriverManagerComesFromItsModule) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "odbc-module";
  std::filesystem::create_directories(folder);
  const std::string connection = "DRIVER=SQLite3;Database=" + (folder / "images.db").string();
  std::string error;
  EXPECT_NE(ImageDatabase::Connect(connection, error), nullptr) << error;
  // On Linux this file lists what is mapped into the process. It is read after a successful
  // connect, when the module must have been loaded.
  std::ifstream maps("/proc/self/maps");
  const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
  EXPECT_NE(mapped.find("/bin/liblumavist_odbc.so"), std::string::npos);

  // The name is given in its Windows form; the message expected below shows it turned into the
  // Linux form, with lib in front and .so at the end.
  const odbc::OdbcModule missing("lumavist_no_such_odbc.dll");
  error.clear();
  EXPECT_EQ(ImageDatabase::Connect(connection, error, missing), nullptr);
  EXPECT_EQ(error, missing.Error());
  EXPECT_EQ(error.rfind("The image database needs the module liblumavist_no_such_odbc.so, ", 0), 0u) << error;
  std::filesystem::remove_all(folder);
}

// Here the driver manager itself loads but knows no driver of that name, so the refusal must come
// back as a null pointer with a reason.
TEST(DbConnectTest, AMissingDriverIsReported) {
  std::string error;
  EXPECT_EQ(ImageDatabase::Connect("DRIVER=NoSuchDriver;Database=/nonexistent/x.db", error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace lumavist::database
