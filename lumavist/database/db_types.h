// The kinds of database and the column configuration of the image database's record table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumavist::database {

// The database kinds; the SQLite driver ("SQLite3") is the embedded default.
enum class DbKind : std::int32_t { Unknown = 0, SqlServer = 1, MySql = 2, PostgreSql = 3, Oracle = 4, Db2 = 5, Sqlite = 6 };

// What a user column of the record table holds (the columns after CID, CTIME and CIMAGE).
enum class DbColumnKind { Text, SmallInt, Int32, BigInt, Decimal, Float, Bool, Date, Timestamp, File };
struct DbColumn {
  std::string name{};  // the column's name in the record table
  DbColumnKind kind = DbColumnKind::Text;
  // From the column configuration table (TBCFGPZ) when the database has one.
  std::string label{};         // display name; empty: the name
  std::string defaultValue{};  // "~": the value entered last, kept in the settings ("DbDef")
  std::string valueList{};     // the offered values joined by ";", a ";" inside a value written "$$"
  bool enumerated = false;     // only the listed values
  bool indexed = false;        // an index exists (or is to be created) on the column
  bool visible = true;         // shown in the database window
  std::int32_t width = 0;      // millionths of the record list's width; 0: an equal share
  std::int32_t order = 0;      // display position
  std::int32_t scale = 0;      // decimal places of a decimal column (0-20)
};
// The configuration's type code of a file column (its value: blob id, "*", file name).
inline constexpr int kDbTypeFile = -1000;
// The record table's three built-in columns (CID, CTIME, CIMAGE) as the configuration
// holds them.
std::vector<DbColumn> BuiltInColumns();
// The values of a value list: split on ";", then "$$" in each becomes ";"; none for "".
std::vector<std::string> SplitValueList(const std::string& list);
// The reverse: every ";" of a value written "$$", the values joined by ";".
std::string JoinValueList(const std::vector<std::string>& values);

}  // namespace lumavist::database
