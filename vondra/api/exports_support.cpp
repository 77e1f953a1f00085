#include "api/exports_support.h"

#include <cstdarg>
#include <cstring>

#include "base/log.h"
#include "platform/utf16.h"

namespace vondra {

void LogPrintApi(const char* name, const char* fmt, ...) noexcept {
  char args[kLogLineBytes];
  va_list ap;
  va_start(ap, fmt);
  platform::FormatInto(args, fmt, ap);
  va_end(ap);
  // The trace line runs before an export's guard: a failing write loses only the line.
  try {
    if (const char* tail = std::strchr(name, '_')) {
      LogPrintf("%s%s: arg = (%s)", kExportPrefix, tail, args);
    } else {
      LogPrintf("%s: arg = (%s)", name, args);
    }
  } catch (...) {
  }
}

}  // namespace vondra
