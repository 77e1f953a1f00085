#include "api/library.h"

#include <cstdlib>
#include <string>

#include "api/enumeration.h"
#include "api/transports.h"
#include "base/log.h"
#include "device/cusb.h"
#include "device/hid_guide.h"
#include "models/camera_model.h"

namespace vondra {
namespace {

// The first listed camera with an ST4 port whose handle opens.
std::unique_ptr<GuideLink> OpenFirstGuideCamera(UsbHost& host) {
  DeviceEntry entries[kMaxDeviceEntries];
  const std::uint32_t n = EnumV2(host.bus, entries);
  for (std::uint32_t i = 0; i < n && i < kMaxDeviceEntries; ++i) {
    const CameraModel* model = EntryModel(entries[i]);
    if (!model || (model->flags & model_flag::kSt4) == 0) continue;
    auto device = std::make_unique<CUsb>(host, nullptr, std::u16string(EntryId(entries[i])).c_str());
    if (SUCCEEDED(device->NewHandle())) return MakeUsbGuideLink(std::move(device));
  }
  return nullptr;
}

}  // namespace

Library::Library(const LibrarySetup& setup)
    : handles_([this](std::u16string_view path, std::shared_ptr<UsbTransport>& out) { return usb_.Open(path, out); }),
      guide_([this]() -> std::unique_ptr<GuideLink> {
        // A camera with a guide port is preferred to the stand-alone adapter.
        if (auto camera = OpenFirstGuideCamera(host_)) return camera;
        return OpenHidGuideAdapter(usb_);
      }) {
  realUsb_ = ComposeUsbTransports(usb_, simulatedUsb_, setup.realUsb);
  std::vector<DeviceManager*> trees{&simulatedDevices_};
  if (setup.realUsb) {
    machineDevices_ = MakeSysfsDeviceManager();
    trees.push_back(machineDevices_.get());
  }
  devices_ = CombineDeviceManagers(std::move(trees));
  if (!setup.simulate.empty()) {
    for (const std::string& problem : simulatedUsb_.AttachFromSpec(setup.simulate))
      VONDRA_LOG_ERROR("%s: VONDRA_SIMULATE: %s", "Library", problem.c_str());
  }
}

std::uint32_t Library::TraceWord() const { return vondra::TraceWord(); }

std::string Library::ApplicationName() const {
  std::lock_guard<std::mutex> lock(nameLock_);
  return applicationName_;
}

void Library::SetApplicationName(std::string name) {
  std::lock_guard<std::mutex> lock(nameLock_);
  applicationName_ = std::move(name);
}

Library::~Library() {
  // The guide camera's handle goes back to the table before the table ends.
  guide_.Disconnect();
}

Library& ProcessLibrary() {
  static Library* const library = [] {
    LibrarySetup setup;
    if (const char* env = std::getenv("VONDRA_SIMULATE")) setup.simulate = env;
    return new Library(setup);  // lives for the process: devices may close during exit
  }();
  return *library;
}

}  // namespace vondra
