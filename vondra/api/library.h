// The library object: what the camera library holds for its host, in one place. It owns
// the library configuration, the USB transports (the simulated bus and, composed beside it, the real one with its
// libusb context), the bus
// that lists and opens devices through them, the table of open USB devices and the guide
// port. Inner code is handed the parts it needs; only the exports reach the one object
// of the process, through ProcessLibrary().
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "api/open_cameras.h"
#include "base/dll_config.h"
#include "config/library_settings.h"
#include "device/guide_port.h"
#include "device/usb_handle_table.h"
#include "device/usb_transport.h"
#include "devnode/device_manager.h"
#include "sim/sim_device_manager.h"
#include "sim/sim_usb_bus.h"

namespace vondra {

struct LibrarySetup {
  // A simulated-device list in the VONDRA_SIMULATE form; its USB entries are attached at
  // construction. Empty: none.
  std::string_view simulate;
  // Adds the real USB backend after the simulated one.
  bool realUsb = true;
};

class Library final : public LibrarySettings {
 public:
  explicit Library(const LibrarySetup& setup = {});
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The configuration the library entry fills at load and the cameras read.
  DllCfg& Config() { return config_; }
  const DllCfg& Config() const override { return config_; }
  UsbBus& Usb() { return usb_; }
  sim::SimUsbBus& SimulatedUsb() { return simulatedUsb_; }
  UsbHandleTable& UsbHandles() { return handles_; }
  // The bus, the handle table and the configuration, as a USB device object takes them.
  UsbHost& Host() { return host_; }
  GuidePort& Guide() { return guide_; }
  // The camera handles handed out by the open exports and not yet closed.
  OpenCameras& Cameras() { return cameras_; }
  // The device tree the by-id maintenance works on: the simulated bus's, and the
  // machine's own when the real USB backend is composed.
  DeviceManager& Devices() { return *devices_; }
  sim::SimDeviceManager& SimulatedDevices() { return simulatedDevices_; }
  // The trace word the host set with PutPrivateFlag. It stays with the log, which the
  // whole process shares (one log file).
  std::uint32_t TraceWord() const override;
  // The application name the host gave with DllAppName; empty by default. It may be set
  // while a camera opens on another thread.
  std::string ApplicationName() const override;
  void SetApplicationName(std::string name);

 private:
  DllCfg config_;
  sim::SimUsbBus simulatedUsb_;
  // The real USB backend and its libusb context (null when not composed). Declared before
  // the bus and the handle table so it ends after them; a transport still open past the
  // library end keeps the context alive until it closes.
  std::unique_ptr<UsbBackend> realUsb_;
  UsbBus usb_;
  UsbHandleTable handles_;
  UsbHost host_{usb_, handles_, config_};
  GuidePort guide_;
  sim::SimDeviceManager simulatedDevices_{simulatedUsb_};
  std::unique_ptr<DeviceManager> machineDevices_;
  std::unique_ptr<DeviceManager> devices_;
  mutable std::mutex nameLock_;
  std::string applicationName_;
  OpenCameras cameras_;
};

// The library object of the process: made on first use from the process's environment
// (VONDRA_SIMULATE) and kept for the life of the process, since devices may close during
// exit.
Library& ProcessLibrary();

}  // namespace vondra
