// The image database through ODBC: the connection, the two tables the image views use
// (the record table and the blob table), storing a view's image as a new record, and
// writing an edited image back to its blob. Every value goes to the driver as a bound
// parameter; statement texts hold only fixed table and column names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "database/db_blob.h"
#include "database/db_sql.h"
#include "database/db_types.h"

namespace lumavist::database {

namespace odbc {
class OdbcModule;  // database/db_odbc.h
const OdbcModule& TheOdbcModule();
}  // namespace odbc

// The kind a driver's DBMS name stands for.
DbKind KindOfDbms(const std::string& dbmsName);

// The start of the record insert for a kind, up to and including the record's time
// stamp (the record id comes from the database).
std::string RecordInsertHead(DbKind kind);

// One row of the record table as stored.
struct DbRecord {
  std::int64_t id = 0;
  std::string time;
  wxString images;                  // blob ids joined by ";"
  std::vector<std::string> values;  // the user columns, in table order, as text
};

// Whether the kind offers a value list.
bool TakesValueList(DbColumnKind kind);
// The kind of an ODBC SQL data type.
DbColumnKind ColumnKindOfSqlType(int sqlType);

// Told before each step of an insert (the blobs, then the record) with the steps done and
// their count; false cancels: nothing of the insert is kept.
using DbInsertProgress = std::function<bool(std::size_t done, std::size_t total)>;

// The connection string of the "Db" settings for the embedded SQLite driver: "Source"
// names the driver ("SQLite3"), "Db" the database file. Nothing for another driver, an
// empty file name, or a file name holding ";", "{" or "}" (which would add settings of
// its own to the string).
std::optional<std::string> SqliteConnectionString(const wxString& source, const wxString& databaseFile);

class ImageDatabase {
 public:
  // Connects with an ODBC connection string ("DRIVER=SQLite3;Database=/path/x.db"); null
  // with `error` set when the driver refuses, or when the driver manager's module is missing
  // (the error names it).
  static std::unique_ptr<ImageDatabase> Connect(const std::string& connectionString, std::string& error,
                                                const odbc::OdbcModule& module = odbc::TheOdbcModule());
  ~ImageDatabase();
  ImageDatabase(const ImageDatabase&) = delete;
  ImageDatabase& operator=(const ImageDatabase&) = delete;

  // Connects with the settings of the "Db" section or the wizard; `withDatabase` false
  // reaches the server only (to create the database).
  static std::unique_ptr<ImageDatabase> Open(const DbConnectionSettings& settings, bool withDatabase,
                                             std::string& error);

  // Makes second connections to the same database, for work off the window thread: it
  // holds copies of what it needs, so it may run on any thread.
  using ConnectionMaker = std::function<std::unique_ptr<ImageDatabase>(std::string& error)>;
  ConnectionMaker SecondConnection() const;

  DbKind Kind() const { return kind_; }
  // The database connected to (as named in the settings, else as the driver names it).
  const std::string& DatabaseName() const { return database_; }

  // Makes the database `name` on the server (a database that exists already is used as
  // it is); true at once for SQLite, whose driver makes the file.
  bool CreateDatabase(const std::string& name, std::string& error);
  // Creates the schema in one transaction: the sequence where the kind has one, the
  // record, configuration and blob tables, the indexes, the marker row and one
  // configuration row for every column (the three built-ins first).
  bool CreateSchema(const std::vector<DbColumn>& userColumns, std::string& error);
  // Drops the blob, record and configuration tables (and the sequence where the kind has
  // one); goes on past a failing statement and reports every failure.
  bool DropSchema(std::string& error);
  // Whether the database is this program's own (its marker row).
  bool CheckSchema(std::string& error);
  // Appends the configuration row of a column, every value bound.
  bool InsertColumnConfiguration(const DbColumn& column, int order, std::string& error);
  // Column management, each in one transaction where the driver has them: a new user
  // column (its configuration row with `order`, the column, its index); a changed one
  // (display name, default, value list, visibility, index); a user column dropped with its
  // index and configuration row; the display order of every column.
  bool AddColumn(const DbColumn& column, int order, std::string& error);
  bool ModifyColumn(const DbColumn& before, const DbColumn& after, std::string& error);
  bool DropColumn(const DbColumn& column, std::string& error);
  bool SaveColumnOrder(const std::vector<DbColumn>& columns, std::string& error);
  // The width of a column in millionths of the record list's usable width.
  bool SaveColumnWidth(const std::string& id, std::int32_t width, std::string& error);
  // False once the driver knows the connection is gone.
  bool Alive() const;
  // Whether `error`, from an action that failed, means the connection to the server is gone.
  bool ConnectionLost(const std::string& error) const;
  // Runs one database action, which reports into `error`. A server's connection lost since
  // the last action (the server restarted) is made again once and the action runs again;
  // when that cannot be done, `error` says so in plain words before the driver's text. An
  // action whose commit went unanswered is not run again: it may have been stored.
  bool RunReconnecting(std::string& error, const std::function<bool()>& action);
  // The ODBC connection handle, for the record store.
  void* NativeConnection() const;

  // Creates the schema of an empty SQLite database, or the blob table beside a record
  // table that exists; true when both exist afterwards.
  bool CreateTables(std::string& error);

  // The user columns of the record table, in table order. A column whose name is not a
  // plain identifier is refused (its name would go into statement text).
  std::optional<std::vector<DbColumn>> UserColumns(std::string& error);

  // Stores every blob under a new id (filled into the records) and one record listing
  // them with `values` in the user columns (one text per column, in table order, bound as
  // parameters), in one transaction. A file column's value names a file: its bytes are
  // stored as a blob without a name first and the column holds the blob id, "*" and the
  // file's name; on failure nothing is kept and the ids must not be
  // used. A cancel through `progress` fails with an empty `error`.
  bool InsertImageRecord(std::vector<DbBlob>& blobs, std::string& error);
  bool InsertImageRecord(std::vector<DbBlob>& blobs, const std::vector<std::string>& values, std::string& error,
                         const DbInsertProgress& progress = {});
  // Replaces the bytes of the stored blob `blob.identifier`; false when there is none.
  bool UpdateImageBlob(const DbBlob& blob, std::string& error);

  // The database window reloads its page when a record is made elsewhere (Insert into
  // Database). One listener, set and called on the window thread.
  void SetRecordsChangedListener(std::function<void()> listener) { recordsChanged_ = std::move(listener); }
  void AnnounceRecordsChanged() const {
    if (recordsChanged_) recordsChanged_();
  }

  // Reading back, for the database window and the tests.
  std::optional<DbBlob> LoadBlob(const wxString& id, std::string& error);
  std::vector<DbRecord> Records(std::string& error);

 private:
  struct Handles;
  explicit ImageDatabase(std::unique_ptr<Handles> handles);
  static std::unique_ptr<Handles> OpenHandles(const std::string& connectionString, std::string& error,
                                              const odbc::OdbcModule& module);
  std::unique_ptr<Handles> handles_;
  std::string connection_;  // to connect again after the server went away
  bool reconnecting_ = false;  // inside RunReconnecting: nested actions run once
  DbKind kind_ = DbKind::Unknown;
  std::string database_;
  std::function<void()> recordsChanged_;
};

}  // namespace lumavist::database
