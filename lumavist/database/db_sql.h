// Statement texts and connection settings of the image database per database kind, built
// without a connection. Names in statements come only from the fixed table names and from
// column ids that pass IsValidDbIdentifier, quoted for the kind; values never enter a
// statement text (they are bound parameters).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "database/db_types.h"

namespace lumavist::database {


// The kind a driver name stands for ("SQLite3" is the embedded default).
DbKind DbKindFromDriver(const std::string& driver);
// The user sent when none is given; empty for a kind without one.
std::string DefaultDbUser(DbKind kind);

// What a connection is made from (the "Db" settings or the wizard's fields).
struct DbConnectionSettings {
  std::string driver;    // ODBC driver name
  std::string host;      // server, optionally ":port"; for SQLite unused
  std::string user;      // empty: the kind's default user
  std::string password;  // plain text; never logged
  std::string database;  // database name; for SQLite the database file's path
};

// The ODBC connection string; `withDatabase` false reaches the server only (to create the
// database; PostgreSQL through its maintenance database "postgres"). Nothing when a field holds characters that would add settings of their own
// ("{", "}", ";" outside the password, which is braced).
std::optional<std::string> BuildConnectionString(const DbConnectionSettings& settings, bool withDatabase);

// The driver names the wizard offers: a known kind, not exactly "SQL Server" (the old
// driver), not an " ANSI" variant.
bool IsOfferedDriver(const std::string& driver);
// The installed ODBC drivers that are offered, in the order the driver manager lists them.
std::vector<std::string> ListOdbcDrivers();

// The connection of the "Db" settings: for SQLite the database name becomes the file
// <dataFolder>/<name>.sqlite (a name holding "/" is a path and taken as it is).
DbConnectionSettings DbSettingsFromProfile(const std::string& source, const std::string& host,
                                           const std::string& user, const std::string& password,
                                           const std::string& database, const std::filesystem::path& dataFolder);
// The file the password is kept in, in the user's data folder.
std::filesystem::path DbPasswordFile(const std::filesystem::path& dataFolder);

// Letters, digits and "_", not starting with a digit, at most 64 characters.
bool IsValidDbIdentifier(const std::string& id);
// A database name for the server: letters and digits only, not starting with a digit.
bool IsValidDatabaseName(const std::string& name);

// The column id as written into statements: quoted for the kind, the quote doubled inside.
std::string QuoteColumnName(const std::string& id, DbKind kind);
// "INDEX" and the id, lower-case for PostgreSQL, upper-case for Oracle.
std::string MakeIndexName(const std::string& id, DbKind kind);
// The id as stored in the column configuration (TBCFGPZ.CID).
std::string ConfigurationId(const std::string& id, DbKind kind);

// The configuration's type code of a column kind and back (-1000 file, -25 bigint, -16 int32,
// -8 text, -7 bool, 3 decimal, 5 smallint, 8 float, 11 timestamp, 91 date).
int DbTypeCode(DbColumnKind kind);
std::optional<DbColumnKind> DbColumnKindOfCode(int code);
// The SQL type of a column kind for a database kind (DECIMAL(38, scale) for decimals).
std::string SqlTypeName(DbColumnKind kind, DbKind dbKind, int scale = 0);
std::string SqlStringType256(DbKind kind);
std::string SqlBinaryType(DbKind kind);

// The schema marker of the configuration's '@VER' row.
inline constexpr const char* kDbSchemaMarker = "{c4f30363-df7b-4727-add9-238454d9bb41}";
inline constexpr int kDbSchemaVersion = -1;

// The statements that create the schema for `userColumns` (the sequence where the kind has
// one, the three tables, the CTIME index and those of indexed user columns). The
// configuration rows are inserted with bound values (ImageDatabase::CreateSchema). Nothing
// for a kind without a record table head (DB2, unknown) or an invalid column id.
std::optional<std::vector<std::string>> SchemaStatements(const std::vector<DbColumn>& userColumns, DbKind kind);
// The query that counts an index of the record table; empty for kinds without one.
// Its parameters (IndexCountParams) are the index name; for MySQL, which names indexes
// per table, the database name and the column id.
std::string IndexCountQuery(DbKind kind);
std::vector<std::string> IndexCountParams(DbKind kind, const std::string& database, const std::string& id);

// Column management statements (the id must pass IsValidDbIdentifier).
std::string AddColumnStatement(const DbColumn& column, DbKind kind);
std::string CreateIndexStatement(const std::string& id, DbKind kind);
std::string DropIndexStatement(const std::string& id, DbKind kind);

// The column dialog's checks of a column about to be added or changed (`index` in
// `columns`, -1 for a new one): the id a plain name not used by another column (letter
// case ignored), the display name not used either, decimal places 0-20, a default that
// is a value of the type and, for an enumerated list, one of its values. The message in
// plain words, or empty when the column may be taken.
std::string CheckColumnDefinition(const DbColumn& column, const std::vector<DbColumn>& columns, int index);

// The parameter marker of a value for a column: "?" for SQLite (which keeps the text's
// type), else the parameter cast to the column's SQL type, so that text reaches a
// numeric, boolean or date column as its own type.
std::string ValueMarker(DbColumnKind kind, DbKind dbKind, int scale = 0);
// A user's text checked for a column kind: integers as whole numbers in the kind's range,
// numbers as numbers, booleans as 0/1; an empty number is 0, an empty boolean 0. Nothing
// with `error` set (in plain words) when the text is not a value of the kind; an empty
// date or time stays empty (stored as NULL).
std::optional<std::string> CheckedValue(DbColumnKind kind, const std::string& text, std::string& error);

// The stored password, readable by the user only. Scrambled as lower-case hex; 63
// characters or more are refused ("length = 128, too long" is the stored form).
std::string ScramblePasswordToHex(const std::string& password);
std::string UnscramblePasswordFromHex(const std::string& hex);
// Writes the password file with mode 0600 (an empty password removes it); false with
// `error` when it cannot be written.
bool StoreDbPassword(const std::filesystem::path& file, const std::string& password, std::string& error);
std::string LoadDbPassword(const std::filesystem::path& file);

}  // namespace lumavist::database
