// A small host of the camera library: loads libvondra.so the way the program does
// (by name, through its prefix), lists the cameras and reports what it found.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dynlib.h"
#include "platform/utf16.h"

namespace {
// The enumeration record as the library fills it: 64 + 64 wide characters and the model pointer.
struct DeviceEntry {
  char16_t displayname[64];
  char16_t id[64];
  const void* model;
};
static_assert(sizeof(DeviceEntry) == 264);
}  // namespace

int main() {
  platform::DynamicLibrary lib("vondra.dll");
  if (!lib.IsLoaded()) {
    std::fprintf(stderr, "libvondra.so is missing: %s\n", lib.Error().c_str());
    return 1;
  }
  std::printf("loaded %s\n", lib.Path().c_str());

  std::string prefix = "Vondra";
  if (auto dllPrefix = lib.Function<const char* (*)()>("DllPrefix")) prefix = dllPrefix();

  using EnumFn = unsigned (*)(DeviceEntry*);
  auto enumerate = lib.Function<EnumFn>((prefix + "_EnumV2").c_str());
  if (!enumerate) {
    std::printf("this build of the library has no enumeration yet\n");
    return 0;
  }
  DeviceEntry entries[128] = {};
  const unsigned n = enumerate(entries);
  std::printf("%u camera(s)\n", n);
  for (unsigned i = 0; i < n && i < 128; ++i)
    std::printf("  %s  [%s]\n", platform::Utf16ToUtf8(platform::FieldText(entries[i].displayname)).c_str(),
                platform::Utf16ToUtf8(platform::FieldText(entries[i].id)).c_str());
  if (n == 0) std::printf("no camera found (set VONDRA_SIMULATE to list simulated cameras)\n");
  return 0;
}
