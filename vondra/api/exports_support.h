// What the thin exports share: the trace line of an export that takes a camera handle,
// and the process-wide values the handle-less exports keep.
#pragma once

#include <cstdint>
#include <string>

#include "base/process_facts.h"
#include "base/trace.h"
#include "platform/wintypes.h"
#include "vondra/vondra.h"

namespace vondra {

// Prefix of every exported name, as hosts ask for it.
inline constexpr char kExportPrefix[] = "Vondra";

// Writes "<export>: arg = (<arguments>)". `name` is the export's own name: from its first
// "_" on it follows the prefix ("Vondra_put_ExpoTime"); a name without "_" stands alone.
// The arguments are formatted into a line-sized buffer and cut when longer. No class test:
// VONDRA_API_TRACE makes it.
void LogPrintApi(const char* name, const char* fmt, ...) noexcept __attribute__((format(printf, 2, 0)));


}  // namespace vondra

// The trace line of an export: written on entry, before any argument check, when the
// debug class is on. The arguments are not evaluated otherwise.
#define VONDRA_API_TRACE(name, ...)                                   \
  do {                                                                \
    if (::vondra::TraceDebugOn()) ::vondra::LogPrintApi(name, __VA_ARGS__); \
  } while (0)
