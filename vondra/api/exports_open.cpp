// Enumeration and opening: the exports over the enumeration variants and the open paths.
#include <cstring>

#include "api/camera_open.h"
#include "api/enumeration.h"
#include "api/export_guard.h"
#include "api/exports_support.h"
#include "camera/base_impl.h"
#include "platform/wintypes.h"

using namespace vondra;

extern "C" {

unsigned Vondra_EnumV2(DeviceEntry* entries) {
  return GuardedOr(__func__, 0u, [&]() -> unsigned { return EnumV2(entries); });
}
unsigned DllEnumV2(DeviceEntry* entries) {
  return GuardedOr(__func__, 0u, [&]() -> unsigned { return EnumV2(entries); });
}
unsigned DllEnumCamera(DeviceEntry* entries) {
  return GuardedOr(__func__, 0u, [&]() -> unsigned { return EnumCamera(entries); });
}

unsigned Vondra_EnumWithName(DeviceEntry* entries) {
  return GuardedOr(__func__, 0u, [&]() -> unsigned {
    // The user-given names come from the by-id name read, as a host would ask for them.
    return EnumWithName(entries, [](const char16_t* id, char buffer[256]) { return Vondra_get_Name(id, buffer); });
  });
}

unsigned Vondra_Enum(DeviceEntry* entries) {
  return GuardedOr(__func__, 0u, [&]() -> unsigned { return EnumLegacy(entries); });
}

HVondra Vondra_Open(const vondra_char16* cameraId) {
  VONDRA_API_TRACE("Vondra_Open", "%ls", cameraId ? cameraId : u"");
  return GuardedOr(__func__, nullptr, [&]() -> HVondra { return OpenCamera(cameraId); });
}

HVondra DllOpen(const vondra_char16* cameraId) {
  return GuardedOr(__func__, nullptr, [&]() -> HVondra { return Vondra_Open(cameraId); });
}

HVondra Vondra_OpenByIndex(unsigned index) {
  VONDRA_API_TRACE(__func__, "%u", index);
  return GuardedOr(__func__, nullptr, [&]() -> HVondra { return OpenCameraByIndex(index); });
}

}  // extern "C"
