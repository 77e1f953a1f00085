/*
 * Collects the addresses of the driver manager's functions in one static table and hands it out
 * through a single exported C symbol, so one symbol lookup gives a caller every call it needs.
 */
#include "database/odbc_module.h"

extern "C" {

__attribute__((visibility("default"))) const LodCalls* lod_calls(unsigned version) {
  // The initializers are positional: they must follow the member order of LodCalls.
  static const LodCalls calls{kLodVersion,       &SQLAllocHandle, &SQLFreeHandle,    &SQLSetEnvAttr,
                              &SQLDrivers,       &SQLSetConnectAttr, &SQLGetConnectAttr, &SQLDriverConnect,
                              &SQLDisconnect,    &SQLGetInfo,     &SQLEndTran,       &SQLGetDiagRec,
                              &SQLPrepare,       &SQLBindParameter, &SQLExecute,      &SQLExecDirect,
                              &SQLFetch,         &SQLRowCount,    &SQLGetData,       &SQLFreeStmt,
                              &SQLNumResultCols, &SQLDescribeCol};
  return version == kLodVersion ? &calls : nullptr;
}
}
