// The process-wide ST4 guide device of the private guide exports: the first USB camera
// with an ST4 port, held through a bare USB device object while connected.
#include <memory>
#include <mutex>

#include "api/enumeration.h"
#include "api/export_guard.h"
#include "api/exports_support.h"
#include "device/cusb.h"
#include "models/camera_model.h"
#include "platform/wintypes.h"

namespace vondra {
namespace {

struct GuidePort {
  std::mutex mutex;  // hosts may pulse from a timer while another thread disconnects
  std::unique_ptr<CUsb> usb;
};

GuidePort& Port() {
  static GuidePort port;
  return port;
}

std::unique_ptr<CUsb> OpenFirstGuideCamera() {
  DeviceEntry entries[kMaxDeviceEntries];
  const std::uint32_t n = EnumV2(entries);
  for (std::uint32_t i = 0; i < n && i < kMaxDeviceEntries; ++i) {
    const CameraModel* model = EntryModel(entries[i]);
    if (!model || (model->flags & model_flag::kSt4) == 0) continue;
    auto device = std::make_unique<CUsb>(nullptr, std::u16string(EntryId(entries[i])).c_str());
    if (SUCCEEDED(device->NewHandle())) return device;
  }
  return nullptr;
}

}  // namespace
}  // namespace vondra

using namespace vondra;

extern "C" {

int DllST4Connect(int connect) {
  return Guarded(__func__, [&]() -> int {
    GuidePort& port = Port();
    std::lock_guard lock(port.mutex);
    if (!connect) {
      if (port.usb) port.usb->DelHandle();
      port.usb.reset();
      return 1;
    }
    if (port.usb) return 1;
    port.usb = OpenFirstGuideCamera();
    return port.usb ? 1 : 0;
  });
}

int DllST4PlusGuide(unsigned direction, unsigned duration) {
  return Guarded(__func__, [&]() -> int {
    GuidePort& port = Port();
    std::lock_guard lock(port.mutex);
    return port.usb ? port.usb->ST4PlusGuide(direction, duration) : 0;
  });
}

int DllST4PlusGuideState(void) {
  return Guarded(__func__, [&]() -> int {
    GuidePort& port = Port();
    std::lock_guard lock(port.mutex);
    return port.usb && port.usb->ST4PlusGuideState() != 0 ? 1 : 0;
  });
}

}  // extern "C"
