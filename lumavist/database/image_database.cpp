#include "database/image_database.h"

// The narrow ODBC entry points take UTF-8 text here; the program's wide-character
// setting would map them to the UTF-16 ones.
#undef UNICODE
#undef _UNICODE
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumavist::database {
namespace {

// The driver's diagnostic records of a handle, one per line.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string out;
  SQLCHAR state[6], text[512];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  for (SQLSMALLINT i = 1; SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length) == SQL_SUCCESS;
       ++i) {
    if (!out.empty()) out += "\n";
    out += std::string(reinterpret_cast<const char*>(state)) + ": " + reinterpret_cast<const char*>(text);
  }
  return out.empty() ? std::string("database error") : out;
}

bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// A statement handle freed when it goes.
class Statement {
 public:
  explicit Statement(SQLHDBC dbc) {
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) stmt_ = SQL_NULL_HSTMT;
  }
  ~Statement() {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT get() const { return stmt_; }
  bool Fail(std::string& error) const {
    error = stmt_ == SQL_NULL_HSTMT ? std::string("no statement handle") : Diagnostics(SQL_HANDLE_STMT, stmt_);
    return false;
  }
  bool Prepare(const std::string& sql, std::string& error) {
    if (stmt_ == SQL_NULL_HSTMT) return Fail(error);
    if (!Ok(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS))) return Fail(error);
    return true;
  }
  // Binds UTF-8 text; the text must live until the statement runs.
  bool BindText(SQLUSMALLINT index, const std::string& text, SQLLEN& length, std::string& error) {
    length = static_cast<SQLLEN>(text.size());
    if (!Ok(SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, std::max<SQLULEN>(text.size(), 1),
                             0, const_cast<char*>(text.data()), length, &length)))
      return Fail(error);
    return true;
  }
  bool BindBytes(SQLUSMALLINT index, const std::vector<std::uint8_t>& bytes, SQLLEN& length, std::string& error) {
    length = static_cast<SQLLEN>(bytes.size());
    static std::uint8_t none = 0;
    void* data = bytes.empty() ? &none : const_cast<std::uint8_t*>(bytes.data());
    if (!Ok(SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                             std::max<SQLULEN>(bytes.size(), 1), 0, data, length, &length)))
      return Fail(error);
    return true;
  }
  bool Execute(std::string& error) {
    const SQLRETURN r = SQLExecute(stmt_);
    if (!Ok(r) && r != SQL_NO_DATA) return Fail(error);
    return true;
  }
  bool ExecuteDirect(const std::string& sql, std::string& error) {
    if (stmt_ == SQL_NULL_HSTMT) return Fail(error);
    const SQLRETURN r = SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    if (!Ok(r) && r != SQL_NO_DATA) return Fail(error);
    return true;
  }
  std::int64_t RowCount() const {
    SQLLEN rows = 0;
    return Ok(SQLRowCount(stmt_, &rows)) ? static_cast<std::int64_t>(rows) : -1;
  }
  // Column `index` of the current row as bytes (read in pieces); nothing for NULL.
  std::optional<std::vector<std::uint8_t>> Bytes(SQLUSMALLINT index, SQLSMALLINT cType) {
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[8192];
    for (;;) {
      SQLLEN got = 0;
      const SQLRETURN r = SQLGetData(stmt_, index, cType, chunk, sizeof chunk, &got);
      if (r == SQL_NO_DATA) break;
      if (!Ok(r)) return std::nullopt;
      if (got == SQL_NULL_DATA) return std::nullopt;
      // Text pieces end with a terminator that is not part of the value.
      const std::size_t room = cType == SQL_C_CHAR ? sizeof chunk - 1 : sizeof chunk;
      const std::size_t n = got == SQL_NO_TOTAL || static_cast<std::size_t>(got) > room ? room : static_cast<std::size_t>(got);
      out.insert(out.end(), chunk, chunk + n);
      if (r == SQL_SUCCESS) break;
    }
    return out;
  }
  std::string Text(SQLUSMALLINT index) {
    const auto bytes = Bytes(index, SQL_C_CHAR);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }
  // Ends the result set so the connection is free for the next statement.
  void Close() {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeStmt(stmt_, SQL_CLOSE);
  }

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// Automatic commit off until Commit; a transaction not committed is rolled back.
class Transaction {
 public:
  explicit Transaction(SQLHDBC dbc) : dbc_(dbc) {
    SQLUINTEGER capable = 0;
    SQLUSMALLINT txn = 0;
    if (Ok(SQLGetInfo(dbc_, SQL_TXN_CAPABLE, &txn, sizeof txn, nullptr)) && txn != SQL_TC_NONE) capable = 1;
    begun_ = capable &&
             Ok(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
  }
  ~Transaction() {
    if (!begun_) return;
    if (!committed_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool Commit(std::string& error) {
    if (!begun_) return true;
    if (!Ok(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) {
      error = Diagnostics(SQL_HANDLE_DBC, dbc_);
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  SQLHDBC dbc_;
  bool begun_ = false;
  bool committed_ = false;
};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Display names, defaults, value lists and file columns from the column configuration.
// A database without the configuration table keeps the columns as the driver describes them.
void ReadColumnConfiguration(SQLHDBC dbc, std::vector<DbColumn>& columns) {
  for (DbColumn& c : columns) {
    Statement select(dbc);
    std::string error;
    SQLLEN length = 0;
    if (!select.Prepare("SELECT CNAME, CTYPE, CDEF, CVLIST, CBENUM FROM TBCFGPZ WHERE CID = ?", error)) return;
    if (!select.BindText(1, c.name, length, error) || !select.Execute(error)) return;
    if (!Ok(SQLFetch(select.get()))) continue;
    c.label = select.Text(1);
    if (std::atoi(select.Text(2).c_str()) == kDbTypeFile) c.kind = DbColumnKind::File;
    c.defaultValue = select.Text(3);
    c.valueList = select.Text(4);
    c.enumerated = std::atoi(select.Text(5).c_str()) != 0;
  }
}

// The whole file, or nothing when it cannot be read or is empty.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || bytes.empty()) {
    error = path + ": the file could not be read whole";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

struct ImageDatabase::Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  ~Handles() {
    if (connected) SQLDisconnect(dbc);
    if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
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

std::string RecordInsertHead(DbKind kind) {
  switch (kind) {
    case DbKind::SqlServer: return "INSERT INTO TBMAINZY (CTIME, CIMAGE) VALUES (GETDATE()";
    case DbKind::PostgreSql: return "INSERT INTO TBMAINZY (CID, CTIME, CIMAGE) VALUES (NEXTVAL('SMAINXL'), NOW()";
    case DbKind::Oracle: return "INSERT INTO TBMAINZY (CID, CTIME, CIMAGE) VALUES (SMAINXL.NEXTVAL, SYSDATE";
    case DbKind::Sqlite: return "INSERT INTO TBMAINZY (CID, CTIME, CIMAGE) VALUES (NULL, CURRENT_TIMESTAMP";
    default: return "INSERT INTO TBMAINZY (CID, CTIME, CIMAGE) VALUES (NULL, NOW()";
  }
}

std::optional<std::string> SqliteConnectionString(const wxString& source, const wxString& databaseFile) {
  if (!source.IsSameAs("SQLite3", false) || databaseFile.empty()) return std::nullopt;
  for (const wxUniChar c : databaseFile)
    if (c == ';' || c == '{' || c == '}' || c == '\0') return std::nullopt;
  return "DRIVER=SQLite3;Database=" + databaseFile.utf8_string();
}

ImageDatabase::ImageDatabase(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
ImageDatabase::~ImageDatabase() = default;

std::unique_ptr<ImageDatabase> ImageDatabase::Connect(const std::string& connectionString, std::string& error) {
  auto h = std::make_unique<Handles>();
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h->env))) {
    error = "no ODBC environment";
    return nullptr;
  }
  SQLSetEnvAttr(h->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, h->env, &h->dbc))) {
    error = Diagnostics(SQL_HANDLE_ENV, h->env);
    return nullptr;
  }
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  if (!Ok(SQLDriverConnect(h->dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                           SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT))) {
    error = Diagnostics(SQL_HANDLE_DBC, h->dbc);
    return nullptr;
  }
  h->connected = true;
  SQLCHAR dbms[256] = {};
  SQLSMALLINT dbmsLength = 0;
  SQLGetInfo(h->dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength);
  std::unique_ptr<ImageDatabase> db(new ImageDatabase(std::move(h)));
  db->kind_ = KindOfDbms(reinterpret_cast<const char*>(dbms));
  return db;
}

bool ImageDatabase::CreateTables(std::string& error) {
  if (kind_ != DbKind::Sqlite) {
    error = "only an SQLite database is created here";
    return false;
  }
  Statement main(handles_->dbc);
  if (!main.ExecuteDirect("CREATE TABLE IF NOT EXISTS TBMAINZY (CID INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "CTIME TIMESTAMP, CIMAGE TEXT)",
                          error))
    return false;
  Statement blobs(handles_->dbc);
  return blobs.ExecuteDirect(
      "CREATE TABLE IF NOT EXISTS TBIMGTX (CID NVARCHAR(256) PRIMARY KEY, CFNAME NVARCHAR(256), CVAL BLOB)", error);
}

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
  Statement select(handles_->dbc);
  if (!select.ExecuteDirect("SELECT * FROM TBMAINZY WHERE 1 = 0", error)) return std::nullopt;
  SQLSMALLINT count = 0;
  if (!Ok(SQLNumResultCols(select.get(), &count))) {
    select.Fail(error);
    return std::nullopt;
  }
  std::vector<DbColumn> columns;
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!Ok(SQLDescribeCol(select.get(), i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable))) {
      select.Fail(error);
      return std::nullopt;
    }
    const std::string n(reinterpret_cast<const char*>(name));
    const std::string upper = Lower(n);
    if (upper == "cid" || upper == "ctime" || upper == "cimage") continue;
    const bool plain = !n.empty() && !std::isdigit(static_cast<unsigned char>(n[0])) &&
                       std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    if (!plain) {
      error = "the record table has a column whose name cannot be used: " + n;
      return std::nullopt;
    }
    columns.push_back({n, ColumnKindOfSqlType(type)});
  }
  select.Close();
  ReadColumnConfiguration(handles_->dbc, columns);
  return columns;
}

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
  return InsertImageRecord(blobs, {}, error);
}

bool ImageDatabase::InsertImageRecord(std::vector<DbBlob>& blobs, const std::vector<std::string>& values,
                                      std::string& error, const DbInsertProgress& progress) {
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
  const std::size_t steps = blobs.size() + 1;
  const auto cancelled = [&](std::size_t done) {
    if (!progress || progress(done, steps)) return false;
    error.clear();
    return true;
  };
  Transaction transaction(handles_->dbc);
  // File columns first: each file becomes a blob without a name, the column its reference.
  std::vector<std::string> stored = values;
  for (std::size_t i = 0; i < columns.size() && i < stored.size(); ++i) {
    if (columns[i].kind != DbColumnKind::File || stored[i].empty()) continue;
    const std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(stored[i], error);
    if (!bytes) return false;
    const std::string id = NewBlobId().utf8_string(), noName;
    Statement insert(handles_->dbc);
    SQLLEN l1 = 0, l2 = 0, l3 = 0;
    if (!insert.Prepare("INSERT INTO TBIMGTX (CID, CFNAME, CVAL) VALUES (?, ?, ?)", error) ||
        !insert.BindText(1, id, l1, error) || !insert.BindText(2, noName, l2, error) ||
        !insert.BindBytes(3, *bytes, l3, error) || !insert.Execute(error))
      return false;
    stored[i] = id + "*" + std::filesystem::path(stored[i]).filename().string();
  }
  std::vector<wxString> ids;
  std::string images;
  for (DbBlob& blob : blobs) {
    if (cancelled(ids.size())) return false;
    const wxString id = NewBlobId();
    Statement insert(handles_->dbc);
    const std::string idText = id.utf8_string(), name = blob.fileName.utf8_string();
    SQLLEN l1 = 0, l2 = 0, l3 = 0;
    if (!insert.Prepare("INSERT INTO TBIMGTX (CID, CFNAME, CVAL) VALUES (?, ?, ?)", error) ||
        !insert.BindText(1, idText, l1, error) || !insert.BindText(2, name, l2, error) ||
        !insert.BindBytes(3, blob.data, l3, error) || !insert.Execute(error))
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
    names += ", " + c.name;
    marks += ", ?";
  }
  const std::size_t valuesAt = sql.find(") VALUES (");
  if (valuesAt != std::string::npos) sql.insert(valuesAt, names);
  sql += marks + ")";
  Statement record(handles_->dbc);
  std::vector<SQLLEN> lengths(values.size() + 1, 0);
  if (!record.Prepare(sql, error) || !record.BindText(1, images, lengths[0], error)) return false;
  for (std::size_t i = 0; i < stored.size(); ++i)
    if (!record.BindText(static_cast<SQLUSMALLINT>(i + 2), stored[i], lengths[i + 1], error)) return false;
  if (!record.Execute(error)) return false;
  if (!transaction.Commit(error)) return false;
  for (std::size_t i = 0; i < blobs.size(); ++i) blobs[i].identifier = ids[i];
  if (progress) progress(steps, steps);
  return true;
}

bool ImageDatabase::UpdateImageBlob(const DbBlob& blob, std::string& error) {
  if (blob.identifier.empty()) {
    error = "the image has no database key";
    return false;
  }
  Statement update(handles_->dbc);
  const std::string id = blob.identifier.utf8_string();
  SQLLEN l1 = 0, l2 = 0;
  if (!update.Prepare("UPDATE TBIMGTX SET CVAL = ? WHERE CID = ?", error) || !update.BindBytes(1, blob.data, l1, error) ||
      !update.BindText(2, id, l2, error) || !update.Execute(error))
    return false;
  if (update.RowCount() == 0) {
    error = "no stored image " + id;
    return false;
  }
  return true;
}

std::optional<DbBlob> ImageDatabase::LoadBlob(const wxString& id, std::string& error) {
  Statement select(handles_->dbc);
  const std::string idText = id.utf8_string();
  SQLLEN length = 0;
  if (!select.Prepare("SELECT CFNAME, CVAL FROM TBIMGTX WHERE CID = ?", error) ||
      !select.BindText(1, idText, length, error) || !select.Execute(error))
    return std::nullopt;
  const SQLRETURN r = SQLFetch(select.get());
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
}

std::vector<DbRecord> ImageDatabase::Records(std::string& error) {
  std::vector<DbRecord> out;
  Statement select(handles_->dbc);
  const std::optional<std::vector<DbColumn>> user = UserColumns(error);
  if (!user) return out;
  std::string sql = "SELECT CID, CTIME, CIMAGE";
  for (const DbColumn& c : *user) sql += ", " + c.name;
  if (!select.ExecuteDirect(sql + " FROM TBMAINZY ORDER BY CID", error)) return out;
  for (SQLRETURN r = SQLFetch(select.get()); Ok(r); r = SQLFetch(select.get())) {
    DbRecord record;
    record.id = std::stoll("0" + select.Text(1));
    record.time = select.Text(2);
    record.images = wxString::FromUTF8(select.Text(3));
    for (std::size_t i = 0; i < user->size(); ++i) record.values.push_back(select.Text(static_cast<SQLUSMALLINT>(4 + i)));
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace lumavist::database
