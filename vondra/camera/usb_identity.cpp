/*
 * Each reader fills a zeroed fixed-size buffer from the device and copies out the characters
 * before the first NUL, or the whole field when it has none. On a failed HRESULT the caller's text
 * stays as it was.
 */
#include "camera/usb_identity.h"

#include <cstring>

#include "device/cusb.h"

namespace vondra {

HRESULT ReadUsbSerialNumber(UsbHost& host, const std::u16string& id, std::string& text) {
  CUsb device(host, nullptr, id.c_str());  // no model: the handle is taken shared
  if (const HRESULT hr = device.NewHandle(); FAILED(hr)) return hr;
  char serial[kSerialBytes + 1] = {};
  const HRESULT hr = device.ReadSerialNumber(serial);
  if (FAILED(hr)) return hr;
  text.assign(serial, strnlen(serial, kSerialBytes));
  return hr;
}

HRESULT ReadUsbUserName(UsbHost& host, const std::u16string& id, std::string& text) {
  char name[kNameBytes] = {};
  const HRESULT hr = CUsb::QueryName(host, id.c_str(), name);
  if (FAILED(hr)) return hr;
  text.assign(name, strnlen(name, kNameBytes));
  return hr;
}

}  // namespace vondra
