/*
 * Opens two accessories that stay idle afterwards: each open waits for the expected chip id, then
 * keeps the version word for GetFpgaVersion to return.
 */
#include "device/accessories/identity_accessories.h"

#include "device/usb_path.h"

namespace vondra {

namespace {

// Stores the result as it returns it, so OpenState and the answer of ModelOpen agree on each exit.
HRESULT Opened(CUsb& device, HRESULT hr) {
  device.OpenState = hr;
  return hr;
}

}  // namespace

CLedLightSource::CLedLightSource(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : AccessoryDevice(usb, model, store, path, kIdentityAccessoryEndpoint) {}

HRESULT CLedLightSource::ModelOpen() {
  HRESULT hr = bOpenUSB(true, false);
  if (FAILED(hr)) return Opened(*this, hr);
  hr = AwaitChipId(kLedChipId, [this] {
    std::uint16_t chip = 0;
    // A failed read becomes id 0, which does not match, so polling goes on until the time limit
    // unless the trace word skips the check.
    return SUCCEEDED(bReadFPGA(kLedChipIdRegister, &chip)) ? chip : std::uint16_t{0};
  });
  if (FAILED(hr)) return Opened(*this, hr);
  return Opened(*this, bReadFPGA(kLedVersionRegister, &fpgaVersion_));
}

HRESULT CLedLightSource::GetFpgaVersion(std::uint32_t* version) {
  if (!version) return E_POINTER;
  *version = fpgaVersion_;
  return S_OK;
}

CFwUpdater::CFwUpdater(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : AccessoryDevice(usb, model, store, path, kIdentityAccessoryEndpoint) {}

HRESULT CFwUpdater::ModelOpen() {
  // A path that cannot be parsed leaves the flag false, and the device then has to pass the chip
  // id check.
  const auto ids = ParseUsbDevicePath(DevicePath);
  const bool bootLoader = ids && IsBootLoader(ids->vendorId, ids->productId);
  HRESULT hr = bOpenUSB(true, false);
  // A boot loader returns here with its version still 0.
  if (bootLoader || FAILED(hr)) return Opened(*this, hr);
  hr = AwaitChipId(kFwUpdaterChipId, [this] {
    std::uint16_t chip = 0;
    return SUCCEEDED(VenReadReg(kFwUpdaterChipIdRegister, &chip)) ? chip : std::uint16_t{0};
  });
  if (FAILED(hr)) return Opened(*this, hr);
  return Opened(*this, VenReadReg(kFwUpdaterVersionRegister, &fpgaVersion_));
}

HRESULT CFwUpdater::GetFpgaVersion(std::uint32_t* version) {
  if (!version) return E_POINTER;
  *version = fpgaVersion_;
  return S_OK;
}

}  // namespace vondra
