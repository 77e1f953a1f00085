/*
 * Turns a loaded library into a table of entry points found by name. ExportPrefix runs first
 * because the prefixed names are built from its answer; a null prefix leaves those entries null,
 * while the camera library's unprefixed exports are still looked up. QueryCameraLibraryDefaults
 * then calls two of the bound functions for start values.
 */
#include "library_binding.h"

#include <cstdio>
#include <cstring>

namespace lumavist::shell {
namespace {

constexpr std::size_t kProcNameBuffer = 256;
constexpr std::size_t kMaxPrefixLength = 64;

bool IsIdentifier(const char* text) {
  // The scan stops after 65 bytes, so 64 characters can pass, 65 fail, and a text without an end
  // is not followed further.
  const std::size_t n = strnlen(text, kMaxPrefixLength + 1);
  if (n == 0 || n > kMaxPrefixLength) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// The lookup holds a reference to the library, so the library must outlive every copy of it.
SymbolLookup LookupIn(const platform::DynamicLibrary& library) {
  return [&library](const char* name) { return library.Symbol(name); };
}

void* GetPrefixedProc(const SymbolLookup& lookup, const char* name, const char* prefix) {
  if (!prefix || !name) return nullptr;
  char buffer[kProcNameBuffer];
  const int n = std::snprintf(buffer, sizeof buffer, "%s_%s", prefix, name);
  // snprintf returns the length the full name needs: 255 fits with its terminator, 256 is refused,
  // so a cut-off name is never looked up.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return nullptr;
  return lookup(buffer);
}

const char* ExportPrefix(const SymbolLookup& lookup) {
  auto dllPrefix = reinterpret_cast<capture::DllPrefixFn>(lookup("DllPrefix"));
  if (!dllPrefix) return nullptr;
  const char* prefix = dllPrefix();
  return prefix && IsIdentifier(prefix) ? prefix : nullptr;
}

capture::CameraLibraryEntryPoints BindCameraLibrary(const SymbolLookup& lookup) {
  using namespace capture;
  CameraLibraryEntryPoints e;
  e.prefix = ExportPrefix(lookup);
  e.deBayerV2 = GetPrefixedProc(lookup, "deBayerV2", e.prefix);
  e.writeUart = GetPrefixedProc(lookup, "write_UART", e.prefix);
  e.readUart = GetPrefixedProc(lookup, "read_UART", e.prefix);
  e.enumV2 = reinterpret_cast<EnumV2Fn>(GetPrefixedProc(lookup, "EnumV2", e.prefix));
  e.open = GetPrefixedProc(lookup, "Open", e.prefix);
  e.putPrivateFlag = reinterpret_cast<DllputPrivateFlagFn>(lookup("DllputPrivateFlag"));
  e.getPrivateFlag = reinterpret_cast<DllgetPrivateFlagFn>(lookup("DllgetPrivateFlag"));
  e.getDefAE = reinterpret_cast<DllGetDefAEFn>(lookup("DllGetDefAE"));
  e.awbOnce = lookup("DllAwbOnce");
  e.gigeWriteId = lookup("DllGigeWriteId");
  e.gigeReadId = lookup("DllGigeReadId");
  e.lensName = lookup("DllLensName");
  e.afStep = reinterpret_cast<DllAfStepFn>(lookup("DllAfStep"));
  return e;
}

CameraLibraryDefaults QueryCameraLibraryDefaults(const capture::CameraLibraryEntryPoints& entries) {
  CameraLibraryDefaults d;
  if (entries.getDefAE) {
    std::uint16_t target = capture::kDefaultAutoExposureTarget;
    // The target is copied only on a non-negative result, so whatever a failing call wrote there
    // is dropped.
    if (entries.getDefAE(nullptr, &target) >= 0) d.aeTarget = target;
  }
  if (entries.afStep) {
    const std::int32_t step = entries.afStep();
    if (step != 0) d.afStep = step;
  }
  return d;
}

NetworkLibraryEntryPoints BindNetworkLibrary(const SymbolLookup& lookup) {
  NetworkLibraryEntryPoints e;
  e.prefix = ExportPrefix(lookup);
  for (std::size_t i = 0; i < kNetworkEntryPointCount; ++i) {
    // The slot index is also the index in kNetworkLibraryNames, so the order of that table decides
    // which function lands where.
    e.entries[i] = GetPrefixedProc(lookup, kNetworkLibraryNames[i], e.prefix);
  }
  return e;
}

LoadedLibrary LoadProgramLibrary(const wxString& configuredName) {
  LoadedLibrary loaded;
  loaded.fileName = platform::LibraryFileName(configuredName.utf8_string());
  auto library = std::make_unique<platform::DynamicLibrary>(loaded.fileName);
  if (library->IsLoaded()) {
    loaded.library = std::move(library);
  } else {
    // Copied now, since the failed library object is destroyed on return.
    loaded.error = library->Error();
  }
  return loaded;
}

wxString LibraryMissingText(const std::string& fileName) {
  return wxString::Format("%s is missing.", wxString::FromUTF8(fileName));
}

}  // namespace lumavist::shell
