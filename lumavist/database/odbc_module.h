// The face of the ODBC module (liblumavist_odbc.so): the unixODBC driver-manager calls the
// image database makes, in a module of their own so the program starts without the driver
// manager. Loaded with the first connection or driver list (database/db_odbc.h).
#pragma once

// Statement texts hold only ASCII (fixed names and quoted identifiers): the narrow entry
// points are used for them.
#undef UNICODE
#undef _UNICODE
#include <sql.h>
#include <sqlext.h>

extern "C" {

// The face's version: a module built from other sources is refused.
inline constexpr unsigned kLodVersion = 1;

// The driver manager's own functions, by their own names.
struct LodCalls {
  unsigned version;  // kLodVersion of the module's build
  decltype(&::SQLAllocHandle) SQLAllocHandle;
  decltype(&::SQLFreeHandle) SQLFreeHandle;
  decltype(&::SQLSetEnvAttr) SQLSetEnvAttr;
  decltype(&::SQLDrivers) SQLDrivers;
  decltype(&::SQLSetConnectAttr) SQLSetConnectAttr;
  decltype(&::SQLGetConnectAttr) SQLGetConnectAttr;
  decltype(&::SQLDriverConnect) SQLDriverConnect;
  decltype(&::SQLDisconnect) SQLDisconnect;
  decltype(&::SQLGetInfo) SQLGetInfo;
  decltype(&::SQLEndTran) SQLEndTran;
  decltype(&::SQLGetDiagRec) SQLGetDiagRec;
  decltype(&::SQLPrepare) SQLPrepare;
  decltype(&::SQLBindParameter) SQLBindParameter;
  decltype(&::SQLExecute) SQLExecute;
  decltype(&::SQLExecDirect) SQLExecDirect;
  decltype(&::SQLFetch) SQLFetch;
  decltype(&::SQLRowCount) SQLRowCount;
  decltype(&::SQLGetData) SQLGetData;
  decltype(&::SQLFreeStmt) SQLFreeStmt;
  decltype(&::SQLNumResultCols) SQLNumResultCols;
  decltype(&::SQLDescribeCol) SQLDescribeCol;
};

// The module's calls, or null when the caller asks for another version of the face.
const LodCalls* lod_calls(unsigned version);
}
