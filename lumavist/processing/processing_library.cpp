/*
 * Remembers the allocator passed to Start, which Started() tests, and returns null entry points;
 * the OpenCL setters do nothing.
 */
#include "processing/processing_library.h"

#include <cstdlib>

namespace lumavist::processing {

void* QuexAlloc(std::size_t bytes) { return std::malloc(bytes); }

QuexEntryPoints ProcessingLibrary::Start(QuexAllocFn allocator) {
  allocator_ = allocator;
  return {};
}

void ProcessingLibrary::SetOpenClDevice(const wxString&) {}
void ProcessingLibrary::SetOpenCl(bool) {}

}  // namespace lumavist::processing
