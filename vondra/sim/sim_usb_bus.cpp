#include "sim/sim_usb_bus.h"

#include "base/log.h"
#include "device/usb_path.h"
#include "platform/utf16.h"
#include "sim/sim_models.h"
#include "sim/sim_personas.h"
#include "sim/sim_usb_transport.h"

namespace vondra::sim {

namespace {
// Devices named in the environment stream at their camera's pace, so a viewer sees a
// live picture; tests attach theirs with frames served as fast as they are read.
constexpr std::uint32_t kEnvironmentFramePeriodMs = 66;
// A host program may run for days: its devices keep only the last few requests.
constexpr std::size_t kEnvironmentLogCapacity = 256;
}  // namespace

SimUsbBus::~SimUsbBus() {
  for (const auto& device : Devices()) device->SetReenumerateHandler({});
}

std::vector<std::string> SimUsbBus::AttachFromSpec(std::string_view text) {
  const SimulateSpec spec = ParseSimulateSpec(text);
  std::vector<std::string> problems = spec.errors;
  for (const SimulateEntry& e : spec.entries) {
    if (e.kind != "usb" && !e.kind.starts_with("usb-")) continue;  // another family's device
    std::optional<Persona> persona = UsbPersona(e.kind);
    if (!persona) {
      problems.push_back("unknown USB device \"" + e.kind + "\"");
      continue;
    }
    if (persona->frameBytes) persona->framePeriodMs = kEnvironmentFramePeriodMs;
    bool ok = true;
    for (const std::string& o : e.options) {
      std::string why;
      if (!ApplyPersonaOption(*persona, o, &why)) {
        problems.push_back(why);
        ok = false;
      }
    }
    if (!ok) continue;
    for (unsigned i = 0; i < e.count; ++i) Attach(*persona)->SetLogCapacity(kEnvironmentLogCapacity);
  }
  return problems;
}

std::vector<UsbDeviceInfo> SimUsbBus::Enumerate() {
  std::vector<UsbDeviceInfo> out;
  std::lock_guard lock(mutex_);
  for (const auto& d : devices_) {
    if (d->IsGone()) continue;
    const Persona p = d->GetPersona();
    out.push_back({d->Path(), p.vendorId, p.productId});
  }
  return out;
}

bool SimUsbBus::Owns(std::u16string_view path) const {
  return ParseUsbDevicePath(path).has_value() && InstanceOf(path).starts_with(u"sim");
}

std::shared_ptr<SimUsbDevice> SimUsbBus::Find(std::u16string_view path) const {
  const auto ids = ParseUsbDevicePath(path);
  if (!ids) return nullptr;
  // The hex digits may come in either case; our paths are lower case.
  const std::u16string want = MakeUsbDevicePath(ids->vendorId, ids->productId, InstanceOf(path));
  std::lock_guard lock(mutex_);
  for (const auto& d : devices_)
    if (d->Path() == want) return d;
  return nullptr;
}

DWORD SimUsbBus::Open(std::u16string_view path, std::shared_ptr<UsbTransport>& out) {
  out.reset();
  auto device = Find(path);
  if (!device) return ERROR_FILE_NOT_FOUND;
  const DWORD err = device->Open();
  if (err != ERROR_SUCCESS) return err;
  out = std::make_shared<SimUsbTransport>(std::move(device));
  return ERROR_SUCCESS;
}

void SimUsbBus::SetHotplugCallback(std::function<void()> onChange) {
  std::lock_guard lock(mutex_);
  onChange_ = std::move(onChange);
}

std::shared_ptr<SimUsbDevice> SimUsbBus::Attach(const Persona& persona) { return AttachAt(persona, u""); }

std::shared_ptr<SimUsbDevice> SimUsbBus::PlugAgain(const std::shared_ptr<SimUsbDevice>& device) {
  if (!device) return nullptr;
  Detach(device);
  const Persona persona = device->GetPersona();
  std::optional<Persona> camera = device->BootsInto();
  std::shared_ptr<SimUsbDevice> again;
  if (!camera && device->FirmwareIncomplete()) {
    // The firmware did not complete: the camera starts its boot loader.
    camera = persona;
    if (auto boot = UsbPersona("usb-bootloader"))
      again = AttachAt(*boot, MakeUsbDevicePath(boot->vendorId, boot->productId, InstanceOf(device->Path())));
  }
  if (!again) again = AttachAt(persona, device->Path());
  CarryOver(*device, *again);
  if (camera) again->SetBootsInto(camera, device->FirmwareIncomplete());
  return again;
}

void SimUsbBus::CarryOver(const SimUsbDevice& from, SimUsbDevice& to) {
  to.SetEeprom(0, from.Eeprom());
  to.SetDataPort(0, from.DataPort());
  for (int chip = 0; chip < 2; ++chip) to.SetFlash(chip, from.Flash(chip));
}

std::shared_ptr<SimUsbDevice> SimUsbBus::AttachAt(const Persona& persona, const std::u16string& path) {
  // A device of the simulator's own records finds its model however it was made.
  if (IsSimulatorProductId(persona.productId)) RegisterSimulatorModels();
  std::shared_ptr<SimUsbDevice> device;
  {
    std::lock_guard lock(mutex_);
    std::u16string at = path;
    if (at.empty()) {
      const std::u16string instance = u"sim" + platform::Utf8ToUtf16(std::to_string(nextInstance_++));
      at = MakeUsbDevicePath(persona.vendorId, persona.productId, instance);
    }
    device = std::make_shared<SimUsbDevice>(persona, at);
    devices_.push_back(device);
  }
  // The firmware's switch to the boot loader: the camera leaves the bus and the boot
  // loader arrives in its place.
  std::weak_ptr<SimUsbDevice> weak = device;
  device->SetReenumerateHandler([this, weak] {
    if (auto d = weak.lock()) {
      Detach(d);
      if (auto camera = d->BootsInto(); camera && !d->BootLoaderRequested()) {
        // The boot loader restarts into the camera's new firmware, at the camera's path.
        auto back = AttachAt(*camera, MakeUsbDevicePath(camera->vendorId, camera->productId, InstanceOf(d->Path())));
        CarryOver(*d, *back);
      } else if (auto boot = UsbPersona("usb-bootloader")) {
        Attach(*boot);
      }
    }
  });
  Changed();
  return device;
}

void SimUsbBus::Detach(const std::shared_ptr<SimUsbDevice>& device) {
  if (!device) return;
  device->Unplug();
  {
    std::lock_guard lock(mutex_);
    std::erase(devices_, device);
  }
  Changed();
}

void SimUsbBus::DetachAll() {
  for (const auto& d : Devices()) Detach(d);
}

std::vector<std::shared_ptr<SimUsbDevice>> SimUsbBus::Devices() const {
  std::lock_guard lock(mutex_);
  return devices_;
}

void SimUsbBus::Changed() {
  std::function<void()> cb;
  {
    std::lock_guard lock(mutex_);
    cb = onChange_;
  }
  if (cb) cb();
}

}  // namespace vondra::sim
