// What the "sn:" and "name:" searches read of a USB candidate, each through a
// temporary device object that holds the device shared for the duration of the read.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace vondra {

struct UsbHost;

// The serial number stored in the device's data port.
HRESULT ReadUsbSerialNumber(UsbHost& host, const std::u16string& id, std::string& text);
// The user-given name stored in the device's EEPROM (S_FALSE: none stored).
HRESULT ReadUsbUserName(UsbHost& host, const std::u16string& id, std::string& text);

}  // namespace vondra
