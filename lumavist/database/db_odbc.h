// The ODBC handles of the image database's sources: a statement that keeps its bound
// values, a transaction guard, and the driver's diagnostics. Only the database sources
// include this (it brings the ODBC headers). Text goes to and from the driver as UTF-16
// (SQLWCHAR), so every driver sees the same characters whatever its narrow encoding.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "database/odbc_module.h"
#include "platform/call_table_module.h"
#include "platform/utf16.h"

namespace lumavist::database::odbc {

// The module's name as the program looks it up.
inline constexpr const char* kOdbcModuleName = "lumavist_odbc.dll";

// The driver manager comes from a module loaded with the first connection or driver list
// (liblumavist_odbc.so), so the program starts without it.
class OdbcModule : public platform::CallTableModule<LodCalls> {
 public:
  explicit OdbcModule(std::string name = kOdbcModuleName);
};

// The program's module, by its own name.
const OdbcModule& TheOdbcModule();

// The driver manager's calls. Every handle comes from them, so code that holds a handle has
// the module; code that makes the first handle asks TheOdbcModule() first.
inline const LodCalls& Sql() { return *TheOdbcModule().Calls(); }

inline bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// The driver's diagnostic records of a handle, one per line: "state: text".
inline std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string out;
  SQLCHAR state[6], text[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  for (SQLSMALLINT i = 1; Sql().SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length) == SQL_SUCCESS;
       ++i) {
    if (std::string(reinterpret_cast<const char*>(state)) == "01004") continue;
    if (!out.empty()) out += "\n";
    out.append(reinterpret_cast<const char*>(state)).append(": ").append(reinterpret_cast<const char*>(text));
  }
  return out.empty() ? std::string("ODBC: -1") : out;
}

// The SQLite driver's words for a file another connection holds locked (SQLITE_BUSY,
// SQLITE_LOCKED), once its busy time-out has passed.
inline bool FileLocked(const std::string& diagnostics) {
  return diagnostics.find("database is locked") != std::string::npos ||
         diagnostics.find("database table is locked") != std::string::npos;
}

// The driver's diagnostics, led by plain words where the cause is known.
inline std::string Explained(std::string diagnostics) {
  if (FileLocked(diagnostics))
    return "The database file is in use by another program, which holds it locked; nothing was read or changed. "
           "Try again when that program has finished with it.\n\n" +
           diagnostics;
  return diagnostics;
}

// Leads the error of a commit that failed: whether the change was kept is not known.
inline constexpr const char* kCommitUnconfirmed = "The database did not confirm the change: ";

// A statement handle freed when it goes; the values it binds live as long as it does.
class Statement {
 public:
  explicit Statement(SQLHDBC dbc) {
    if (!Ok(Sql().SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) stmt_ = SQL_NULL_HSTMT;
  }
  ~Statement() {
    if (stmt_ != SQL_NULL_HSTMT) Sql().SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT get() const { return stmt_; }
  bool Fail(std::string& error) const {
    error = stmt_ == SQL_NULL_HSTMT ? std::string("no statement handle (the connection is gone)")
                                    : Explained(Diagnostics(SQL_HANDLE_STMT, stmt_));
    return false;
  }
  bool Prepare(const std::string& sql, std::string& error) {
    if (stmt_ == SQL_NULL_HSTMT) return Fail(error);
    if (!Ok(Sql().SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS))) return Fail(error);
    return true;
  }
  // Binds UTF-8 text as UTF-16 (a copy is kept until the statement goes).
  bool BindText(SQLUSMALLINT index, const std::string& text, std::string& error) {
    std::u16string& wide = texts_.emplace_back(platform::Utf8ToUtf16(text));
    SQLLEN& length = lengths_.emplace_back(static_cast<SQLLEN>(wide.size() * sizeof(char16_t)));
    static char16_t none = 0;
    void* data = wide.empty() ? &none : wide.data();
    if (!Ok(Sql().SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                             std::max<SQLULEN>(wide.size(), 1), 0, data, length, &length)))
      return Fail(error);
    return true;
  }
  // Binds NULL of the given SQL type.
  bool BindNull(SQLUSMALLINT index, SQLSMALLINT sqlType, std::string& error) {
    SQLLEN& length = lengths_.emplace_back(SQL_NULL_DATA);
    if (!Ok(Sql().SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, 1, 0, nullptr, 0, &length)))
      return Fail(error);
    return true;
  }
  bool BindInt64(SQLUSMALLINT index, std::int64_t value, std::string& error) {
    std::int64_t& stored = integers_.emplace_back(value);
    SQLLEN& length = lengths_.emplace_back(0);
    if (!Ok(Sql().SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &stored, 0, &length)))
      return Fail(error);
    return true;
  }
  bool BindDouble(SQLUSMALLINT index, double value, std::string& error) {
    double& stored = doubles_.emplace_back(value);
    SQLLEN& length = lengths_.emplace_back(0);
    if (!Ok(Sql().SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &stored, 0, &length)))
      return Fail(error);
    return true;
  }
  // The bytes must live until the statement runs.
  bool BindBytes(SQLUSMALLINT index, const std::vector<std::uint8_t>& bytes, std::string& error) {
    SQLLEN& length = lengths_.emplace_back(static_cast<SQLLEN>(bytes.size()));
    static std::uint8_t none = 0;
    void* data = bytes.empty() ? &none : const_cast<std::uint8_t*>(bytes.data());
    if (!Ok(Sql().SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                             std::max<SQLULEN>(bytes.size(), 1), 0, data, length, &length)))
      return Fail(error);
    return true;
  }
  bool Execute(std::string& error) {
    const SQLRETURN r = Sql().SQLExecute(stmt_);
    if (!Ok(r) && r != SQL_NO_DATA) return Fail(error);
    return true;
  }
  bool ExecuteDirect(const std::string& sql, std::string& error) {
    if (stmt_ == SQL_NULL_HSTMT) return Fail(error);
    const SQLRETURN r = Sql().SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    if (!Ok(r) && r != SQL_NO_DATA) return Fail(error);
    return true;
  }
  // Prepares, binds every text in order and runs.
  bool Run(const std::string& sql, const std::vector<std::string>& texts, std::string& error) {
    if (!Prepare(sql, error)) return false;
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (!BindText(static_cast<SQLUSMALLINT>(i + 1), texts[i], error)) return false;
    return Execute(error);
  }
  // The next row; false at the end (and on an error, set in `error`).
  bool Fetch(std::string& error) {
    const SQLRETURN r = Sql().SQLFetch(stmt_);
    if (r == SQL_NO_DATA) return false;
    if (!Ok(r)) return Fail(error);
    return true;
  }
  std::int64_t RowCount() const {
    SQLLEN rows = 0;
    return Ok(Sql().SQLRowCount(stmt_, &rows)) ? static_cast<std::int64_t>(rows) : -1;
  }
  // Column `index` of the current row as bytes (read in pieces); nothing for NULL.
  std::optional<std::vector<std::uint8_t>> Bytes(SQLUSMALLINT index, SQLSMALLINT cType) {
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[8192];
    const std::size_t terminator = cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? 2 : 0;
    for (;;) {
      SQLLEN got = 0;
      const SQLRETURN r = Sql().SQLGetData(stmt_, index, cType, chunk, sizeof chunk, &got);
      if (r == SQL_NO_DATA) break;
      if (!Ok(r)) return std::nullopt;
      if (got == SQL_NULL_DATA) return std::nullopt;
      // Text pieces end with a terminator that is not part of the value.
      const std::size_t room = sizeof chunk - terminator;
      const std::size_t n =
          got == SQL_NO_TOTAL || static_cast<std::size_t>(got) > room ? room : static_cast<std::size_t>(got);
      out.insert(out.end(), chunk, chunk + n);
      if (r == SQL_SUCCESS) break;
    }
    return out;
  }
  // Column `index` as UTF-8 text; nothing for NULL.
  std::optional<std::string> OptionalText(SQLUSMALLINT index) {
    const auto bytes = Bytes(index, SQL_C_WCHAR);
    if (!bytes) return std::nullopt;
    std::u16string wide(bytes->size() / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<char16_t>((*bytes)[2 * i] | ((*bytes)[2 * i + 1] << 8));
    return platform::Utf16ToUtf8(wide);
  }
  std::string Text(SQLUSMALLINT index) { return OptionalText(index).value_or(std::string()); }
  // Ends the result set so the connection is free for the next statement.
  void Close() {
    if (stmt_ != SQL_NULL_HSTMT) Sql().SQLFreeStmt(stmt_, SQL_CLOSE);
  }

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::deque<std::u16string> texts_;
  std::deque<SQLLEN> lengths_;
  std::deque<std::int64_t> integers_;
  std::deque<double> doubles_;
};

// Automatic commit off until Commit; a transaction not committed is rolled back.
class Transaction {
 public:
  explicit Transaction(SQLHDBC dbc) : dbc_(dbc) {
    SQLUSMALLINT txn = 0;
    const bool capable = Ok(Sql().SQLGetInfo(dbc_, SQL_TXN_CAPABLE, &txn, sizeof txn, nullptr)) && txn != SQL_TC_NONE;
    begun_ = capable &&
             Ok(Sql().SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
  }
  ~Transaction() {
    if (!begun_) return;
    if (!committed_) Sql().SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    Sql().SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool Commit(std::string& error) {
    if (!begun_) return true;
    if (!Ok(Sql().SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) {
      error = kCommitUnconfirmed + Explained(Diagnostics(SQL_HANDLE_DBC, dbc_));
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

}  // namespace lumavist::database::odbc
