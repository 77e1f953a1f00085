// What the shell uses of the image-processing library (pixoran) before it exists: its
// start with the program's allocator, and the OpenCL switches (no OpenCL device here).
#pragma once

#include <cstddef>

#include <wx/string.h>

namespace lumavist::services {

using QuexAllocFn = void* (*)(std::size_t bytes);
// The program's heap allocation handed to the library.
void* QuexAlloc(std::size_t bytes);

// The two add-frame entry points of live composition that quex_init hands back; null
// until the library provides them.
struct QuexEntryPoints {
  void* addFrame = nullptr;
  void* addFrameEx = nullptr;
};
QuexEntryPoints quex_init(QuexAllocFn allocator);
bool QuexStarted();

bool quex_has_opencl();
void quex_opencl_set_device(const wxString& device);
void quex_set_opencl(bool on);
bool quex_use_opencl();

}  // namespace lumavist::services
