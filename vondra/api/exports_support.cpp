#include "api/exports_support.h"

#include <cstdarg>
#include <cstring>

#include "base/log.h"
#include "platform/utf16.h"

namespace vondra {

void LogPrintApi(const char* name, const char* fmt, ...) {
  char args[kLogLineBytes];
  va_list ap;
  va_start(ap, fmt);
  platform::FormatInto(args, fmt, ap);
  va_end(ap);
  if (const char* tail = std::strchr(name, '_')) {
    LogPrintf("%s%s: arg = (%s)", kExportPrefix, tail, args);
  } else {
    LogPrintf("%s: arg = (%s)", name, args);
  }
}

}  // namespace vondra
