// The enumeration forms of the exports: over the bus of the process's library object.
#include "api/enumeration.h"
#include "api/library.h"

namespace vondra {

std::vector<DeviceEntry> EnumUsbDevices() { return EnumUsbDevices(ProcessLibrary().Usb()); }
std::uint32_t EnumV2(DeviceEntry* array) { return EnumV2(ProcessLibrary().Usb(), array); }
std::uint32_t EnumCamera(DeviceEntry* array) { return EnumCamera(ProcessLibrary().Usb(), array); }
std::uint32_t EnumWithName(DeviceEntry* array, const UserNameReader& reader) {
  return EnumWithName(ProcessLibrary().Usb(), array, reader);
}
std::uint32_t EnumLegacy(DeviceEntry* array) { return EnumLegacy(ProcessLibrary().Usb(), array); }
std::vector<DeviceEntry> EnumAll() { return EnumAll(ProcessLibrary().Usb()); }

}  // namespace vondra
