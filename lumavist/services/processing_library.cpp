/*
 * Remembers the allocator handed to quex_init and counts as started while it is not null; OpenCL
 * settings are ignored and read as off.
 */
#include "services/processing_library.h"

#include <cstdlib>

namespace lumavist::services {
namespace {
QuexAllocFn g_allocator = nullptr;
}  // namespace

void* QuexAlloc(std::size_t bytes) { return std::malloc(bytes); }

QuexEntryPoints quex_init(QuexAllocFn allocator) {
  g_allocator = allocator;
  return {};
}
bool QuexStarted() { return g_allocator != nullptr; }

bool quex_has_opencl() { return false; }
void quex_opencl_set_device(const wxString&) {}
void quex_set_opencl(bool) {}
bool quex_use_opencl() { return false; }

}  // namespace lumavist::services
