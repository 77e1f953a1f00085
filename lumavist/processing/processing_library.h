// The image-processing library (pixoran) as the program uses it until the library exists:
// its start with the program's allocator, and the OpenCL switches (no OpenCL device here).
#pragma once

#include <cstddef>

#include <wx/dialog.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include "processing/image_hooks.h"

namespace lumavist::processing {

using QuexAllocFn = void* (*)(std::size_t bytes);
// The program's heap allocation handed to the library.
void* QuexAlloc(std::size_t bytes);

// The two add-frame entry points of live composition that the library's start hands
// back; null until the library provides them.
struct QuexEntryPoints {
  void* addFrame = nullptr;
  void* addFrameEx = nullptr;
};

// The library's start and its OpenCL switches (quex_init, quex_has_opencl,
// quex_opencl_set_device, quex_set_opencl, quex_use_opencl). Without the library no
// OpenCL device exists, so OpenCL never turns on.
class ProcessingLibrary {
 public:
  QuexEntryPoints Start(QuexAllocFn allocator);
  bool Started() const { return allocator_ != nullptr; }
  bool HasOpenCl() const { return false; }
  void SetOpenClDevice(const wxString& device);
  void SetOpenCl(bool on);
  bool UseOpenCl() const { return false; }

 private:
  QuexAllocFn allocator_ = nullptr;
};

// What image processing keeps for the program: its dialogs' hooks and its library.
struct ProcessingState {
  ImageHookTable imageHooks;
  ProcessingLibrary library;
  // The line-profile dialog, made by the first Profile command; it follows one view at a time.
  wxWeakRef<wxDialog> profileDialog;
  // The histogram pane while it exists (a HistogramPaneWindow); the pane factory sets it.
  wxWeakRef<wxWindow> histogramPane;
  const void* histogramSource = nullptr;  // the view whose counts the pane shows
};

}  // namespace lumavist::processing
