/*
 * Turns column definitions and connection settings into ODBC connection strings and SQL text,
 * checks typed ids and values, and keeps the scrambled password file. Nothing here opens a
 * connection or runs a statement; the functions return text for a caller to use. Most of them
 * branch on the DbKind that DbKindFromDriver reads out of the driver's name, so a change there
 * reaches the quoting, the types and the schema. Ids and values are meant to pass the checks
 * first, then go into the statement builders. The password travels separately, through
 * ScramblePasswordToHex and its inverse.
 */
#include "database/db_sql.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "database/db_formats.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "platform/utf16.h"

namespace lumavist::database {
namespace {

std::string AsciiLower(std::string s) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // the bytes of non-ASCII UTF-8 text are where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
std::string AsciiUpper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

bool Contains(const std::string& lowerText, const char* part) { return lowerText.find(part) != std::string::npos; }

// A field of a connection string that would end its setting or open a braced one.
bool UnsafeField(const std::string& s) { return s.find_first_of(";{}") != std::string::npos || s.find('\0') != std::string::npos; }

// A password goes braced so that ";" stays part of it; "}" is doubled inside.
std::string Braced(const std::string& s) {
  // The password a;b}c becomes {a;b}}c}: the semicolon no longer ends the setting, and the doubled
  // brace is read as one character instead of the end of the value.
  std::string out = "{";
  for (const char c : s) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

}  // namespace

// Looks for each text anywhere in the lowercased name and takes the first that fits, so the
// table's order decides when a name holds two of them. "PostgreSQL Unicode" contains "postgre" and
// gives PostgreSql. "sqlite3" needs its digit; a driver named just "SQLite" is Unknown.
DbKind DbKindFromDriver(const std::string& driver) {
  const std::string n = AsciiLower(driver);
  static const std::array<std::pair<const char*, DbKind>, 10> kTexts = {{{"sql server", DbKind::SqlServer},
                                                                         {"azure cosmos", DbKind::SqlServer},
                                                                         {"mysql", DbKind::MySql},
                                                                         {"mariadb", DbKind::MySql},
                                                                         {"aurora", DbKind::MySql},
                                                                         {"polardb", DbKind::MySql},
                                                                         {"postgre", DbKind::PostgreSql},
                                                                         {"oracle", DbKind::Oracle},
                                                                         {"db2", DbKind::Db2},
                                                                         {"sqlite3", DbKind::Sqlite}}};
  for (const auto& [text, kind] : kTexts)
    if (Contains(n, text)) return kind;
  return DbKind::Unknown;
}

// BuildConnectionString uses this when the settings name no user. An empty result, as for SQLite
// or an unknown kind, makes it leave UID out.
std::string DefaultDbUser(DbKind kind) {
  switch (kind) {
    case DbKind::SqlServer: return "sa";
    case DbKind::MySql: return "root";
    case DbKind::PostgreSql: return "postgres";
    case DbKind::Oracle: return "system";
    case DbKind::Db2: return "db2admin";
    default: return {};
  }
}

std::optional<std::string> BuildConnectionString(const DbConnectionSettings& s, bool withDatabase) {
  // These fields are written without escaping, so one holding a semicolon or a brace is refused
  // outright. The password is tested for a NUL alone, since Braced takes care of the other
  // characters.
  if (s.driver.empty() || UnsafeField(s.driver) || UnsafeField(s.host) || UnsafeField(s.user) ||
      UnsafeField(s.database) || s.password.find('\0') != std::string::npos)
    return std::nullopt;
  const DbKind kind = DbKindFromDriver(s.driver);
  std::string out = "DRIVER={" + s.driver + "}";
  if (kind == DbKind::Sqlite) {
    // The driver makes the file; there is no server, user or password.
    if (s.database.empty()) return std::nullopt;
    return out + ";Database=" + s.database;
  }
  const std::string user = s.user.empty() ? DefaultDbUser(kind) : s.user;
  const auto credentials = [&] {
    std::string c;
    if (!user.empty()) c += ";UID=" + user;
    if (!s.password.empty()) c += ";PWD=" + Braced(s.password);
    return c;
  };
  // Oracle takes host and database together in Dbq, so a host of "db1:1521" keeps its port as
  // typed and the string is complete here. withDatabase has no effect for this kind.
  if (kind == DbKind::Oracle) return out + ";Dbq=" + s.host + "/" + s.database + credentials() + ";FWC=T";
  // "name:port" gives both; two colons or nothing before the colon: the whole host.
  const std::size_t colon = s.host.find(':');
  // "db1:3307" becomes SERVER=db1;PORT=3307. An IPv6 address such as "::1" has more than one
  // colon, and "db1:" has nothing after it, so both go whole into SERVER.
  if (colon != std::string::npos && colon > 0 && colon + 1 < s.host.size() &&
      s.host.find(':', colon + 1) == std::string::npos)
    out += ";SERVER=" + s.host.substr(0, colon) + ";PORT=" + s.host.substr(colon + 1);
  else if (kind == DbKind::MySql && !s.host.empty() && s.host.front() == '/')  // a local server's socket file
    out += ";SERVER=localhost;SOCKET=" + s.host;
  else
    out += ";SERVER=" + s.host;
  out += credentials();
  if (kind == DbKind::MySql) out += ";DYNAMIC_CURSOR=1";
  if (withDatabase)
    out += ";DATABASE=" + s.database;
  else if (kind == DbKind::PostgreSql)
    // Without a database the driver asks for one named after the user, which a server
    // rarely has; every server has its maintenance database.
    out += ";DATABASE=postgres";
  return out;
}

// "SQL Server" is compared exactly, so a longer driver name that merely contains it is still
// offered. The ANSI test needs the space in front: "PostgreSQL ANSI" is left out, "PostgreSQL
// Unicode" stays.
bool IsOfferedDriver(const std::string& driver) {
  if (driver.empty() || driver == "SQL Server" || DbKindFromDriver(driver) == DbKind::Unknown) return false;
  return AsciiLower(driver).find(" ansi") == std::string::npos;
}

DbConnectionSettings DbSettingsFromProfile(const std::string& source, const std::string& host, const std::string& user,
                                           const std::string& password, const std::string& database,
                                           const std::filesystem::path& dataFolder) {
  DbConnectionSettings s;
  s.driver = source;
  s.host = host.empty() ? std::string("localhost") : host;
  s.user = user;
  s.password = password;
  s.database = database;
  // For SQLite a bare name is a file in the data folder: "photos" becomes photos.sqlite there. A
  // name with a slash is already a path and is kept. An empty name stays empty, which
  // BuildConnectionString then refuses.
  if (DbKindFromDriver(source) == DbKind::Sqlite && !database.empty() && database.find('/') == std::string::npos)
    s.database = (dataFolder / (database + ".sqlite")).string();
  return s;
}

std::filesystem::path DbPasswordFile(const std::filesystem::path& dataFolder) { return dataFolder / "db-password"; }

bool IsValidDbIdentifier(const std::string& id) {
  // The length limit is in bytes, which equals characters here because the next test lets ASCII
  // through and nothing else. An underscore may come first, a digit may not.
  if (id.empty() || id.size() > 64 || std::isdigit(static_cast<unsigned char>(id[0]))) return false;
  // The test against 0x80 comes first because isalnum follows the C locale and could accept higher
  // bytes as letters.
  return std::all_of(id.begin(), id.end(), [](unsigned char c) { return c < 0x80 && (std::isalnum(c) || c == '_'); });
}

bool IsValidDatabaseName(const std::string& name) {
  return IsValidDbIdentifier(name) && name.find('_') == std::string::npos;
}

// Doubles the closing quote character inside the id, so on SQL Server a]b becomes [a]]b]. Kinds
// without a case here, Oracle among them, get the id bare, and Oracle then folds it to upper case.
// That is why MakeIndexName and ConfigurationId use upper case for Oracle.
std::string QuoteColumnName(const std::string& id, DbKind kind) {
  if (id.empty()) return id;
  char open = 0, close = 0;
  switch (kind) {
    case DbKind::SqlServer: open = '['; close = ']'; break;
    case DbKind::MySql: open = close = '`'; break;
    case DbKind::PostgreSql:
    case DbKind::Sqlite: open = close = '"'; break;
    default: return id;
  }
  std::string out(1, open);
  for (const char c : id) {
    out += c;
    if (c == close) out += close;
  }
  out += close;
  return out;
}

// The case matches what the server's catalog holds, because IndexCountQuery compares names exactly
// on most kinds. For the id Rating this gives indexrating on PostgreSQL, INDEXRATING on Oracle and
// INDEXRating elsewhere. PostgreSQL folds unquoted names to lower case, so the quoted and the bare
// spelling then mean the same index.
std::string MakeIndexName(const std::string& id, DbKind kind) {
  const std::string name = "INDEX" + id;
  if (kind == DbKind::PostgreSql) return AsciiLower(name);
  if (kind == DbKind::Oracle) return AsciiUpper(name);
  return name;
}

std::string ConfigurationId(const std::string& id, DbKind kind) {
  if (kind == DbKind::PostgreSql) return AsciiLower(id);
  if (kind == DbKind::Oracle) return AsciiUpper(id);
  return id;
}

int DbTypeCode(DbColumnKind kind) {
  switch (kind) {
    case DbColumnKind::File: return kDbTypeFile;
    case DbColumnKind::BigInt: return -25;
    case DbColumnKind::Int32: return -16;
    case DbColumnKind::Text: return -8;
    case DbColumnKind::Bool: return -7;
    case DbColumnKind::Decimal: return 3;
    case DbColumnKind::SmallInt: return 5;
    case DbColumnKind::Float: return 8;
    case DbColumnKind::Timestamp: return 11;
    case DbColumnKind::Date: return 91;
  }
  return -8;
}

// Inverts DbTypeCode by trying the kinds in turn, so the codes must stay distinct. A new kind has
// to be added to this list as well as to that switch, or its code reads back as nullopt.
std::optional<DbColumnKind> DbColumnKindOfCode(int code) {
  for (const DbColumnKind k : {DbColumnKind::File, DbColumnKind::BigInt, DbColumnKind::Int32, DbColumnKind::Text,
                               DbColumnKind::Bool, DbColumnKind::Decimal, DbColumnKind::SmallInt, DbColumnKind::Float,
                               DbColumnKind::Timestamp, DbColumnKind::Date})
    if (DbTypeCode(k) == code) return k;
  return std::nullopt;
}

std::string SqlStringType256(DbKind kind) {
  if (kind == DbKind::PostgreSql || kind == DbKind::Sqlite) return "VARCHAR(256)";
  if (kind == DbKind::Oracle) return "NVARCHAR2(256)";
  return "NVARCHAR(256)";
}

std::string SqlBinaryType(DbKind kind) {
  switch (kind) {
    case DbKind::SqlServer: return "VARBINARY(MAX)";
    case DbKind::MySql: return "LONGBLOB";
    case DbKind::PostgreSql: return "BYTEA";
    default: return "BLOB";
  }
}

std::string SqlTypeName(DbColumnKind type, DbKind kind, int scale) {
  switch (type) {
    // Clamping keeps the statement valid for a scale that was never checked: 25 gives DECIMAL(38,
    // 20), and -1 gives DECIMAL(38, 0). The other types ignore the scale.
    case DbColumnKind::Decimal: return "DECIMAL(38, " + std::to_string(std::clamp(scale, 0, 20)) + ")";
    case DbColumnKind::SmallInt: return "SMALLINT";
    case DbColumnKind::Float: return kind == DbKind::Oracle ? "BINARY_DOUBLE" : "DOUBLE PRECISION";
    case DbColumnKind::Timestamp:
      // On SQL Server TIMESTAMP is a row version number and holds no date, so DATETIME is needed
      // there.
      return kind == DbKind::SqlServer || kind == DbKind::MySql || kind == DbKind::Unknown ? "DATETIME" : "TIMESTAMP";
    case DbColumnKind::Date: return "DATE";
    case DbColumnKind::BigInt: return kind == DbKind::Oracle ? "NUMBER(19,0)" : "BIGINT";
    case DbColumnKind::Int32: return kind == DbKind::PostgreSql || kind == DbKind::Sqlite ? "INTEGER" : "INT";
    case DbColumnKind::Text:
      switch (kind) {
        case DbKind::MySql: return "NVARCHAR(768)";
        case DbKind::PostgreSql:
        case DbKind::Sqlite: return "VARCHAR(8000)";
        case DbKind::Oracle: return "NVARCHAR2(2000)";
        default: return "NVARCHAR(4000)";
      }
    case DbColumnKind::Bool:
      return kind == DbKind::SqlServer ? "BIT" : kind == DbKind::Oracle ? "NUMBER(1,0)" : "BOOLEAN";
    case DbColumnKind::File: return SqlStringType256(kind);
  }
  return {};
}

// Returns the statements in the order they must run: the sequence where the kind uses one, the
// image table, its indexes, then the two side tables. An indexed Int32 column Rating on PostgreSQL
// gives six statements, among them CREATE INDEX "indexrating" ON TBMAINZY ("Rating"). A bad column
// id or a kind without a case yields nullopt for the whole schema, not a partial list.
std::optional<std::vector<std::string>> SchemaStatements(const std::vector<DbColumn>& userColumns, DbKind kind) {
  std::vector<std::string> out;
  std::string head;
  const std::string stamp = SqlTypeName(DbColumnKind::Timestamp, kind);
  switch (kind) {
    case DbKind::SqlServer: head = "CREATE TABLE TBMAINZY (CID INT IDENTITY(1, 1) PRIMARY KEY, CTIME " + stamp; break;
    case DbKind::MySql: head = "CREATE TABLE TBMAINZY (CID INT PRIMARY KEY AUTO_INCREMENT, CTIME " + stamp; break;
    case DbKind::PostgreSql:
      out.push_back("CREATE SEQUENCE SMAINXL INCREMENT BY 1 MINVALUE 1 NO MAXVALUE START WITH 1");
      head = "CREATE TABLE TBMAINZY (CID INTEGER PRIMARY KEY, CTIME " + stamp;
      break;
    case DbKind::Oracle:
      out.push_back("CREATE SEQUENCE SMAINXL INCREMENT BY 1 START WITH 1 NOMAXVALUE NOCYCLE");
      head = "CREATE TABLE TBMAINZY (CID INTEGER, CTIME " + stamp;
      break;
    case DbKind::Sqlite: head = "CREATE TABLE TBMAINZY (CID INTEGER PRIMARY KEY AUTOINCREMENT, CTIME " + stamp; break;
    default: return std::nullopt;
  }
  // CID, CTIME and CIMAGE come before the user columns. CheckColumnDefinition counts on the same
  // order when it treats indexes 0 to 2 as the built-ins.
  head += ", CIMAGE " + SqlTypeName(DbColumnKind::Text, kind);
  for (const DbColumn& c : userColumns) {
    if (!IsValidDbIdentifier(c.name)) return std::nullopt;
    head += ", " + QuoteColumnName(c.name, kind) + " " + SqlTypeName(c.kind, kind, c.scale);
  }
  out.push_back(head + ")");
  out.push_back("CREATE INDEX " + MakeIndexName("CTIME", kind) + " ON TBMAINZY (CTIME)");
  for (const DbColumn& c : userColumns)
    if (c.indexed && c.kind != DbColumnKind::File)
      out.push_back("CREATE INDEX " + QuoteColumnName(MakeIndexName(c.name, kind), kind) + " ON TBMAINZY (" +
                    QuoteColumnName(c.name, kind) + ")");
  const std::string s256 = SqlStringType256(kind), integer = SqlTypeName(DbColumnKind::Int32, kind),
                    text = SqlTypeName(DbColumnKind::Text, kind);
  out.push_back("CREATE TABLE TBCFGPZ (CID " + s256 + " PRIMARY KEY, CNAME " + s256 + " DEFAULT '', CTYPE " + integer +
                " DEFAULT 0, CDEF " + text + ", CORD " + integer + " DEFAULT 0, CVISIBLE " + integer +
                " DEFAULT 0, CWIDTH " + integer + " DEFAULT 0, CVLIST " + text + ", CBENUM " + integer +
                " DEFAULT 0)");
  out.push_back("CREATE TABLE TBIMGTX (CID " + s256 + " PRIMARY KEY, CFNAME " + s256 + ", CVAL " + SqlBinaryType(kind) +
                ")");
  return out;
}

// The placeholders must agree in number and order with IndexCountParams: MySQL takes the database
// and the column id, the others a single index name. MySQL therefore counts indexes that cover the
// column, whatever they are called. The PostgreSQL text has the table in lower case because the
// unquoted name in CREATE TABLE was folded that way.
std::string IndexCountQuery(DbKind kind) {
  switch (kind) {
    case DbKind::SqlServer:
      return "SELECT COUNT(*) FROM sys.indexes WHERE name = ? AND object_id = OBJECT_ID('TBMAINZY')";
    case DbKind::MySql:
      // The table too: a column of that name in another table of the database is no index of ours.
      return "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = ? AND "
             "UPPER(TABLE_NAME) = 'TBMAINZY' AND COLUMN_NAME = ?";
    case DbKind::PostgreSql: return "SELECT COUNT(*) FROM pg_indexes WHERE tablename = 'tbmainzy' AND indexname = ?";
    case DbKind::Oracle: return "SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME = ?";
    case DbKind::Sqlite: return "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?";
    default: return {};
  }
}

std::vector<std::string> IndexCountParams(DbKind kind, const std::string& database, const std::string& id) {
  if (kind == DbKind::MySql) return {database, id};
  return {MakeIndexName(id, kind)};
}

// The name must already have passed IsValidDbIdentifier. SchemaStatements tests that itself, while
// here the name goes straight into the text.
std::string AddColumnStatement(const DbColumn& c, DbKind kind) {
  return "ALTER TABLE TBMAINZY ADD " + QuoteColumnName(c.name, kind) + " " + SqlTypeName(c.kind, kind, c.scale);
}

std::string CreateIndexStatement(const std::string& id, DbKind kind) {
  return "CREATE INDEX " + QuoteColumnName(MakeIndexName(id, kind), kind) + " ON TBMAINZY (" +
         QuoteColumnName(id, kind) + ")";
}

std::string DropIndexStatement(const std::string& id, DbKind kind) {
  const std::string name = QuoteColumnName(MakeIndexName(id, kind), kind);
  // These kinds keep index names unique across a schema, so the name is enough. SQL Server and
  // MySQL scope them to a table and need the ON clause.
  if (kind == DbKind::PostgreSql || kind == DbKind::Oracle || kind == DbKind::Sqlite) return "DROP INDEX " + name;
  return "DROP INDEX " + name + " ON TBMAINZY";
}

// Returns an empty string when the definition is good, else the first problem found as a message
// for the user. `index` is the place of the edited column in `columns`, so that it is not compared
// with itself; a negative one means a new column.
std::string CheckColumnDefinition(const DbColumn& column, const std::vector<DbColumn>& columns, int index) {
  if (!IsValidDbIdentifier(column.name) || column.name.find('_') != std::string::npos)
    return "The ID takes letters (A-Z, a-z) and digits (0-9) only and cannot begin with a digit.";
  const std::string id = AsciiLower(column.name);
  // A column without a label is shown by its id, so the id stands in for the display name. An
  // unlabelled Rating thus collides with another column labelled "rating".
  const std::string name = AsciiLower(column.label.empty() ? column.name : column.label);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (static_cast<int>(i) == index) continue;
    if (AsciiLower(columns[i].name) == id) return "Another column has the ID " + columns[i].name + ".";
    if (AsciiLower(columns[i].label.empty() ? columns[i].name : columns[i].label) == name)
      return "Another column has the display name " + (column.label.empty() ? column.name : column.label) + ".";
  }
  // The built-ins at indexes 0 to 2 may keep their own ids; a new column or one from index 3 on
  // may not take them.
  for (const char* reserved : {"cid", "ctime", "cimage"})
    if (id == reserved && (index < 0 || index >= 3)) return "The ID " + column.name + " is used by the program.";
  if (column.kind == DbColumnKind::Decimal && (column.scale < 0 || column.scale > 20))
    return "Decimal places are from 0 to 20.";
  const bool takesList = column.kind == DbColumnKind::BigInt || column.kind == DbColumnKind::Int32 ||
                         column.kind == DbColumnKind::Text || column.kind == DbColumnKind::Decimal ||
                         column.kind == DbColumnKind::SmallInt || column.kind == DbColumnKind::Float;
  // Bool, date, timestamp and file columns stop here, so their default is not looked at. An empty
  // default and "~" are accepted for every kind.
  if (!takesList || column.defaultValue == "~" || column.defaultValue.empty()) return {};
  std::string error;
  if (column.kind != DbColumnKind::Text && !CheckedValue(column.kind, column.defaultValue, error))
    return "Default value: " + error;
  if (column.enumerated) {
    const std::vector<std::string> values = SplitValueList(column.valueList);
    // The default is compared as typed, not in the form CheckedValue returns. With 5 in the list,
    // a default of 05 passes the number check and is still refused here.
    if (std::find(values.begin(), values.end(), column.defaultValue) == values.end())
      return "The default value must be one of the listed values.";
  }
  return {};
}

// Gives the SQL that stands where a value goes, always with one question mark, so the value stays
// a bound parameter. A Decimal with scale 2 on PostgreSQL gives CAST(? AS DECIMAL(38, 2)), while
// SQLite and text columns take the bare mark.
std::string ValueMarker(DbColumnKind kind, DbKind dbKind, int scale) {
  if (dbKind == DbKind::Sqlite || kind == DbColumnKind::Text || kind == DbColumnKind::File) return "?";
  const bool stamp = kind == DbColumnKind::Timestamp, date = kind == DbColumnKind::Date;
  // Dates are read with an explicit pattern: a plain cast follows the session's date settings.
  switch (dbKind) {
    case DbKind::SqlServer:
      if (stamp || date) return std::string("CONVERT(") + (stamp ? "DATETIME" : "DATE") + ", ?, 20)";
      break;
    case DbKind::MySql:
      // Its CAST knows no INT or SMALLINT; text is converted to the column's number on its own.
      if (stamp) return "STR_TO_DATE(?, '%Y-%m-%d %H:%i:%s')";
      if (date) return "STR_TO_DATE(?, '%Y-%m-%d')";
      return "?";
    case DbKind::Oracle:
      if (stamp) return "TO_DATE(?, 'YYYY-MM-DD HH24:MI:SS')";
      if (date) return "TO_DATE(?, 'YYYY-MM-DD')";
      break;
    case DbKind::PostgreSql:
      // TO_TIMESTAMP gives a zoned time, which a daylight-saving gap shifts; an ISO text is cast the same
      // under every DateStyle.
      if (date) return "TO_DATE(?, 'YYYY-MM-DD')";
      break;
    default: break;
  }
  return "CAST(? AS " + SqlTypeName(kind, dbKind, scale) + ")";
}

// Returns the text in the form to be stored, or nullopt with `error` set; on success `error` is
// left alone. Blanks around the value are dropped except for Text and File, where they belong to
// the content. Empty input is not an error: numbers and Bool become zero, dates stay empty.
std::optional<std::string> CheckedValue(DbColumnKind kind, const std::string& text, std::string& error) {
  std::string t = text;
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  if (kind != DbColumnKind::Text && kind != DbColumnKind::File) {
    while (!t.empty() && blank(static_cast<unsigned char>(t.back()))) t.pop_back();
    std::size_t start = 0;
    while (start < t.size() && blank(static_cast<unsigned char>(t[start]))) ++start;
    t.erase(0, start);
  }
  const auto integer = [&](std::int64_t low, std::int64_t high) -> std::optional<std::string> {
    if (t.empty()) return std::string("0");
    // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE) {
      error = "\"" + text + "\" is not a whole number.";
      return std::nullopt;
    }
    if (v < low || v > high) {
      error = "\"" + text + "\" is out of range: enter a number from " + std::to_string(low) + " to " +
              std::to_string(high) + ".";
      return std::nullopt;
    }
    // Writing the parsed number back normalizes it: "+007" is stored as 7. For SmallInt, 40000
    // parses but fails the range test above.
    return std::to_string(v);
  };
  switch (kind) {
    case DbColumnKind::SmallInt: return integer(-32768, 32767);
    case DbColumnKind::Int32: return integer(-2147483648LL, 2147483647LL);
    case DbColumnKind::BigInt: return integer(INT64_MIN, INT64_MAX);
    case DbColumnKind::Decimal:
    case DbColumnKind::Float: {
      if (t.empty()) return std::string(kind == DbColumnKind::Float ? "0" : "0.0");
      char* end = nullptr;
      std::strtod(t.c_str(), &end);
      if (end == t.c_str() || *end != '\0') {
        error = "\"" + text + "\" is not a number.";
        return std::nullopt;
      }
      // strtod serves as a syntax check only. Returning the typed text keeps the digits of a long
      // decimal that a double would round away.
      return t;
    }
    case DbColumnKind::Bool: {
      const std::string l = AsciiLower(t);
      if (l.empty() || l == "0" || l == "false" || l == "no") return std::string("0");
      if (l == "1" || l == "true" || l == "yes") return std::string("1");
      error = "\"" + text + "\" is not yes or no (1 or 0).";
      return std::nullopt;
    }
    case DbColumnKind::Date:
    case DbColumnKind::Timestamp: {
      if (t.empty()) return t;
      std::optional<std::string> stored = DbStoredFromTyped(t, kind, 0);
      if (!stored) {
        error.assign("\"").append(text).append("\" is not a date");
        error.append(kind == DbColumnKind::Date ? " (YYYY-MM-DD)." : " and time (YYYY-MM-DD HH:MM:SS).");
      }
      return stored;
    }
    default: return t;
  }
}

namespace {

// The key byte of position i: fixed, so the same call scrambles and unscrambles.
std::uint8_t KeyByte(std::size_t i) {
  static constexpr std::array<std::uint8_t, 65> kTable = {
      0x3a, 0x91, 0x5c, 0xe7, 0x08, 0x6d, 0xb2, 0x4f, 0xd3, 0x17, 0xa8, 0x62, 0xfe, 0x25, 0x89, 0x40, 0xc6,
      0x1b, 0x7e, 0xe0, 0x53, 0x9a, 0x34, 0xbd, 0x0f, 0x76, 0xca, 0x28, 0x95, 0x4b, 0xf1, 0x6e, 0x12, 0xaf,
      0x57, 0xd8, 0x3c, 0x81, 0xeb, 0x06, 0x79, 0xc2, 0x2d, 0x98, 0x44, 0xb7, 0x1e, 0x63, 0xfa, 0x0c, 0x85,
      0x5e, 0xd1, 0x39, 0xa4, 0x70, 0xcd, 0x16, 0x8b, 0x47, 0xe9, 0x22, 0x9f, 0x5a, 0xb0};
  // The second index runs backwards from 64 to 1. It is 64 when m is 0, so the table needs 65
  // entries although m stays below 64. Changing the table or the formula makes password files
  // already written unreadable.
  const std::size_t m = i % 64;
  const std::uint8_t a = kTable[m], b = kTable[64 - m], low = static_cast<std::uint8_t>(i & 0xff);
  return static_cast<std::uint8_t>(((a ^ 0x5b) & 0xf3) | ((b ^ low) & 0x2c)) ^ static_cast<std::uint8_t>(b | 0x11);
}

void Scramble(std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= KeyByte(i);
}

}  // namespace

// Works on UTF-16 units, low byte first, plus a two-byte terminator that is scrambled too. "ab"
// makes 4 + 2 = 6 bytes and so 12 hex digits. An empty password gives an empty string without a
// terminator.
std::string ScramblePasswordToHex(const std::string& password) {
  if (password.empty()) return {};
  const std::u16string text = platform::Utf8ToUtf16(password);
  std::vector<std::uint8_t> bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  // 62 units make 126 bytes and pass; 63 make 128 and do not. A character outside the basic plane
  // takes two units. The result is then a message in place of hex, which StoreDbPassword
  // recognizes by its first word.
  if (bytes.size() >= 128) return "length = " + std::to_string(bytes.size()) + ", too long";
  Scramble(bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Reverses ScramblePasswordToHex and accepts its lower-case digits; any other character counts as
// 0. Nothing is reported as an error: an odd last digit is dropped, and the text ends at the first
// zero unit.
std::string UnscramblePasswordFromHex(const std::string& hex) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
  };
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  Scramble(bytes);
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return platform::Utf16ToUtf8(text);
}

bool StoreDbPassword(const std::filesystem::path& file, const std::string& password, std::string& error) {
  std::error_code ec;
  // No password means no file, and LoadDbPassword reads a missing file back as an empty password.
  if (password.empty()) {
    std::filesystem::remove(file, ec);
    return true;
  }
  const std::string stored = ScramblePasswordToHex(password);
  // Hex digits cannot contain an "l", so this prefix cannot be mistaken for a stored password. The
  // file from before is left as it was.
  if (stored.rfind("length", 0) == 0) {
    error = "The password is too long to be kept (at most 62 characters).";
    return false;
  }
  // The error code is not looked at because a folder that could not be made shows up as a failed
  // write below.
  std::filesystem::create_directories(file.parent_path(), ec);
  // Made with the user's permissions only, beside the old file and renamed over it: a full
  // disk or a kill leaves the older password whole.
  const int rc = platform::ReplaceFileAtomically(
      file.string(), {reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()}, 0600);
  if (rc != 0) {
    error = "The password file " + file.string() + " could not be written: " + std::strerror(rc);
    return false;
  }
  return true;
}

std::string LoadDbPassword(const std::filesystem::path& file) {
  // One line of hex digits; a file far larger is no password file.
  constexpr std::size_t kMaxPasswordFileBytes = 64 << 10;
  std::string hex;
  // Any failure to read, a missing file included, ends as an empty password, so the caller cannot
  // tell the two apart.
  if (platform::ReadRegularFile(file, kMaxPasswordFileBytes, hex) != 0) hex.clear();
  // find gives npos when there is no newline, and erase throws for a position past the end. The
  // minimum turns that into erasing nothing.
  hex.erase(std::min(hex.find('\n'), hex.size()));
  return UnscramblePasswordFromHex(hex);
}

}  // namespace lumavist::database
