// Camera enumeration: the list of cameras and accessories that can be opened, as
// `DeviceEntry` records. USB candidates come first (the bus's devices that pass the
// vendor rule and belong to a model record), then the cameras of the GigE, PCIe and
// GenTL back ends while those run. Equal display names are made unique before the list
// is handed out. Every call builds the list afresh; nothing is kept between calls.
//
// No list ever holds more than 128 entries (the caller's array and the library's own
// arrays are that large); devices beyond that are left out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "device/usb_transport.h"
#include "platform/wintypes.h"
#include "vondra/vondra.h"

namespace vondra {

struct CameraModel;

inline constexpr std::size_t kMaxDeviceEntries = VONDRA_MAX_DEVICES;
inline constexpr std::size_t kDeviceTextUnits = 64;  // 63 characters and a zero

// The record for one device. Text longer than 63 units is cut (never inside a
// surrogate pair).
DeviceEntry MakeDeviceEntry(std::u16string_view displayName, std::u16string_view id, const CameraModel* model);
std::u16string_view EntryName(const DeviceEntry& entry);
std::u16string_view EntryId(const DeviceEntry& entry);
const CameraModel* EntryModel(const DeviceEntry& entry);

// Appends the candidates among `devices` that expose the interface class `classText`
// (kMakerClassText or kUsbDeviceClassText of device/usb_path.h): the vendor rule holds,
// a model record lists the product id, and no entry with the same id is listed yet.
void EnumUsbPaths(std::vector<DeviceEntry>& list, const std::vector<UsbDeviceInfo>& devices,
                  std::u16string_view classText);
// The USB candidates of a bus.
std::vector<DeviceEntry> EnumUsbDevices(UsbBus& bus);

// Makes equal display names unique (" #n" from 1, or the GigE address in parentheses).
void MakeNamesUnique(std::vector<DeviceEntry>& list);

// Adds the back ends' cameras, caps the list, makes the names unique, copies it into
// `array` when given (nothing is written for an empty list) and returns the count.
std::uint32_t EnumBottomHalf(DeviceEntry* array, std::vector<DeviceEntry>& list);

// Reads the user-given name of the camera with id `id` into a zeroed 256-byte buffer:
// S_OK with a name, S_FALSE when none is stored, or a failure.
using UserNameReader = std::function<HRESULT(const char16_t* id, char buffer[256])>;

// The enumeration variants behind the exports, over a library's bus.
std::uint32_t EnumV2(UsbBus& bus, DeviceEntry* array);      // everything, accessories included
std::uint32_t EnumCamera(UsbBus& bus, DeviceEntry* array);  // without accessories
std::uint32_t EnumWithName(UsbBus& bus, DeviceEntry* array, const UserNameReader& reader);
// Legacy form: the model pointer of a table model becomes its `CameraModelV1`; other
// models get a null pointer. A null array gives the count only.
std::uint32_t EnumLegacy(UsbBus& bus, DeviceEntry* array);
// The full list (accessories included, names unique), as the open paths use it.
std::vector<DeviceEntry> EnumAll(UsbBus& bus);

// The same over the process library's bus (process_enumeration.cpp).
std::vector<DeviceEntry> EnumUsbDevices();
std::uint32_t EnumV2(DeviceEntry* array);
std::uint32_t EnumCamera(DeviceEntry* array);
std::uint32_t EnumWithName(DeviceEntry* array, const UserNameReader& reader);
std::uint32_t EnumLegacy(DeviceEntry* array);
std::vector<DeviceEntry> EnumAll();

}  // namespace vondra
