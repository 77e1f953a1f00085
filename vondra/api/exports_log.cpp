// The log exports: host lines into the library's log, the level and the log file.
#include <cstdarg>

#include "api/exports_support.h"
#include "base/log.h"

using namespace vondra;

extern "C" {

int Vondra_log(int level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = LogTyped(level, format, ap);
  va_end(ap);
  return n;
}

int Dlllog(int level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = LogTyped(level, format, ap);
  va_end(ap);
  return n;
}

int Vondra_log_str(int level, const char* text) { return LogTypedStr(level, text); }
int Dlllogstr(int level, const char* text) { return LogTypedStr(level, text); }

HRESULT Vondra_log_Level(int level) { return LogSetLevel(level); }

HRESULT Vondra_log_File(const vondra_char16* path) { return LogSetFile(path); }

}  // extern "C"
