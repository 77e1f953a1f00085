/*
 * Stores images, their records and user-defined columns in an SQL database reached through ODBC.
 * Opening a connection yields a Handles object owned by ImageDatabase. TBMAINZY holds the records,
 * TBIMGTX the image bytes under generated ids, and TBCFGPZ the column descriptions plus the
 * version marker. Operations on tables and records hand their work as an action to
 * RunReconnecting, which may replace the handles and run the action a second time, so an action
 * must read handles_ afresh and be repeatable. Changes of several statements that must hold
 * together share a Transaction and commit last.
 */
#include "database/image_database.h"

#include "database/db_odbc.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "database/db_blob.h"
#include "platform/regular_file.h"

namespace lumavist::database {
namespace {

using odbc::Ok;
using odbc::Sql;
using odbc::Statement;
using odbc::Transaction;
using odbc::Diagnostics;

// How long the driver waits for a file another program holds locked, in milliseconds (it
// may wait twice for one statement: once to prepare it, once to run it).
constexpr int kSqliteBusyTimeoutMs = 3000;

// The cast to unsigned char matters: std::tolower is undefined for a negative char, as bytes of
// UTF-8 text can be.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The connection string with the SQLite driver's busy time-out: by default the driver
// waits 100 s a statement for a file another program holds locked (a busy_timeout pragma
// does not shorten it), on the window thread.
std::string WithBusyTimeout(const std::string& connectionString) {
  const std::string lower = Lower(connectionString);
  if (lower.rfind("driver=", 0) != 0 || lower.find(";timeout=") != std::string::npos) return connectionString;
  // The driver name starts after the 7 characters of "driver=". In "DRIVER=SQLite3;Database=a.db"
  // the semicolon is at 14, so 14 - 7 = 7 characters give SQLite3, and ";Timeout=3000" is added at
  // the end. Without a semicolon the rest of the string is the name.
  const std::size_t semicolon = connectionString.find(';');
  const std::string driver = connectionString.substr(7, semicolon == std::string::npos ? semicolon : semicolon - 7);
  if (DbKindFromDriver(driver) != DbKind::Sqlite) return connectionString;
  return connectionString + ";Timeout=" + std::to_string(kSqliteBusyTimeoutMs);
}

// The configuration row of each column (display name, type code, default, visibility,
// width, order, value list) and whether it has an index. A database without the
// configuration table keeps the columns as the driver describes them.
void ReadColumnConfiguration(SQLHDBC dbc, DbKind kind, const std::string& database, std::vector<DbColumn>& columns) {
  // A query that fails ends the whole function, leaving widths and index flags untouched too,
  // while a column without a row just keeps its description and the loop goes on. Errors stay
  // local and do not reach the caller.
  for (DbColumn& c : columns) {
    Statement select(dbc);
    std::string error;
    if (!select.Run("SELECT CNAME, CTYPE, CDEF, CVISIBLE, CWIDTH, CVLIST, CBENUM, CORD FROM TBCFGPZ WHERE CID = ?",
                    {ConfigurationId(c.name, kind)}, error))
      return;
    if (!select.Fetch(error)) continue;
    c.label = select.Text(1);
    // The configuration says what the column was made as; the driver's description of
    // a type can be coarser (booleans as text, dates as timestamps).
    if (const auto code = DbColumnKindOfCode(std::atoi(select.Text(2).c_str()))) {
      if (*code != DbColumnKind::Decimal) c.scale = 0;
      c.kind = *code;
    }
    c.defaultValue = select.Text(3);
    c.visible = std::atoi(select.Text(4).c_str()) != 0;
    c.width = std::atoi(select.Text(5).c_str());
    c.valueList = select.Text(6);
    c.enumerated = std::atoi(select.Text(7).c_str()) != 0;
    c.order = std::atoi(select.Text(8).c_str());
  }
  // The SQLite driver describes decimals without their scale: the declared type has it.
  if (kind == DbKind::Sqlite) {
    // A type declared as DECIMAL(10,3) gives 3: the digits after the comma are read up to the
    // bracket and held to 0..20. Without a comma the scale stays as it was.
    for (DbColumn& c : columns) {
      if (c.kind != DbColumnKind::Decimal) continue;
      Statement type(dbc);
      std::string error;
      if (!type.Run("SELECT type FROM pragma_table_info('TBMAINZY') WHERE name = ?", {c.name}, error) ||
          !type.Fetch(error))
        continue;
      const std::string declared = type.Text(1);
      const std::size_t comma = declared.find(',');
      if (comma != std::string::npos) c.scale = std::clamp(std::atoi(declared.c_str() + comma + 1), 0, 20);
    }
  }
  const std::string query = IndexCountQuery(kind);
  for (DbColumn& c : columns) {
    // A missing width becomes an even share of 1000000 that also counts the three built-in
    // columns: with two user columns, 1000000 / 5 = 200000.
    if (c.width <= 0) c.width = static_cast<std::int32_t>(1000000 / (columns.size() + 3));
    if (query.empty() || c.kind == DbColumnKind::File) continue;
    Statement count(dbc);
    std::string error;
    if (count.Run(query, IndexCountParams(kind, database, c.name), error) && count.Fetch(error))
      c.indexed = std::atoi(count.Text(1).c_str()) > 0;
  }
}

// The whole file, or nothing when it cannot be read or is empty.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (const int failure = platform::ReadRegularFile(path, kMaxDbFileBytes, bytes); failure != 0) {
    error = path + ": " + platform::RegularFileErrorText(failure);
    return std::nullopt;
  }
  if (bytes.empty()) {
    error = path + ": the file is empty";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

namespace odbc {

OdbcModule::OdbcModule(std::string name)
    : CallTableModule(std::move(name), "lod_calls", kLodVersion, "The image database") {}

const OdbcModule& TheOdbcModule() {
  static const OdbcModule module;
  return module;
}

}  // namespace odbc

// The order of release is fixed by ODBC: disconnect, free the connection, then its environment.
// The null starting values and the connected flag let the destructor clean up after an opening
// that stopped half-way, which OpenHandles relies on when it returns early.
struct ImageDatabase::Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  ~Handles() {
    if (connected) Sql().SQLDisconnect(dbc);
    if (dbc != SQL_NULL_HDBC) Sql().SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env != SQL_NULL_HENV) Sql().SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

DbKind KindOfDbms(const std::string& dbmsName) {
  const std::string n = Lower(dbmsName);
  if (n.find("sqlite") != std::string::npos) return DbKind::Sqlite;
  if (n.find("postgres") != std::string::npos) return DbKind::PostgreSql;
  if (n.find("microsoft sql server") != std::string::npos) return DbKind::SqlServer;
  if (n.find("mysql") != std::string::npos || n.find("mariadb") != std::string::npos) return DbKind::MySql;
  if (n.find("oracle") != std::string::npos) return DbKind::Oracle;
  if (n.find("db2") != std::string::npos) return DbKind::Db2;
  return DbKind::Unknown;
}

// The statement is returned unfinished: InsertImageRecord splices more column names in before ")
// VALUES (" and appends the markers with the closing bracket, so that text must stay spelled
// exactly so in each case. SQL Server gets no CID at all, PostgreSQL and Oracle take it from a
// sequence, and the others pass NULL and leave the number to the table.
std::string RecordInsertHead(DbKind kind) {
  switch (kind) {
    case DbKind::SqlServer: return "INSERT INTO TBMAINZY (CTIME, CIMAGE) VALUES (GETDATE()";
    case DbKind::PostgreSql: return "INSERT INTO TBMAINZY (CID, CTIME, CIMAGE) VALUES (NEXTVAL('SMAINXL'), NOW()";
    case DbKind::Oracle: return "INSERT INTO TBMAINZY (CID, CTIME, CIMAGE) VALUES (SMAINXL.NEXTVAL, SYSDATE";
    case DbKind::Sqlite: return "INSERT INTO TBMAINZY (CID, CTIME, CIMAGE) VALUES (NULL, datetime('now', 'localtime')";
    default: return "INSERT INTO TBMAINZY (CID, CTIME, CIMAGE) VALUES (NULL, NOW()";
  }
}

// A semicolon would end the Database entry and braces are quoting marks in a connection string, so
// a file name with one of them is refused. The source name is compared without regard to case;
// "a.db" gives "DRIVER=SQLite3;Database=a.db".
std::optional<std::string> SqliteConnectionString(const wxString& source, const wxString& databaseFile) {
  if (!source.IsSameAs("SQLite3", false) || databaseFile.empty()) return std::nullopt;
  for (const wxUniChar c : databaseFile)
    if (c == ';' || c == '{' || c == '}' || c == '\0') return std::nullopt;
  return "DRIVER=SQLite3;Database=" + databaseFile.utf8_string();
}

std::vector<std::string> ListOdbcDrivers() {
  std::vector<std::string> out;
  // Without the module no driver is listed; connecting says why.
  if (!odbc::TheOdbcModule().Calls()) return out;
  SQLHENV env = SQL_NULL_HENV;
  if (!Ok(Sql().SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return out;
  // The ODBC version has to be set before the environment is used for more; SQLDrivers fails
  // without it.
  Sql().SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLCHAR name[260];
  SQLSMALLINT length = 0, attributesLength = 0;
  for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
       Sql().SQLDrivers(env, direction, name, sizeof name, &length, nullptr, 0, &attributesLength) == SQL_SUCCESS;
       direction = SQL_FETCH_NEXT) {
    const std::string driver(reinterpret_cast<const char*>(name));
    if (IsOfferedDriver(driver)) out.push_back(driver);
  }
  Sql().SQLFreeHandle(SQL_HANDLE_ENV, env);
  return out;
}

ImageDatabase::ImageDatabase(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
// Defaulted here and not in the header because the unique_ptr needs the full Handles type to
// delete it.
ImageDatabase::~ImageDatabase() = default;

// Opens environment and connection without touching an ImageDatabase, so RunReconnecting can use
// it for a replacement. On failure it returns null with error set, and what was already allocated
// is freed with h.
std::unique_ptr<ImageDatabase::Handles> ImageDatabase::OpenHandles(const std::string& connectionString,
                                                                   std::string& error, const odbc::OdbcModule& module) {
  if (!module.Calls()) {
    error = module.Error();
    return nullptr;
  }
  auto h = std::make_unique<Handles>();
  if (!Ok(Sql().SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h->env))) {
    error = "no ODBC environment";
    return nullptr;
  }
  Sql().SQLSetEnvAttr(h->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!Ok(Sql().SQLAllocHandle(SQL_HANDLE_DBC, h->env, &h->dbc))) {
    error = Diagnostics(SQL_HANDLE_ENV, h->env);
    return nullptr;
  }
  Sql().SQLSetConnectAttr(h->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(8), 0);
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  const std::string withTimeout = WithBusyTimeout(connectionString);
  // SQL_DRIVER_NOPROMPT makes an incomplete string fail instead of opening a dialog. The
  // const_cast is there because the ODBC signature takes a non-const pointer.
  if (!Ok(Sql().SQLDriverConnect(h->dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(withTimeout.c_str())),
                           SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT))) {
    error = Diagnostics(SQL_HANDLE_DBC, h->dbc);
    return nullptr;
  }
  h->connected = true;
  return h;
}

std::unique_ptr<ImageDatabase> ImageDatabase::Connect(const std::string& connectionString, std::string& error,
                                                      const odbc::OdbcModule& module) {
  std::unique_ptr<Handles> h = OpenHandles(connectionString, error, module);
  if (!h) return nullptr;
  // The buffers start as zeros, so if SQLGetInfo fails they read as empty text and the kind
  // becomes Unknown.
  SQLCHAR dbms[256] = {};
  SQLSMALLINT dbmsLength = 0;
  Sql().SQLGetInfo(h->dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength);
  SQLCHAR name[256] = {};
  SQLSMALLINT nameLength = 0;
  Sql().SQLGetInfo(h->dbc, SQL_DATABASE_NAME, name, sizeof name, &nameLength);
  std::unique_ptr<ImageDatabase> db(new ImageDatabase(std::move(h)));
  db->kind_ = KindOfDbms(reinterpret_cast<const char*>(dbms));
  db->database_ = reinterpret_cast<const char*>(name);
  // The string is kept as given, without the added time-out, because OpenHandles adds that again
  // when it reconnects.
  db->connection_ = connectionString;
  return db;
}

// The maker captures copies and not this, so it still works when this object is gone. Kind and
// name are set again because Open may have replaced what the driver reported.
ImageDatabase::ConnectionMaker ImageDatabase::SecondConnection() const {
  return [connection = connection_, kind = kind_, database = database_](std::string& error) {
    std::unique_ptr<ImageDatabase> db = Connect(connection, error);
    if (db) {
      db->kind_ = kind;
      db->database_ = database;
    }
    return db;
  };
}

std::unique_ptr<ImageDatabase> ImageDatabase::Open(const DbConnectionSettings& settings, bool withDatabase,
                                                   std::string& error) {
  const std::optional<std::string> connection = BuildConnectionString(settings, withDatabase);
  if (!connection) {
    error = "The connection settings hold characters that cannot be used (\";\", \"{\" or \"}\").";
    return nullptr;
  }
  std::unique_ptr<ImageDatabase> db = Connect(*connection, error);
  // The kind named by the driver holds even when the server describes itself otherwise.
  if (db && DbKindFromDriver(settings.driver) != DbKind::Unknown) db->kind_ = DbKindFromDriver(settings.driver);
  if (db && withDatabase && !settings.database.empty()) db->database_ = settings.database;
  return db;
}

bool ImageDatabase::CreateTables(std::string& error) {
  return RunReconnecting(error, [&] {
    if (kind_ != DbKind::Sqlite) {
      error = "only an SQLite database is created here";
      return false;
    }
    // A file without TBMAINZY gets the full schema. If the table exists, just the blob table is
    // added when it is missing.
    Statement probe(handles_->dbc);
    if (!probe.ExecuteDirect("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'TBMAINZY'", error) ||
        !probe.Fetch(error))
      return false;
    const bool exists = std::atoi(probe.Text(1).c_str()) > 0;
    probe.Close();
    if (!exists) return CreateSchema({}, error);
    Statement blobs(handles_->dbc);
    return blobs.ExecuteDirect(
        "CREATE TABLE IF NOT EXISTS TBIMGTX (CID NVARCHAR(256) PRIMARY KEY, CFNAME NVARCHAR(256), CVAL BLOB)", error);
  });
}

bool ImageDatabase::CreateSchema(const std::vector<DbColumn>& userColumns, std::string& error) {
  return RunReconnecting(error, [&] {
    const std::optional<std::vector<std::string>> statements = SchemaStatements(userColumns, kind_);
    if (!statements) {
      error = "A new database of this kind cannot be made here, or a column id is not a plain name.";
      return false;
    }
    // MySQL and Oracle commit each table as it is made: a schema that fails half-way drops what it made, so
    // the next try does not meet a half schema it cannot use or make again.
    std::vector<std::string> made;
    // The result is false in either case, so that callers can write return dropMade(). It drops in
    // reverse order of creation and discards its own errors, so error keeps the reason of the
    // first failure. For other kinds it does nothing and leaves the undoing to the transaction.
    const auto dropMade = [&] {
      if (kind_ != DbKind::MySql && kind_ != DbKind::Oracle) return false;
      for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::string ignored;
        Statement(handles_->dbc).ExecuteDirect("DROP " + *it, ignored);
      }
      return false;
    };
    Transaction transaction(handles_->dbc);
    for (const std::string& sql : *statements) {
      Statement run(handles_->dbc);
      if (!run.ExecuteDirect(sql, error)) return dropMade();
      for (const char* object : {"TABLE ", "SEQUENCE "})
        if (sql.rfind(std::string("CREATE ") + object, 0) == 0) {
          // Notes the object in the form DROP needs. For "CREATE TABLE TBIMGTX (CID ..." the name
          // starts at 7 + 6 = 13 and ends before the next blank or bracket, giving "TABLE
          // TBIMGTX". The name must therefore follow the keyword directly.
          const std::size_t start = 7 + std::strlen(object);
          made.push_back(object + sql.substr(start, sql.find_first_of(" (", start) - start));
        }
    }
    // The row '@VER' makes the database recognisable: CheckSchema looks for it later and tests
    // both values.
    Statement marker(handles_->dbc);
    if (!marker.Prepare("INSERT INTO TBCFGPZ (CID, CORD, CDEF, CVLIST) VALUES ('@VER', ?, '', ?)", error) ||
        !marker.BindInt64(1, kDbSchemaVersion, error) || !marker.BindText(2, kDbSchemaMarker, error) ||
        !marker.Execute(error))
      return dropMade();
    // Built-in columns take positions 0 to 2, so the first user column gets 3. Positions come from
    // the place in this list; the order field of the given columns is not used.
    std::vector<DbColumn> all = BuiltInColumns();
    all.insert(all.end(), userColumns.begin(), userColumns.end());
    for (std::size_t i = 0; i < all.size(); ++i)
      if (!InsertColumnConfiguration(all[i], static_cast<int>(i), error)) return dropMade();
    return transaction.Commit(error) || dropMade();
  });
}

// CreateSchema and AddColumn call this within their own transaction and commit it. The chain of &&
// stops at the first step that fails, so error tells of that step. Booleans are stored as 1 and 0,
// which ReadColumnConfiguration turns back.
bool ImageDatabase::InsertColumnConfiguration(const DbColumn& c, int order, std::string& error) {
  return RunReconnecting(error, [&] {
    Statement row(handles_->dbc);
    return row.Prepare("INSERT INTO TBCFGPZ (CID, CNAME, CTYPE, CDEF, CORD, CVISIBLE, CWIDTH, CVLIST, CBENUM) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       error) &&
           row.BindText(1, ConfigurationId(c.name, kind_), error) && row.BindText(2, c.label, error) &&
           row.BindInt64(3, DbTypeCode(c.kind), error) && row.BindText(4, c.defaultValue, error) &&
           row.BindInt64(5, order, error) && row.BindInt64(6, c.visible ? 1 : 0, error) &&
           row.BindInt64(7, c.width, error) && row.BindText(8, c.valueList, error) &&
           row.BindInt64(9, c.enumerated ? 1 : 0, error) && row.Execute(error);
  });
}

bool ImageDatabase::AddColumn(const DbColumn& column, int order, std::string& error) {
  return RunReconnecting(error, [&] {
    // Column names cannot be SQL parameters and become part of the statement text, so a name must
    // pass this check before it is used.
    if (!IsValidDbIdentifier(column.name)) {
      error = "The column id " + column.name + " is not a plain name.";
      return false;
    }
    Transaction transaction(handles_->dbc);
    if (!InsertColumnConfiguration(column, order, error)) return false;
    Statement alter(handles_->dbc);
    if (!alter.ExecuteDirect(AddColumnStatement(column, kind_), error)) return false;
    // The index comes after ALTER TABLE because the column has to exist first; file columns get
    // none even when the flag is set.
    if (column.indexed && column.kind != DbColumnKind::File) {
      Statement index(handles_->dbc);
      if (!index.ExecuteDirect(CreateIndexStatement(column.name, kind_), error)) return false;
    }
    return transaction.Commit(error);
  });
}

bool ImageDatabase::ModifyColumn(const DbColumn& before, const DbColumn& after, std::string& error) {
  return RunReconnecting(error, [&] {
    // The name is the key of the configuration row and of the table column, so a rename is
    // refused. Type, width and position are not written here either; SaveColumnWidth and
    // SaveColumnOrder handle the last two.
    if (!IsValidDbIdentifier(before.name) || before.name != after.name) {
      error = "A column keeps its id.";
      return false;
    }
    Transaction transaction(handles_->dbc);
    Statement update(handles_->dbc);
    if (!update.Prepare("UPDATE TBCFGPZ SET CVLIST = ?, CBENUM = ?, CNAME = ?, CDEF = ?, CVISIBLE = ? WHERE CID = ?",
                        error) ||
        !update.BindText(1, after.valueList, error) || !update.BindInt64(2, after.enumerated ? 1 : 0, error) ||
        !update.BindText(3, after.label, error) || !update.BindText(4, after.defaultValue, error) ||
        !update.BindInt64(5, after.visible ? 1 : 0, error) ||
        !update.BindText(6, ConfigurationId(after.name, kind_), error) || !update.Execute(error))
      return false;
    if (after.indexed != before.indexed && after.kind != DbColumnKind::File) {
      Statement index(handles_->dbc);
      if (!index.ExecuteDirect(after.indexed ? CreateIndexStatement(after.name, kind_)
                                             : DropIndexStatement(after.name, kind_),
                               error))
        return false;
    }
    return transaction.Commit(error);
  });
}

bool ImageDatabase::DropColumn(const DbColumn& column, std::string& error) {
  return RunReconnecting(error, [&] {
    if (!IsValidDbIdentifier(column.name)) {
      error = "The column id " + column.name + " is not a plain name.";
      return false;
    }
    Transaction transaction(handles_->dbc);
    // The index goes first, since databases such as SQLite and SQL Server refuse to drop a column
    // that an index still uses. The caller must pass the current value of indexed, as it is not
    // looked up here.
    if (column.indexed) {
      Statement index(handles_->dbc);
      if (!index.ExecuteDirect(DropIndexStatement(column.name, kind_), error)) return false;
    }
    Statement remove(handles_->dbc);
    if (!remove.Run("DELETE FROM TBCFGPZ WHERE CID = ?", {ConfigurationId(column.name, kind_)}, error)) return false;
    Statement alter(handles_->dbc);
    if (!alter.ExecuteDirect("ALTER TABLE TBMAINZY DROP COLUMN " + QuoteColumnName(column.name, kind_), error))
      return false;
    return transaction.Commit(error);
  });
}

bool ImageDatabase::SaveColumnOrder(const std::vector<DbColumn>& columns, std::string& error) {
  return RunReconnecting(error, [&] {
    // One transaction covers the whole list, so a failure half-way does not leave a mix of old and
    // new positions. The number stored is c.order, not the place in the list.
    Transaction transaction(handles_->dbc);
    for (const DbColumn& c : columns) {
      Statement update(handles_->dbc);
      if (!update.Prepare("UPDATE TBCFGPZ SET CORD = ? WHERE CID = ?", error) || !update.BindInt64(1, c.order, error) ||
          !update.BindText(2, ConfigurationId(c.name, kind_), error) || !update.Execute(error))
        return false;
    }
    return transaction.Commit(error);
  });
}

bool ImageDatabase::SaveColumnWidth(const std::string& id, std::int32_t width, std::string& error) {
  return RunReconnecting(error, [&] {
    Statement update(handles_->dbc);
    return update.Prepare("UPDATE TBCFGPZ SET CWIDTH = ? WHERE CID = ?", error) && update.BindInt64(1, width, error) &&
           update.BindText(2, ConfigurationId(id, kind_), error) && update.Execute(error);
  });
}

bool ImageDatabase::DropSchema(std::string& error) {
  return RunReconnecting(error, [&] {
    std::vector<std::string> statements = {"DROP TABLE TBIMGTX", "DROP TABLE TBMAINZY", "DROP TABLE TBCFGPZ"};
    if (kind_ == DbKind::PostgreSql || kind_ == DbKind::Oracle) statements.push_back("DROP SEQUENCE SMAINXL");
    // The loop goes on after a failure, so one missing table does not keep the others from being
    // dropped. Messages are gathered in error, one below the other, and an empty error at the end
    // means success; that is why it is cleared first.
    error.clear();
    for (const std::string& sql : statements) {
      Statement run(handles_->dbc);
      std::string one;
      if (!run.ExecuteDirect(sql, one)) error += (error.empty() ? "" : "\n") + one;
    }
    return error.empty();
  });
}

bool ImageDatabase::CheckSchema(std::string& error) {
  return RunReconnecting(error, [&] {
    Statement select(handles_->dbc);
    const char* notOurs = "This database was not made by this program (its version marker is missing or different).";
    if (!select.ExecuteDirect("SELECT CORD, CVLIST FROM TBCFGPZ WHERE CID = '@VER'", error)) {
      // A file locked by another program, or a lost server, says nothing of whose it is.
      if (odbc::FileLocked(error) || ConnectionLost(error)) return false;
      error = std::string(notOurs).append("\n\n").append(error);
      return false;
    }
    std::string fetchError;
    // Reads back the marker written by CreateSchema. The version in CORD has to be below zero and
    // the text in CVLIST has to match; a missing row gets the same answer as a wrong one.
    if (select.Fetch(fetchError) && std::atoi(select.Text(1).c_str()) < 0 && select.Text(2) == kDbSchemaMarker)
      return true;
    error = notOurs;
    return false;
  });
}

bool ImageDatabase::CreateDatabase(const std::string& name, std::string& error) {
  return RunReconnecting(error, [&] {
    if (!IsValidDatabaseName(name)) {
      error = "A database name has letters and digits only and does not start with a digit.";
      return false;
    }
    if (kind_ == DbKind::Sqlite) return true;  // the driver makes the file
    if (kind_ == DbKind::Oracle) {
      error = "An Oracle database is made by its administrator.";
      return false;
    }
    Statement create(handles_->dbc);
    if (create.ExecuteDirect("CREATE DATABASE " + QuoteColumnName(name, kind_), error)) return true;
    // An existing database is used as it is.
    const bool exists = error.find("42P04") != std::string::npos ||
                        (kind_ != DbKind::PostgreSql && error.find("already exists") != std::string::npos);
    // The text has to be emptied because the call now counts as successful. 42P04 is PostgreSQL's
    // code for a database that exists already and does not depend on the language of the server's
    // messages; for other kinds the English wording is searched.
    if (exists) error.clear();
    return exists;
  });
}

// Asks the driver what it last knew of the connection. This need not contact the server, so true
// is no proof; ConnectionLost therefore looks at the error text as well.
bool ImageDatabase::Alive() const {
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (!Ok(Sql().SQLGetConnectAttr(handles_->dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) return false;
  return dead == SQL_CD_FALSE;
}

bool ImageDatabase::ConnectionLost(const std::string& error) const {
  if (!Alive()) return true;
  // States beginning with 08 are the connection errors of SQLSTATE, and 57P01 is PostgreSQL ending
  // a session at an administrator's command. The other entries are matched as plain words of the
  // message.
  for (const char* state : {"08S01", "08003", "08006", "08001", "57P01", "no statement handle",
                            "server closed the connection", "connection dead", "no connection to the server"})
    if (error.find(state) != std::string::npos) return true;
  return false;
}

// Runs action, and after a lost connection opens a new one and runs it once more. Because handles_
// is swapped in between, an action must not use a statement or connection obtained outside it. It
// must also start from scratch, setting the results it fills anew the second time.
bool ImageDatabase::RunReconnecting(std::string& error, const std::function<bool()>& action) {
  // SQLite has no server to lose; an action inside another runs once, within the outer one.
  if (reconnecting_ || kind_ == DbKind::Sqlite) return action();
  // The destructor resets the flag, so it is also cleared on early returns and exceptions. While
  // it is set, nested calls such as UserColumns within Records run directly, and a lost connection
  // restarts the outermost action as a whole, with its transaction.
  struct Inside {
    bool& flag;
    explicit Inside(bool& f) : flag(f) { flag = true; }
    ~Inside() { flag = false; }
  } inside(reconnecting_);
  if (action()) return true;
  if (!ConnectionLost(error)) return false;
  const std::string lost = error;
  std::string why;
  std::unique_ptr<Handles> fresh = OpenHandles(connection_, why, odbc::TheOdbcModule());
  const bool reconnected = fresh != nullptr;
  // The new handles are complete before the old ones are freed. If opening failed, the old ones
  // stay, so handles_ does not become null.
  if (reconnected) handles_ = std::move(fresh);
  // This test comes before the repeat: the commit may have reached the server, and running an
  // insert again could store the record twice. If reconnecting worked, the next action already has
  // the new connection.
  if (lost.find(odbc::kCommitUnconfirmed) != std::string::npos) {
    error = "The connection to the database server was lost while the change was being stored, and the server "
            "did not confirm it: it may or may not have been kept. Look at the records before you try again.\n\n" +
            lost;
    return false;
  }
  if (!reconnected) {
    error = "The connection to the database server was lost (the server may have restarted, or the network "
            "failed), and connecting again did not succeed, so the action stopped there. Try again when the "
            "server can be reached.\n\n" +
            why + "\n" + lost;
    return false;
  }
  error.clear();
  if (action()) return true;
  if (ConnectionLost(error))
    error = "The connection to the database server was lost, and lost again as soon as it was made again, so the "
            "action stopped there. Try again when the server runs steadily.\n\n" +
            error;
  return false;
}

// The pointer belongs to handles_ and becomes invalid when RunReconnecting replaces them, so a
// caller should ask again instead of storing it.
void* ImageDatabase::NativeConnection() const { return handles_->dbc; }

DbColumnKind ColumnKindOfSqlType(int sqlType) {
  switch (sqlType) {
    case SQL_SMALLINT:
    case SQL_TINYINT: return DbColumnKind::SmallInt;
    case SQL_INTEGER: return DbColumnKind::Int32;
    case SQL_BIGINT: return DbColumnKind::BigInt;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return DbColumnKind::Decimal;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return DbColumnKind::Float;
    case SQL_BIT: return DbColumnKind::Bool;
    case SQL_TYPE_DATE:
    case SQL_DATE: return DbColumnKind::Date;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return DbColumnKind::Timestamp;
    default: return DbColumnKind::Text;
  }
}

std::optional<std::vector<DbColumn>> ImageDatabase::UserColumns(std::string& error) {
  std::optional<std::vector<DbColumn>> result;
  RunReconnecting(error, [&] {
    result = [&]() -> std::optional<std::vector<DbColumn>> {
      Statement select(handles_->dbc);
      if (!select.ExecuteDirect("SELECT * FROM TBMAINZY WHERE 1 = 0", error)) return std::nullopt;
      SQLSMALLINT count = 0;
      if (!Ok(Sql().SQLNumResultCols(select.get(), &count))) {
        select.Fail(error);
        return std::nullopt;
      }
      std::vector<DbColumn> columns;
      for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!Ok(Sql().SQLDescribeCol(select.get(), i, name, sizeof name, &nameLength, &type, &size, &digits,
                                     &nullable))) {
          select.Fail(error);
          return std::nullopt;
        }
        const std::string n(reinterpret_cast<const char*>(name));
        const std::string upper = Lower(n);
        // Databases differ in the case they report names in, so the comparison is made in lower
        // case, in spite of the variable's name.
        if (upper == "cid" || upper == "ctime" || upper == "cimage") continue;
        if (!IsValidDbIdentifier(n)) {
          error = "the record table has a column whose name cannot be used: " + n;
          return std::nullopt;
        }
        DbColumn column;
        column.name = n;
        column.kind = ColumnKindOfSqlType(type);
        if (column.kind == DbColumnKind::Decimal) column.scale = digits;
        // ODBC counts columns from 1 and order counts from 0. After CID, CTIME and CIMAGE the
        // first user column is i = 4 and gets 3, a value that its configuration row may replace.
        column.order = static_cast<std::int32_t>(i - 1);
        columns.push_back(std::move(column));
      }
      // Closed before the configuration is read, as some drivers allow just one active statement
      // on a connection.
      select.Close();
      ReadColumnConfiguration(handles_->dbc, kind_, database_, columns);
      return columns;
    }();
    // RunReconnecting needs a plain yes or no, so the list itself goes out through result. It
    // stays in table order, not sorted by the order field, and InsertImageRecord and Records match
    // their values to columns in that sequence.
    return result.has_value();
  });
  return result;
}

// "a$$b;c" is cut at the semicolon first and then gives "a;b" and "c". The search goes on after
// the replaced place, so "$$$$" becomes two semicolons. "a;" gives "a" and an empty value, while
// an empty list has no values.
std::vector<std::string> SplitValueList(const std::string& list) {
  std::vector<std::string> values;
  if (list.empty()) return values;
  std::size_t from = 0;
  for (;;) {
    const std::size_t semicolon = list.find(';', from);
    std::string value = list.substr(from, semicolon == std::string::npos ? std::string::npos : semicolon - from);
    for (std::size_t at = value.find("$$"); at != std::string::npos; at = value.find("$$", at + 1))
      value.replace(at, 2, ";");
    values.push_back(std::move(value));
    if (semicolon == std::string::npos) return values;
    from = semicolon + 1;
  }
}

// CIMAGE is text because it holds the blob ids of a record joined by semicolons. The sequence here
// decides the positions that CreateSchema stores.
std::vector<DbColumn> BuiltInColumns() {
  std::vector<DbColumn> all(3);
  const char* ids[] = {"CID", "CTIME", "CIMAGE"};
  const char* names[] = {"ID", "Time", "Image"};
  const DbColumnKind kinds[] = {DbColumnKind::Int32, DbColumnKind::Timestamp, DbColumnKind::Text};
  for (std::size_t i = 0; i < 3; ++i) {
    all[i].name = ids[i];
    all[i].label = names[i];
    all[i].kind = kinds[i];
    all[i].defaultValue = "~";
    all[i].indexed = i < 2;
    all[i].order = static_cast<std::int32_t>(i);
  }
  return all;
}

// The reverse of SplitValueList: a semicolon within a value is written as $$, so that the bare
// ones separate values. The values "a;b" and "c" give "a$$b;c".
std::string JoinValueList(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ';';
    for (const char c : values[i]) {
      if (c == ';')
        out += "$$";
      else
        out += c;
    }
  }
  return out;
}

bool TakesValueList(DbColumnKind kind) {
  switch (kind) {
    case DbColumnKind::BigInt:
    case DbColumnKind::Int32:
    case DbColumnKind::Text:
    case DbColumnKind::Decimal:
    case DbColumnKind::SmallInt:
    case DbColumnKind::Float: return true;
    default: return false;
  }
}

bool ImageDatabase::InsertImageRecord(std::vector<DbBlob>& blobs, std::string& error) {
  return RunReconnecting(error, [&] {
    // The inner call meets the flag set by the outer RunReconnecting and runs directly. Without
    // values the user columns are left out of the INSERT and the database fills them by itself.
    return InsertImageRecord(blobs, {}, error);
  });
}

// Stores files, then images, then the record that names them, in one transaction. Values must come
// in the order and number of UserColumns, or be empty. The new ids are written to blobs after the
// commit, so a failure before it leaves the caller's blobs unchanged and the action can be
// repeated.
bool ImageDatabase::InsertImageRecord(std::vector<DbBlob>& blobs, const std::vector<std::string>& values,
                                      std::string& error, const DbInsertProgress& progress) {
  return RunReconnecting(error, [&] {
    std::vector<DbColumn> columns;
    if (!values.empty()) {
      const std::optional<std::vector<DbColumn>> user = UserColumns(error);
      if (!user) return false;
      if (user->size() != values.size()) {
        error = "the record table's columns changed";
        return false;
      }
      columns = *user;
    }
    // The record counts as one step more: with 3 blobs there are 4 steps, reported as 0 to 3 along
    // the way and as 4 after the commit.
    const std::size_t steps = blobs.size() + 1;
    // A cancel returns false with an empty error, which tells it from a failure. The transaction
    // is then left without a commit.
    const auto cancelled = [&](std::size_t done) {
      if (!progress || progress(done, steps)) return false;
      error.clear();
      return true;
    };
    Transaction transaction(handles_->dbc);
    // File columns first: each file becomes a blob without a name, the column its reference.
    std::vector<std::string> stored = values;
    // Each value is checked for its column first, so a wrong entry stops before anything is written.
    for (std::size_t i = 0; i < columns.size() && i < stored.size(); ++i) {
      if (columns[i].kind == DbColumnKind::File) continue;
      const std::optional<std::string> checked = CheckedValue(columns[i].kind, stored[i], error);
      if (!checked) {
        error = (columns[i].label.empty() ? columns[i].name : columns[i].label) + ": " + error;
        return false;
      }
      stored[i] = *checked;
    }
    for (std::size_t i = 0; i < columns.size() && i < stored.size(); ++i) {
      if (columns[i].kind != DbColumnKind::File || stored[i].empty()) continue;
      const std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(stored[i], error);
      if (!bytes) return false;
      const std::string id = NewBlobId().utf8_string(), noName;
      Statement insert(handles_->dbc);
      if (!insert.Prepare("INSERT INTO TBIMGTX (CID, CFNAME, CVAL) VALUES (?, ?, ?)", error) ||
          !insert.BindText(1, id, error) || !insert.BindText(2, noName, error) ||
          !insert.BindBytes(3, *bytes, error) || !insert.Execute(error))
        return false;
      // The path is replaced by a reference: for id X and /docs/plan.pdf the column gets
      // "X*plan.pdf". The folder is not kept.
      stored[i] = id + "*" + std::filesystem::path(stored[i]).filename().string();
    }
    std::vector<wxString> ids;
    std::string images;
    for (DbBlob& blob : blobs) {
      if (cancelled(ids.size())) return false;
      const wxString id = NewBlobId();
      Statement insert(handles_->dbc);
      const std::string idText = id.utf8_string(), name = blob.fileName.utf8_string();
      if (!insert.Prepare("INSERT INTO TBIMGTX (CID, CFNAME, CVAL) VALUES (?, ?, ?)", error) ||
          !insert.BindText(1, idText, error) || !insert.BindText(2, name, error) ||
          !insert.BindBytes(3, blob.data, error) || !insert.Execute(error))
        return false;
      ids.push_back(id);
      if (!images.empty()) images += ";";
      images += idText;
    }
    if (cancelled(ids.size())) return false;
    // The user columns join the column list; every value is a parameter.
    std::string sql = RecordInsertHead(kind_);
    std::string names, marks = ", ?";
    for (const DbColumn& c : columns) {
      names += ", " + QuoteColumnName(c.name, kind_);
      marks += ", " + ValueMarker(c.kind, kind_, c.scale);
    }
    // For PostgreSQL and one column NOTE with a plain marker this leads to (CID, CTIME, CIMAGE,
    // NOTE) VALUES (NEXTVAL('SMAINXL'), NOW(), ?, ?), apart from the quoting. The first marker
    // stands for CIMAGE. Names and markers come from the same loop, which keeps them in step.
    const std::size_t valuesAt = sql.find(") VALUES (");
    if (valuesAt != std::string::npos) sql.insert(valuesAt, names);
    sql += marks + ")";
    Statement record(handles_->dbc);
    if (!record.Prepare(sql, error) || !record.BindText(1, images, error)) return false;
    // Parameter 1 is the image list, so value i goes to i + 2. Empty dates and timestamps are
    // bound as NULL because an empty string is no date; other kinds keep the empty text.
    for (std::size_t i = 0; i < stored.size(); ++i)
      if (stored[i].empty() && (columns[i].kind == DbColumnKind::Date || columns[i].kind == DbColumnKind::Timestamp)) {
        if (!record.BindNull(static_cast<SQLUSMALLINT>(i + 2), SQL_WVARCHAR, error)) return false;
      } else if (!record.BindText(static_cast<SQLUSMALLINT>(i + 2), stored[i], error)) {
        return false;
      }
    if (!record.Execute(error)) return false;
    if (!transaction.Commit(error)) return false;
    for (std::size_t i = 0; i < blobs.size(); ++i) blobs[i].identifier = ids[i];
    // The answer is not looked at, since the record is stored by now and can no longer be
    // cancelled.
    if (progress) progress(steps, steps);
    return true;
  });
}

bool ImageDatabase::UpdateImageBlob(const DbBlob& blob, std::string& error) {
  return RunReconnecting(error, [&] {
    if (blob.identifier.empty()) {
      error = "the image has no database key";
      return false;
    }
    Statement update(handles_->dbc);
    const std::string id = blob.identifier.utf8_string();
    if (!update.Prepare("UPDATE TBIMGTX SET CVAL = ? WHERE CID = ?", error) || !update.BindBytes(1, blob.data, error) ||
        !update.BindText(2, id, error) || !update.Execute(error))
      return false;
    // An UPDATE that matches no row is still a success in SQL, so the count is needed to notice a
    // key that is gone.
    if (update.RowCount() == 0) {
      error = "no stored image " + id;
      return false;
    }
    return true;
  });
}

std::optional<DbBlob> ImageDatabase::LoadBlob(const wxString& id, std::string& error) {
  std::optional<DbBlob> result;
  RunReconnecting(error, [&] {
    result = [&]() -> std::optional<DbBlob> {
      Statement select(handles_->dbc);
      const std::string idText = id.utf8_string();
      if (!select.Prepare("SELECT CFNAME, CVAL FROM TBIMGTX WHERE CID = ?", error) ||
          !select.BindText(1, idText, error) || !select.Execute(error))
        return std::nullopt;
      // SQLFetch is called directly to tell a missing image from a failing driver, which get
      // different messages.
      const SQLRETURN r = Sql().SQLFetch(select.get());
      if (r == SQL_NO_DATA) {
        error = "no stored image " + idText;
        return std::nullopt;
      }
      if (!Ok(r)) {
        select.Fail(error);
        return std::nullopt;
      }
      DbBlob blob;
      blob.identifier = id;
      blob.fileName = wxString::FromUTF8(select.Text(1));
      blob.data = select.Bytes(2, SQL_C_BINARY).value_or(std::vector<std::uint8_t>{});
      return blob;
    }();
    return result.has_value();
  });
  return result;
}

std::vector<DbRecord> ImageDatabase::Records(std::string& error) {
  std::vector<DbRecord> result;
  RunReconnecting(error, [&] {
    // Success is judged by an empty error at the end, so text left over from before must go first.
    error.clear();
    result = [&]() -> std::vector<DbRecord> {
      std::vector<DbRecord> out;
      Statement select(handles_->dbc);
      const std::optional<std::vector<DbColumn>> user = UserColumns(error);
      if (!user) return out;
      std::string sql = "SELECT CID, CTIME, CIMAGE";
      // The user columns follow the three fixed ones, so value i is read from column 4 + i.
      // UserColumns has already checked the names that go into the text here.
      for (const DbColumn& c : *user) sql += ", " + QuoteColumnName(c.name, kind_);
      if (!select.ExecuteDirect(sql + " FROM TBMAINZY ORDER BY CID", error)) return out;
      for (SQLRETURN r = Sql().SQLFetch(select.get()); Ok(r); r = Sql().SQLFetch(select.get())) {
        DbRecord record;
        // The leading 0 lets an empty id read as 0 where std::stoll would throw; "42" becomes
        // "042" and still gives 42 in base ten.
        record.id = std::stoll("0" + select.Text(1));
        record.time = select.Text(2);
        record.images = wxString::FromUTF8(select.Text(3));
        for (std::size_t i = 0; i < user->size(); ++i) record.values.push_back(select.Text(static_cast<SQLUSMALLINT>(4 + i)));
        out.push_back(std::move(record));
      }
      return out;
    }();
    return error.empty();
  });
  return result;
}

}  // namespace lumavist::database
