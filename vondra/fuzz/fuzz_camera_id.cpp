// A camera id as a host passes it to the open: the id and its parameter list, the device
// path forms, and the parameter list as the settings store reads it.
#include <string>

#include "api/camera_open.h"
#include "config/implcfg.h"
#include "device/usb_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string id(size / 2, u'\0');
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const vondra::CameraIdParts parts = vondra::ParseCameraId(id);
  (void)vondra::StripCameraId(id.c_str());
  (void)vondra::IsGigeId(parts.cameraId);
  (void)vondra::ParseUsbDevicePath(parts.cameraId);
  (void)vondra::ParseKernelDriverId(parts.cameraId);
  (void)vondra::InstanceOf(parts.cameraId);
  (void)vondra::StripInterfaceClass(parts.cameraId);
  vondra::ImplcfgDefaults defaults;
  defaults.skipSources = true;
  const std::u16string params(parts.params);
  vondra::Implcfg store(u"fuzz", params.c_str(), defaults);
  return 0;
}
