#include "api/exports_support.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "api/log.h"
#include "platform/utf16.h"

namespace vondra {

namespace {

std::mutex& AppNameMutex() {
  static std::mutex m;
  return m;
}

std::string& AppNameStorage() {
  static std::string name;
  return name;
}

}  // namespace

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

std::string ApplicationName() {
  std::lock_guard lock(AppNameMutex());
  return AppNameStorage();
}

void SetApplicationName(const char* name) {
  // A host may set it while a camera opens on another thread: readers get a copy.
  std::lock_guard lock(AppNameMutex());
  AppNameStorage() = name ? name : "";
}

}  // namespace vondra
