// The image database with 100,000 records, on SQLite and on a throw-away PostgreSQL
// server: the database window's requery (the matching and the total count within the
// date range, a page of 50 records and the blob of each record's first image) for the
// first and the last page and sorted by a column, a search by an indexed field, and
// records inserted through the program.
//   bench_database [--records=N (default 100000)]
// Prints the median of 7 runs of each against the targets (200 ms and 100 ms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/db_odbc.h"
#include "database/record_store.h"
#include "database/tests/pg_test_server.h"

namespace db = lumavist::database;

namespace {

double MedianMs(const std::function<bool()>& run) {
  std::vector<double> times;
  for (int i = 0; i < 7; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return -1;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The records and their blobs, made by the server itself (the bench measures reading).
bool Fill(db::ImageDatabase& database, long records, std::string& error) {
  db::odbc::Statement fill(static_cast<SQLHDBC>(database.NativeConnection()));
  const std::string n = std::to_string(records);
  // A 1x1 PNG is enough for a blob read; thumbnails are not decoded here.
  const std::string png = "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415408d763f8cfc0000003010100c9fe92ef0000000049454e44ae426082";
  std::vector<std::string> sql;
  if (database.Kind() == db::DbKind::Sqlite) {
    sql = {"BEGIN",
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n +
               ") INSERT INTO TBIMGTX SELECT 'b' || i, 'image.png', X'" + png + "' FROM n",
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n +
               ") INSERT INTO TBMAINZY (CTIME, CIMAGE, \"Sample\", \"Count\") SELECT datetime('2024-01-01', '+' || i "
               "|| ' minutes'), 'b' || i, 'sample' || i, i FROM n",
           "COMMIT", "ANALYZE"};
  } else {
    sql = {"INSERT INTO TBIMGTX SELECT 'b' || i, 'image.png', decode('" + png + "', 'hex') FROM generate_series(1, " +
               n + ") i",
           "INSERT INTO TBMAINZY (CID, CTIME, CIMAGE, \"Sample\", \"Count\") SELECT NEXTVAL('SMAINXL'), TIMESTAMP "
           "'2024-01-01' + i * INTERVAL '1 minute', 'b' || i, 'sample' || i, i FROM generate_series(1, " +
               n + ") i",
           "ANALYZE"};
  }
  for (const std::string& s : sql) {
    db::odbc::Statement run(static_cast<SQLHDBC>(database.NativeConnection()));
    if (!run.ExecuteDirect(s, error)) return false;
  }
  return true;
}

// The blob of each record's first image, as the window reads them for its thumbnails.
bool ReadFirstImages(db::ImageDatabase& database, const std::vector<db::DbRecord>& page, std::string& error) {
  for (const db::DbRecord& r : page) {
    const wxString first = r.images.BeforeFirst(';');
    if (!first.empty() && !database.LoadBlob(first, error)) return false;
  }
  return true;
}

void Bench(const char* name, std::unique_ptr<db::ImageDatabase> database, long records) {
  std::string error;
  std::vector<db::DbColumn> user(2);
  user[0].name = "Sample";
  user[0].indexed = true;
  user[1].name = "Count";
  user[1].kind = db::DbColumnKind::Int32;
  user[1].indexed = true;
  if (!database->CreateSchema(user, error) || !Fill(*database, records, error)) {
    std::printf("%s: could not fill the database: %s\n", name, error.c_str());
    return;
  }
  db::RecordStore store(*database);
  if (!store.Reload(error)) {
    std::printf("%s: %s\n", name, error.c_str());
    return;
  }
  // The window always searches within its date range; here one that holds every record.
  db::DbSearch range;
  range.from = "2024-01-01 00:00:00";
  range.to = "2025-12-31 23:59:59";
  const auto where = [&](const char* column, const char* text) {
    db::DbSearch s = range;
    s.column = column;
    s.text = text;
    return db::BuildWhereClause(s, store.Columns(), store.Kind(), error);
  };
  // The window's requery: the matching and the total count, one page, its thumbnails' blobs.
  const auto requery = [&](const std::optional<db::DbWhere>& w, const std::string& sort, std::int64_t page,
                           std::size_t expected) {
    if (!w) return false;
    const auto count = store.Count(*w, error);
    const auto total = store.Count({}, error);
    const auto rows = store.Page(*w, sort, true, page * 50, 50, error);
    return count && total && rows && rows->size() == expected && ReadFirstImages(*database, *rows, error);
  };
  const double firstPage = MedianMs([&] { return requery(where("", ""), "", 0, 50); });
  const auto lastRows = static_cast<std::size_t>((records - 1) % 50 + 1);
  const double lastPage = MedianMs([&] { return requery(where("", ""), "", (records - 1) / 50, lastRows); });
  const double sorted = MedianMs([&] { return requery(where("", ""), "Sample", 0, 50); });
  const double byNumber = MedianMs([&] { return requery(where("Count", "43210"), "", 0, 1); });
  const double byText = MedianMs([&] { return requery(where("Sample", "sample43210"), "", 0, 1); });
  // Inserting through the program: one image blob and the values per record, each its own
  // transaction, as Insert into Database makes them.
  const int inserts = 200;
  const auto insertStart = std::chrono::steady_clock::now();
  for (int i = 0; i < inserts && error.empty(); ++i) {
    std::vector<db::DbBlob> blobs(1);
    blobs[0].data = {0x89, 'P', 'N', 'G'};
    blobs[0].fileName = "inserted.png";
    if (!database->InsertImageRecord(blobs, {"inserted" + std::to_string(i), std::to_string(i)}, error)) break;
  }
  const double insertMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - insertStart).count() / inserts;
  const bool pageOk = firstPage >= 0 && firstPage < 200;
  const bool searchOk = byNumber >= 0 && byText >= 0 && byNumber < 100 && byText < 100;
  std::printf("%-10s %ld records\n", name, records);
  std::printf("  first page %8.1f ms (target 200) %s\n", firstPage, pageOk ? "ok" : "MISSED");
  std::printf("  last page  %8.1f ms, first page sorted by a text column %.1f ms\n", lastPage, sorted);
  std::printf("  indexed search by number %.1f ms, by text %.1f ms (target 100) %s\n", byNumber, byText,
              searchOk ? "ok" : "MISSED");
  std::printf("  insert through the program %.2f ms a record (%d records)%s%s\n", insertMs, inserts,
              error.empty() ? "" : " - ", error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  long records = 100000;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--records=", 10) == 0) records = std::max(43210L, std::atol(argv[i] + 10));
  char pattern[] = "/tmp/bench-database-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  std::string error;
  db::DbConnectionSettings sqlite;
  sqlite.driver = "SQLite3";
  sqlite.database = std::string(pattern) + "/images.sqlite";
  if (auto database = db::ImageDatabase::Open(sqlite, true, error))
    Bench("SQLite", std::move(database), records);
  else
    std::printf("SQLite: %s\n", error.c_str());
  std::filesystem::remove_all(pattern);

  std::string why;
  db::testing::PostgresServer* server = db::testing::PostgresServer::Get(why);
  if (!server) {
    std::printf("PostgreSQL: skipped, %s\n", why.c_str());
    return 0;
  }
  const std::string name = server->NewDatabase(error);
  auto database = name.empty() ? nullptr : db::ImageDatabase::Open(server->Settings(name), true, error);
  if (database)
    Bench("PostgreSQL", std::move(database), records);
  else
    std::printf("PostgreSQL: %s\n", error.c_str());
  return 0;
}
