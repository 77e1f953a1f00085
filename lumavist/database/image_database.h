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

namespace lumavist::database {

// The database kinds; the SQLite driver ("SQLite3") is the embedded default.
enum class DbKind : std::int32_t { Unknown = 0, SqlServer = 1, MySql = 2, PostgreSql = 3, Oracle = 4, Db2 = 5, Sqlite = 6 };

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

// What a user column of the record table holds (the columns after CID, CTIME and CIMAGE).
enum class DbColumnKind { Text, SmallInt, Int32, BigInt, Decimal, Float, Bool, Date, Timestamp, File };
struct DbColumn {
  std::string name{};  // the column's name in the record table
  DbColumnKind kind = DbColumnKind::Text;
  // From the column configuration table (TBCFGPZ) when the database has one.
  std::string label{};       // display name; empty: the name
  std::string defaultValue{};  // "~": the value entered last, kept in the settings ("DbDef")
  std::string valueList{};   // the offered values joined by ";", a ";" inside a value written "$$"
  bool enumerated = false;   // only the listed values
};
// The configuration's type code of a file column (its value: blob id, "*", file name).
inline constexpr int kDbTypeFile = -1000;
// The values of a value list: split on ";", then "$$" in each becomes ";"; none for "".
std::vector<std::string> SplitValueList(const std::string& list);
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
  // with `error` set when the driver refuses.
  static std::unique_ptr<ImageDatabase> Connect(const std::string& connectionString, std::string& error);
  ~ImageDatabase();
  ImageDatabase(const ImageDatabase&) = delete;
  ImageDatabase& operator=(const ImageDatabase&) = delete;

  DbKind Kind() const { return kind_; }

  // Creates the record and blob tables of an empty SQLite database (a database of
  // another kind is made by its own administration); true when both exist afterwards.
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

  // Reading back, for the database window and the tests.
  std::optional<DbBlob> LoadBlob(const wxString& id, std::string& error);
  std::vector<DbRecord> Records(std::string& error);

 private:
  struct Handles;
  explicit ImageDatabase(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
  DbKind kind_ = DbKind::Unknown;
};

}  // namespace lumavist::database
