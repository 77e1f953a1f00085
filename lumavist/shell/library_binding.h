// Binding the camera library and the network-camera library by file name: each is
// loaded once for the whole run, asked for its export prefix, and its entry points are
// taken by name ("<prefix>_<name>" for the prefixed ones). A missing entry point stays
// null and the feature that needs it stays off.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/string.h>

#include "platform/dynlib.h"
#include "capture/camera_library.h"
#include "startup_state.h"

namespace lumavist::shell {

// Looks an exported name up in a loaded library; null when it is not there.
using SymbolLookup = std::function<void*(const char* name)>;
SymbolLookup LookupIn(const platform::DynamicLibrary& library);

// Forms "<prefix>_<name>" (at most 255 characters) and looks it up; null when the prefix
// is null or the name does not fit.
void* GetPrefixedProc(const SymbolLookup& lookup, const char* name, const char* prefix);

// The library's export prefix from its DllPrefix: null when the export is missing or
// answers a null, empty, over-long or non-identifier text (no prefixed entry point is
// then taken).
const char* ExportPrefix(const SymbolLookup& lookup);

// Binds the camera library's entry points. Calls nothing but DllPrefix.
capture::CameraLibraryEntryPoints BindCameraLibrary(const SymbolLookup& lookup);

struct CameraLibraryDefaults {
  std::uint16_t aeTarget = capture::kDefaultAutoExposureTarget;
  std::int32_t afStep = capture::kDefaultAutoFocusStep;
};
// DllGetDefAE (no exposure output): its target unless missing or failing (500);
// DllAfStep: its step unless missing or 0 (5).
CameraLibraryDefaults QueryCameraLibraryDefaults(const capture::CameraLibraryEntryPoints& entries);

// Binds the network-camera library's 24 prefixed entry points.
NetworkLibraryEntryPoints BindNetworkLibrary(const SymbolLookup& lookup);

// A library the program loaded for the whole run.
struct LoadedLibrary {
  std::unique_ptr<platform::DynamicLibrary> library;  // null when it could not be loaded
  std::string fileName;  // the file name looked for ("x.dll" configured means "libx.so")
  std::string error;     // the loader's reason when it failed
  bool ok() const { return library && library->IsLoaded(); }
};
LoadedLibrary LoadProgramLibrary(const wxString& configuredName);

// "%s is missing." with the library's file name: the text of the fatal box.
wxString LibraryMissingText(const std::string& fileName);

}  // namespace lumavist::shell
