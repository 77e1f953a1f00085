// The log exports: host lines into the library's log, the level and the log file.
#include <cstdarg>

#include "api/export_guard.h"
#include "api/exports_support.h"
#include "base/log.h"

using namespace vondra;

extern "C" {

// Passes host messages and log settings to the library's logging functions inside a guard: the
// variadic exports package their arguments as a va_list for LogTyped, while the string exports
// pass finished text to LogTypedStr without format arguments.
int Vondra_log(int level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = Guarded(__func__, [&]() -> int { return LogTyped(level, format, ap); });
  // Must follow the guarded call, because the lambda uses ap by reference and LogTyped reads the
  // arguments from it.
  va_end(ap);
  return n;
}

int Dlllog(int level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = Guarded(__func__, [&]() -> int { return LogTyped(level, format, ap); });
  va_end(ap);
  return n;
}

int Vondra_log_str(int level, const char* text) {
  return Guarded(__func__, [&]() -> int { return LogTypedStr(level, text); });
}
int Dlllogstr(int level, const char* text) {
  return Guarded(__func__, [&]() -> int { return LogTypedStr(level, text); });
}

HRESULT Vondra_log_Level(int level) {
  return Guarded(__func__, [&]() -> HRESULT { return LogSetLevel(level); });
}

HRESULT Vondra_log_File(const vondra_char16* path) {
  return Guarded(__func__, [&]() -> HRESULT { return LogSetFile(path); });
}

}  // extern "C"
